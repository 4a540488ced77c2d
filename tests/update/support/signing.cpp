/*
 * Builds signed manifests from key files in the fixtures folder, along with the running program
 * they are meant for. Tests change a manifest first and sign it afterwards when they want a valid
 * signature over unusual content.
 */
#include "support/signing.h"

#include "support/file_helpers.h"
#include "update/package_signature.h"
#include "update/update_check.h"

namespace mqdz::test {

std::string signingKeyFile(const std::string& name) {
  return std::string(MQDZ_FIXTURES) + "/update_signing/" + name;
}

std::string testPublicKey() {
  // The line break at the end of the key file is not part of the base64 text.
  std::string key = readFile(signingKeyFile("test_signing_key.pub"));
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return key;
}

update::RunningProgram testRunningProgram() {
  return {"mqdz", kRunningVersion, update::runningPlatform(), update::runningArch()};
}

update::PackageManifest manifestFor(const std::string& sha256) {
  return {"mqdz", kNewerVersion, update::runningPlatform(), update::runningArch(), sha256};
}

update::SignedManifest signManifest(const update::PackageManifest& manifest,
                                    const std::string& keyName) {
  // Text and signature are returned together because the signature covers exactly these bytes; a
  // later edit of the text breaks it.
  std::string text = update::manifestText(manifest);
  return {text, update::signText(text, signingKeyFile(keyName)).value()};
}

}  // namespace mqdz::test
