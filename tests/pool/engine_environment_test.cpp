/*
 * Passes a made-up host environment through engineEnvironment and compares the whole list, so a
 * lost entry, a leaked one and a changed order all make it fail.
 */
#include "pool/engine_environment.h"

#include <gtest/gtest.h>

namespace mqdz {
namespace {

TEST(EngineEnvironment, KeepsOnlyTheEnginesSettingsTempFolderFontsAndSanitizerOptions) {
  // Some entries are near misses that must not pass: MQDZX=1 lacks the underscore of the MQDZ_
  // names, TMPDIR2 merely begins like TMPDIR, and NOEQUALS has no value at all.
  const std::vector<std::string> host = {"MQDZ_LOG=info",
                                         "MQDZ_ENGINE_MEMORY_LIMIT_MB=256",
                                         "TMPDIR=/tmp/x",
                                         "HOME=/home/user",
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                         "DISPLAY=:0",
                                         "SSH_AUTH_SOCK=/tmp/ssh-agent",
                                         "MQDZX=1",
                                         "FONTCONFIG_FILE=/f",
                                         "ASAN_OPTIONS=detect_leaks=1",
                                         "PATH=/usr/bin",
                                         "LD_PRELOAD=/tmp/x.so",
                                         "NOEQUALS",
                                         "TMPDIR2=/nope"};
  const std::vector<std::string> expected = {"MQDZ_LOG=info", "MQDZ_ENGINE_MEMORY_LIMIT_MB=256",
                                             "TMPDIR=/tmp/x", "FONTCONFIG_FILE=/f",
                                             "ASAN_OPTIONS=detect_leaks=1"};
  EXPECT_EQ(engineEnvironment(host), expected);
}

}  // namespace
}  // namespace mqdz
