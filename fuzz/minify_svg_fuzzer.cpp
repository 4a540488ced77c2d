/*
 * Minifies each input twice, first as raw bytes and then as text from the lossy decoder, and
 * checks both results for size and blanks. The decoded path must also stay valid UTF-8 throughout.
 */
#include "base/utf8.h"
#include "engine/svg/svg.h"
#include "fuzz_check.h"

using namespace mqdz;

namespace {

bool asciiBlank(char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

void checkMinified(std::string_view input, const std::string& out) {
  FUZZ_CHECK(out.size() <= input.size());
  // The guard matters because front() and back() are undefined on an empty string.
  if (!out.empty()) FUZZ_CHECK(!asciiBlank(out.front()) && !asciiBlank(out.back()));
  FUZZ_CHECK(out.find("  ") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw = fuzz::asText(data, size);
  // Raw bytes reach minifySvg only through the decoder, but its scanning must not depend on it.
  checkMinified(raw, minifySvg(raw));

  const std::string text = decodeUtf8Lossy(ByteView(data, size));
  FUZZ_CHECK(fuzz::isValidUtf8(text));
  if (fuzz::isValidUtf8(raw)) {
    // Valid input must decode unchanged except for one leading byte order mark: EF BB BF 3C gives
    // 3C.
    const bool bom = raw.substr(0, 3) == "\xEF\xBB\xBF";
    FUZZ_CHECK(text == (bom ? raw.substr(3) : raw));
  }
  const std::string out = minifySvg(text);
  checkMinified(text, out);
  FUZZ_CHECK(fuzz::isValidUtf8(out));
  return 0;
}
