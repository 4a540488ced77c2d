#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bytes.h"

namespace mqdz::cli {

std::optional<Bytes> readWholeFile(const std::filesystem::path& path);
bool writeWholeFile(const std::filesystem::path& path, ByteView bytes);
// MIME type a file name implies, as the views' file picker would report it; empty when unknown.
std::string mimeTypeForName(const std::string& name);

}  // namespace mqdz::cli
