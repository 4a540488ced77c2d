#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "files/records.h"

namespace mqdz::files {

// Shows a saved file in the file manager without waiting; failures are its own business.
using RevealFn = std::function<void(const std::string& path)>;

// Saves results into `folder` (created with its parents, 0755; links on the way followed, as
// the user chose the folder), each below it in its relativeFolder, under its saveName or the
// first free numbered alternative ("%s(%d)%s"), as a new file with mode 0644, in input order.
// Folders below `folder` are made as needed (0755) and never through a link: a link or a file
// where one has to be fails the file. Answers the full paths written. Stops at the first
// failure: "创建保存目录失败: " and the reason (nothing written) or "保存文件失败 (<name>): "
// and the reason; files written before stay, a half-written file is removed. When anything was
// saved, calls reveal(first path) before answering.
// Runs on the calling thread (not the GTK main thread: it blocks on the disk); reveal is
// called on that thread too and must not block.
Expected<std::vector<std::string>> saveCompressedImages(const std::vector<CompressedFile>& files,
                                                        const std::string& folder,
                                                        const RevealFn& reveal);

}  // namespace mqdz::files
