#pragma once

// A stand-in for the installed program: a folder holding "mqdz.AppImage", named by $APPIMAGE
// for the scope, with $APPDIR naming the test program's own folder as the AppImage runtime
// would; and a separate temporary update folder.

#include <string>

#include "support/file_helpers.h"

namespace mqdz::test {

// A program that, once started, writes tag and a line break to the file "started" in its
// working directory.
std::string markerProgram(const std::string& tag);

class ProgramFixture {
 public:
  ProgramFixture();

  std::string program() const { return programDir_.file("mqdz.AppImage"); }
  std::string backup() const { return program() + ".bak"; }
  std::string marker() const { return programDir_.file("started"); }
  const std::string& updateFolder() const { return updateDir_.path(); }
  std::string inUpdateFolder(const std::string& name) const { return updateDir_.file(name); }

  // What the started program wrote into the marker file; "" when nothing started within a
  // minute (a bound that only keeps a broken run from hanging the test).
  std::string waitForStart() const;

 private:
  TempDir programDir_;
  TempDir updateDir_;
  ScopedEnv appImage_;
  ScopedEnv appDir_;
};

// The folder of the running test program.
std::string ownFolder();

}  // namespace mqdz::test
