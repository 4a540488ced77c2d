/*
 * Runs one update from download to process exit, reporting each step to the views as events.
 * StartAppUpdate moves its arguments into a detached thread, which calls performAppUpdate; that
 * works through a temporary folder of its own and stops at the first failing step. The order of
 * steps carries the guarantee: the hash, the signature and the fit are checked before applyUpdate
 * sees the package. A successful run does not hand control back to the application but ends the
 * process.
 */
#include "update/update_task.h"

#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/os_files.h"
#include "base/translate.h"
#include "update/download.h"
#include "update/install.h"
#include "update/package_manifest.h"
#include "update/progress_text.h"
#include "update/sha256_file.h"

namespace mqdz::update {

namespace {

constexpr const char* kProgressEvent = "app:update:progress";
constexpr const char* kFailedEvent = "app:update:failed";

void emitProgress(const EventSink& emit, int percentage, const std::string& message) {
  emit(kProgressEvent, nlohmann::json{{"percentage", percentage}, {"message", message}});
}

// An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so it needs a writable,
// zero-terminated copy; pattern keeps the original text for the error message.
Expected<std::string> makeUpdateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/mqdz_update_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return fail(osErrorText("mkdtemp", pattern, errno));
  }
  return std::string(buffer.data());
}

}  // namespace

void exitNow(int status) {
  // _Exit flushes nothing, so log lines still buffered would be lost without this.
  if (auto logger = spdlog::default_logger()) logger->flush();
  std::_Exit(status);
}

void emitUpdateFailed(const EventSink& emit, const std::string& message) {
  // The format text is translated at run time and cannot be checked by the compiler, hence
  // fmt::runtime.
  spdlog::error(fmt::runtime(_("更新失败: {}")), message);
  emit(kFailedEvent, nlohmann::json{{"message", message}});
}

void performAppUpdate(const UpdateHooks& hooks, const std::string& url, const std::string& sha256,
                      const SignedManifest& manifest) {
  spdlog::info(fmt::runtime(_("开始更新: {}")), url);
  auto folder = makeUpdateFolder();
  if (!folder) {
    emitUpdateFailed(hooks.emit, _("创建临时目录失败: ") + folder.error());
    return;
  }
  // For failures once the folder exists; it dereferences folder, so the failed creation above has
  // to report by itself.
  auto failRun = [&](const std::string& text) {
    emitUpdateFailed(hooks.emit, text);
    removeTree(*folder);
  };

  emitProgress(hooks.emit, 5, _("正在下载更新包"));
  auto package = downloadUpdateFile(url, *folder, [&](std::int64_t written, std::int64_t total) {
    // downloadProgress may return nothing for a call, and then no event is sent for it.
    if (auto progress = downloadProgress(written, total)) {
      emitProgress(hooks.emit, progress->percentage, progress->message);
    }
  });
  if (!package) return failRun(_("下载失败: ") + package.error());

  emitProgress(hooks.emit, 92, _("正在校验文件完整性"));
  if (auto verified = verifyFileSHA256(*package, sha256); !verified) {
    return failRun(_("文件校验失败: ") + verified.error());
  }
  // Takes the same sha256 that the file has just matched, which ties the signed manifest to this
  // very package.
  auto signedFor = verifyManifest(manifest, hooks.publicKey, sha256);
  if (!signedFor) return failRun(_("签名校验失败: ") + signedFor.error());

  emitProgress(hooks.emit, 95, _("正在安装更新"));
  // Works on the manifest returned by verifyManifest, so the fit is judged on contents whose
  // signature has been checked.
  if (auto fits = checkManifestFits(*signedFor, hooks.running); !fits) {
    return failRun(_("安装失败: ") + fits.error());
  }
  if (auto installed = applyUpdate(*package, *folder); !installed) {
    return failRun(_("安装失败: ") + installed.error());
  }

  emitProgress(hooks.emit, 100, _("更新完成，应用即将重启"));
  // Gives the views time to show the last step before the window disappears.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // Has to happen before the exit below, since exitNow runs no destructors or exit handlers that
  // could clean up later.
  removeTree(*folder);
  if (hooks.exitProcess) {
    hooks.exitProcess(0);
  } else {
    exitNow(0);
  }
}

void StartAppUpdate(UpdateHooks hooks, std::string url, std::string sha256,
                    SignedManifest manifest) {
  // Calling an empty std::function throws, and without a sink there is no way to tell the views,
  // so the run is not started.
  if (!hooks.emit) {
    spdlog::error(_("StartAppUpdate: 应用上下文未初始化"));
    return;
  }
  spdlog::info(fmt::runtime(_("开始更新应用: {}")), url);
  // The thread owns its copies of the arguments because it is detached and the caller's objects
  // may be gone while it runs.
  std::thread([hooks = std::move(hooks), url = std::move(url), sha256 = std::move(sha256),
               manifest = std::move(manifest)] {
    performAppUpdate(hooks, url, sha256, manifest);
  }).detach();
}

}  // namespace mqdz::update
