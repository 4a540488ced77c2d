#pragma once

// The update run: download, verify, install, then end the process.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "update/package_manifest.h"

namespace mqdz::update {

// Sends one event to the views: "app:update:progress" {percentage, message} or
// "app:update:failed" {message}. Called on the update thread; must be safe there.
using EventSink = std::function<void(std::string name, nlohmann::json payload)>;

// What the run needs from the host. Copied into the run, which may outlive the caller.
struct UpdateHooks {
  EventSink emit;                        // empty when the host has no context yet
  std::function<void(int)> exitProcess;  // ends the process; empty means exitNow
  // The Ed25519 public key (base64) manifests must be signed with; empty: nothing installs.
  std::string publicKey;
  RunningProgram running;  // what a package must fit
};

// Flushes the log and ends the process at once with status, without running exit handlers
// or destructors (other threads still own the window). Any thread.
[[noreturn]] void exitNow(int status);

// Logs the error line "更新失败: <message>" and sends "app:update:failed" {message}.
// Update thread.
void emitUpdateFailed(const EventSink& emit, const std::string& message);

// The run, on the calling thread: temporary folder "mqdz_update_XXXXXX" in $TMPDIR (else
// /tmp); progress 5 "正在下载更新包"; download with progress 5 to 90; 92 "正在校验文件完整性"
// and the SHA-256 check (nothing is installed without a match), then the manifest's signature
// by hooks.publicKey and its hash (verifyManifest; nothing is installed without both);
// 95 "正在安装更新", the manifest against hooks.running (checkManifestFits) and applyUpdate;
// 100 "更新完成，应用即将重启", 800 ms, folder deleted, exitProcess(0).
// A failure sends one "app:update:failed" with "创建临时目录失败: …", "下载失败: …",
// "文件校验失败: …", "签名校验失败: …" or "安装失败: …", deletes the folder and returns.
void performAppUpdate(const UpdateHooks& hooks, const std::string& url, const std::string& sha256,
                      const SignedManifest& manifest);

// The host's bound method StartAppUpdate: returns at once and runs performAppUpdate on a
// background thread of its own. Without hooks.emit it only logs
// "StartAppUpdate: 应用上下文未初始化". Any thread.
void StartAppUpdate(UpdateHooks hooks, std::string url, std::string sha256,
                    SignedManifest manifest);

}  // namespace mqdz::update
