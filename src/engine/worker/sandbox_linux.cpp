#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/worker/sandbox.h"
#include "engine/worker/sanitized.h"

namespace mqdz {
namespace {

// Debian 12's headers stop at Landlock ABI 2; the kernel may know more.
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3

constexpr std::uint64_t kRead =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | kTruncate;

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Every file-system right the running kernel knows how to refuse.
std::uint64_t handledRights(int abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kTruncate;
  return rights;
}

// Allows `rights` beneath `path`; a path that does not exist needs no rule.
void allow(int ruleset, const std::filesystem::path& path, std::uint64_t rights,
           std::uint64_t handled) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= kFileRights;
  landlock_path_beneath_attr rule{.allowed_access = rights & handled, .parent_fd = fd};
  syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  close(fd);
}

std::string applyLandlock(const SandboxPaths& paths) {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return "内核不支持 Landlock，引擎可写入任意位置的文件";
  const std::uint64_t handled = handledRights(static_cast<int>(abi));
  landlock_ruleset_attr attributes{.handled_access_fs = handled};
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  if (ruleset < 0) return systemError("Landlock 规则集创建失败");
  // Libraries, fonts, configuration, caches of fontconfig, and this process's own /proc entries.
  for (const char* folder : {"/usr", "/lib", "/lib64", "/bin", "/sbin", "/etc", "/opt",
                             "/var/cache/fontconfig", "/proc", "/sys", "/dev"}) {
    allow(ruleset, folder, kRead, handled);
  }
  allow(ruleset, "/dev/null", kRead | LANDLOCK_ACCESS_FS_WRITE_FILE, handled);
  allow(ruleset, paths.self, kRead, handled);
  allow(ruleset, paths.gifsicle, kRead, handled);
  allow(ruleset, paths.scratch, handled, handled);
  // The scratch folder itself is removed when the engine ends.
  if (!paths.scratch.empty()) allow(ruleset, paths.temp, LANDLOCK_ACCESS_FS_REMOVE_DIR, handled);
  const long restricted = syscall(SYS_landlock_restrict_self, ruleset, 0);
  const std::string failure = restricted != 0 ? systemError("Landlock 限制失败") : "";
  close(ruleset);
  return failure;
}

// Allow by default, refuse a short list: the libraries in the engine (librsvg, glib, fontconfig,
// lcms) need a wide and changing set of calls, none of which is on this list.
std::string applySeccomp() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) return "seccomp 初始化失败";
  // Every thread, not only this one.
  seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  const char* refused[] = {// network
                           "socket",
                           // other processes
                           "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_getfd",
                           // identity and privileges
                           "setuid", "setgid", "setreuid", "setregid", "setresuid", "setresgid",
                           "setfsuid", "setfsgid", "setgroups", "capset",
                           // mounts and namespaces
                           "mount", "umount2", "pivot_root", "chroot", "unshare", "setns", "fsopen",
                           "fsmount", "open_tree", "move_mount",
                           // kernel interfaces no codec uses
                           "bpf", "perf_event_open", "keyctl", "add_key", "request_key",
                           "userfaultfd", "io_uring_setup", "kexec_load", "init_module",
                           "finit_module", "delete_module", "acct", "swapon", "swapoff", "reboot"};
  std::string failure;
  for (const char* name : refused) {
    const int number = seccomp_syscall_resolve_name(name);
    if (number == __NR_SCMP_ERROR) continue;  // not on this architecture
      // A sanitizer's leak check stops the world through ptrace at exit.
#if defined(MQDZ_ENGINE_SANITIZED)
    if (std::strcmp(name, "ptrace") == 0) continue;
#endif
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), number, 0) != 0) {
      failure = std::string("seccomp 规则添加失败: ") + name;
      break;
    }
  }
  if (failure.empty()) {
    if (const int rc = seccomp_load(filter); rc != 0) {
      failure = std::string("seccomp 过滤器加载失败: ") + std::strerror(-rc);
    }
  }
  seccomp_release(filter);
  return failure;
}

}  // namespace

std::vector<std::string> enterSandbox(const SandboxPaths& paths) {
  std::vector<std::string> missing;
  // Needed by both below, and keeps a set-user-id program from gaining rights after exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) missing.push_back(systemError("no_new_privs"));
  for (std::string failure : {applyLandlock(paths), applySeccomp()}) {
    if (!failure.empty()) missing.push_back(std::move(failure));
  }
  return missing;
}

}  // namespace mqdz
