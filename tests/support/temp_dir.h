#pragma once

#include <string>

namespace mqdz::test {

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), removed with
// everything in it at the end of the scope, folders a test left without permissions included.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name; file() is the same for call sites that read better so.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  std::string file(const std::string& relative) const { return *this / relative; }

 private:
  std::string path_;
};

}  // namespace mqdz::test
