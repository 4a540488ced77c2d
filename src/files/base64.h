#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding and no line breaks: the form in which
// bytes cross the bridge. Pure functions, any thread.
std::string encodeBase64(ByteView bytes);

// Fails with "不是有效的 base64" for any other text: a length that is not a multiple of four,
// a character outside the alphabet (line breaks included) or misplaced padding. Unused bits
// before the padding are ignored, as common decoders do.
Expected<Bytes> decodeBase64(std::string_view text);

}  // namespace mqdz
