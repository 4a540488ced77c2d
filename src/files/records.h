#pragma once

#include <string>

#include "base/bytes.h"
#include "base/file_identity.h"

namespace mqdz::files {

// One file listed for the views without its bytes: they are read when needed, and only while
// the file is still `version`. All fields empty stands for a file that cannot be read.
struct ListedFile {
  std::string id;        // the path the file was found under
  std::string name;      // last element of id
  std::string mimeType;  // by the name's extension
  FileVersion version;
  std::string root;  // the input folder it was found in, links resolved; "" when given itself
  // The folders between that input folder and the file (files::relativeFolder).
  std::string relativeFolder = {};

  bool operator==(const ListedFile&) const = default;
};

// One result to save into the export folder, or into `relativeFolder` below it. The bridge has
// already decoded the base64.
struct CompressedFile {
  std::string filename;
  Bytes content;
  std::string relativeFolder = {};  // "" for the export folder itself
};

// One result to write over the file it was loaded from (`path` is the record's id), or beside it
// when its `filename` has another extension; "" writes over.
struct OverwriteFile {
  std::string path;
  Bytes content;
  std::string filename = {};
};

}  // namespace mqdz::files
