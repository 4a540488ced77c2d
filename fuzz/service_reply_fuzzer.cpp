#include "clientlib/api_client.h"
#include "clientlib/json_record.h"
#include "fuzz_check.h"
#include "update/update_check.h"

using namespace mqdz;

namespace {

// The update offer is the largest record the client reads from the service.
client::RecordRef recordOf(update::UpdateCheckResult& r) {
  return {{"hasUpdate", &r.hasUpdate},     {"latestVersion", &r.latestVersion},
          {"forceUpdate", &r.forceUpdate}, {"changelog", &r.changelog},
          {"downloadUrl", &r.downloadURL}, {"sha256", &r.sha256},
          {"publishedAt", &r.publishedAt}, {"message", &r.message}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const long status = in.take<std::int16_t>();
  const std::string_view body = in.rest();

  update::UpdateCheckResult first, second;
  const Status decoded = client::decodeRecord(body, recordOf(first));
  const Status again = client::decodeRecord(body, recordOf(second));
  FUZZ_CHECK(decoded.ok() == again.ok());
  if (decoded) {
    FUZZ_CHECK(update::toJson(first) == update::toJson(second));
    // The views get the offer as JSON: every text in it must serialise strictly.
    FUZZ_CHECK(fuzz::isValidUtf8(update::toJson(first).dump()));
  } else {
    FUZZ_CHECK(!decoded.error().empty());
    FUZZ_CHECK(decoded.error() == again.error());
  }

  const std::string text = client::serviceErrorText(status, body);
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.front() != ' ' && text.back() != ' ');
  return 0;
}
