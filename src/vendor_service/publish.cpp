/*
 * Publishing runs in one pass: complete and check the release fields, hash the package, sign a
 * manifest holding that hash, put the file in place, and only then insert the row. A failure at
 * one step returns at once, so the row is written only after the steps before it have succeeded.
 * With a URL no file is copied, but the local package is still hashed and, given a key, its
 * manifest signed.
 */
#include "vendor_service/publish.h"

#include <sys/stat.h>

#include "base/os_files.h"
#include "base/translate.h"
#include "update/file_copy.h"
#include "update/package_manifest.h"
#include "update/package_signature.h"
#include "update/sha256_file.h"

namespace mqdz::service {

namespace {

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares device and inode, so links and differently spelled paths to one file match. A target
// that does not exist yet makes stat fail and gives false.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Status placePackage(const PublishOptions& options, const std::string& name,
                    const std::string& hash) {
  std::string target = options.filesDir + "/" + name;
  if (sameFile(options.packagePath, target)) return okStatus();
  auto existing = update::sha256FileHex(target);
  if (existing) {
    // Equal content counts as placed, so publishing can be repeated after a later step, such as
    // the insert, has failed.
    if (*existing == hash) return okStatus();
    return fail(_("文件已存在且内容不同: ") + target);
  }
  if (auto made = makeDirs(options.filesDir, 0755); !made) return made;
  return update::copyFile(options.packagePath, target, 0644);
}

}  // namespace

Expected<Release> publishRelease(const PublishOptions& options) {
  Release release = options.release;
  if (release.version.empty()) return fail(_("缺少版本号"));
  if (release.channel.empty()) release.channel = "stable";
  if (release.channel != "stable" && release.channel != "beta") {
    return fail(_("未知的更新通道: ") + release.channel);
  }
  if (release.platform.empty() || release.arch.empty()) return fail(_("缺少平台或架构"));
  if (release.publishedAt.empty()) release.publishedAt = utcNow();

  if (options.keyPath.empty() && !options.unsigned_) return fail(_(kNeedsKey));
  if (!options.keyPath.empty() && options.unsigned_)
    return fail(_("--key 与 --unsigned 不能同时使用"));

  auto hash = update::sha256FileHex(options.packagePath);
  if (!hash) return hash.failure();
  release.sha256 = *hash;
  if (!options.keyPath.empty()) {
    // Built after the hash and the defaults are set. The text stored is exactly the text signed,
    // so both go into the row together.
    release.manifest = update::manifestText(
        {options.product, release.version, release.platform, release.arch, release.sha256});
    auto signature = update::signText(release.manifest, options.keyPath);
    if (!signature) return signature.failure();
    release.signature = *signature;
  }
  if (options.url.empty()) {
    std::string name = baseName(options.packagePath);
    if (name.empty()) return fail(_("安装包路径不正确: ") + options.packagePath);
    if (auto placed = placePackage(options, name, *hash); !placed) return placed.failure();
    release.packageFile = name;
  } else {
    release.packageFile = options.url;
  }

  auto store = openStore(options.databasePath);
  if (!store) return store.failure();
  auto id = insertRelease(*store, release);
  if (!id) return id.failure();
  release.id = *id;
  return release;
}

}  // namespace mqdz::service
