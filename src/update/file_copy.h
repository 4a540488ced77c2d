#pragma once

#include <sys/types.h>

#include <string>

#include "base/expected.h"

namespace mqdz::update {

// Copies source over target (created with mode before the umask, or truncated). Fails with
// "打开源文件失败: …", "创建目标文件失败: …" or "复制文件内容失败: …"; a partly written target
// stays. Any thread.
Status copyFile(const std::string& source, const std::string& target, mode_t mode = 0666);

// Copies source into a new file target (never an existing file or link), flushed to the disk
// before it returns, so that a rename of target afterwards cannot leave an empty or partial
// file behind after a crash. Same failure texts as copyFile; a partly written target stays.
// Any thread.
Status copyToNewFileSynced(const std::string& source, const std::string& target, mode_t mode);

}  // namespace mqdz::update
