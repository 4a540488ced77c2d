#pragma once

#include <string>
#include <string_view>

#include "bytes.h"
#include "expected.h"

namespace mqdz::files {

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding and no line breaks. Any thread.
std::string encodeBase64(ByteView bytes);

// Inverse of encodeBase64. Fails with "不是有效的 base64" for a length that is not a multiple
// of four, a character outside the alphabet (line breaks included) or misplaced padding. Unused
// bits before the padding are ignored, as common decoders do. Any thread.
Expected<Bytes> decodeBase64(std::string_view text);

}  // namespace mqdz::files
