#include "platform/sandbox.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/sanitized.h"
#include "base/translate.h"

namespace mqdz::platform {
namespace {

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Every file-system right the running kernel knows how to refuse (Debian 12's headers stop at
// ABI 2; the kernel may know more).
std::uint64_t handledRights(int abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= 1ULL << 14;  // truncate
  if (abi >= 5) rights |= 1ULL << 15;  // ioctl on devices
  return rights;
}

// Allows `rights` beneath `path` (on the file itself when it is no folder); a path that does not
// exist needs no rule.
void allow(int ruleset, const std::filesystem::path& path, std::uint64_t rights,
           std::uint64_t handled) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  constexpr std::uint64_t kFileRights =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE;
  if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= kFileRights;
  landlock_path_beneath_attr rule{.allowed_access = rights & handled, .parent_fd = fd};
  syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  close(fd);
}

// The program loader named in an executable (the kernel opens it for execution too), or empty.
std::string interpreterOf(int program) {
  Elf64_Ehdr header{};
  if (pread(program, &header, sizeof header, 0) != sizeof header ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return {};
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr entry{};
    const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof entry);
    if (pread(program, &entry, sizeof entry, at) != sizeof entry) return {};
    if (entry.p_type != PT_INTERP || entry.p_filesz == 0 || entry.p_filesz > 4096) continue;
    std::string path(entry.p_filesz, '\0');
    if (pread(program, path.data(), path.size(), static_cast<off_t>(entry.p_offset)) !=
        static_cast<ssize_t>(path.size())) {
      return {};
    }
    return path.c_str();
  }
  return {};
}

std::string applyLandlock(const SandboxPaths& paths) {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return _("内核不支持 Landlock，引擎可读取任意位置的文件");
  const std::uint64_t handled = handledRights(static_cast<int>(abi));
  landlock_ruleset_attr attributes{.handled_access_fs = handled};
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  if (ruleset < 0) return systemError(_("Landlock 规则集创建失败"));
  // Libraries, fonts, configuration and fontconfig's caches.
  for (const char* folder :
       {"/usr", "/lib", "/lib64", "/bin", "/sbin", "/etc", "/opt", "/var/cache/fontconfig"}) {
    allow(ruleset, folder, kRead, handled);
  }
  // The processor count that glibc and GLib read; this process's own entries (its memory map,
  // read by a sanitizer), not those of other processes.
  allow(ruleset, "/sys/devices/system/cpu", kRead, handled);
  allow(ruleset, "/proc/" + std::to_string(getpid()), kRead, handled);
  allow(ruleset, "/dev/null", kRead, handled);
  allow(ruleset, "/dev/urandom", kRead, handled);
  allow(ruleset, paths.self, kRead, handled);
  if (paths.gifsicleDescriptor >= 0) {
    allow(ruleset, paths.gifsicle, kRead | LANDLOCK_ACCESS_FS_EXECUTE, handled);
    allow(ruleset, interpreterOf(paths.gifsicleDescriptor), kRead | LANDLOCK_ACCESS_FS_EXECUTE,
          handled);
  }
  const long restricted = syscall(SYS_landlock_restrict_self, ruleset, 0);
  const std::string failure = restricted != 0 ? systemError(_("Landlock 限制失败")) : "";
  close(ruleset);
  return failure;
}

struct Rule {
  const char* name;
  std::vector<scmp_arg_cmp> checks = {};
  int error = 0;  // 0: allowed; else refused with this errno
};

constexpr std::uint64_t kNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                      CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | 0x80;
constexpr std::uint64_t kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
// The kernel reads ioctl's request as 32 bits: the upper half of the register is ignored, so it
// must not decide the comparison.
constexpr std::uint64_t kLow32 = 0xffffffffULL;

std::vector<Rule> rules(const SandboxPaths& paths) {
  const auto self = static_cast<std::uint64_t>(getpid());
  std::vector<Rule> list = {
      // memory
      {"brk"},
      {"mmap"},
      {"munmap"},
      {"mremap"},
      {"mprotect"},
      {"madvise"},
      {"mincore"},
      // threads an encoder or GLib starts, and their waits
      {"clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, kNamespaces, 0)}},
      {"futex"},
      {"set_robust_list"},
      {"get_robust_list"},
      {"rseq"},
      {"set_tid_address"},
      {"sched_yield"},
      {"sched_getaffinity"},
      {"gettid"},
      {"getpid"},
      {"getppid"},
      {"exit"},
      {"exit_group"},
      {"nanosleep"},
      {"clock_nanosleep"},
      {"clock_gettime"},
      {"clock_getres"},
      {"gettimeofday"},
      {"time"},
      {"sysinfo"},
      {"uname"},
      {"getrandom"},
      {"getuid"},
      {"geteuid"},
      {"getgid"},
      {"getegid"},
      {"getresuid"},
      {"getresgid"},
      {"arch_prctl"},
      {"getrusage"},
      {"getrlimit"},
      {"setrlimit"},
      {"prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0)}},
      {"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)}},
      {"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)}},
      {"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_PDEATHSIG)}},
      {"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_GET_NO_NEW_PRIVS)}},
      {"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_GET_DUMPABLE)}},
      // signals, to this process only
      {"rt_sigaction"},
      {"rt_sigprocmask"},
      {"rt_sigreturn"},
      // a wait interrupted by a stop and a continue resumes through it; refused, glibc aborts
      {"restart_syscall"},
      {"rt_sigtimedwait"},
      {"rt_sigpending"},
      {"sigaltstack"},
      {"kill", {SCMP_A0(SCMP_CMP_EQ, self)}},
      {"tgkill", {SCMP_A0(SCMP_CMP_EQ, self)}},
      {"rt_sigqueueinfo", {SCMP_A0(SCMP_CMP_EQ, self)}},
      {"rt_tgsigqueueinfo", {SCMP_A0(SCMP_CMP_EQ, self)}},
      // frames on stdin and stdout, pipes to gifsicle, files opened for reading
      {"read"},
      {"write"},
      {"readv"},
      {"writev"},
      {"pread64"},
      {"lseek"},
      {"close"},
      {"close_range"},
      {"dup"},
      {"dup2"},
      {"dup3"},
      {"fcntl"},
      {"pipe"},
      {"pipe2"},
      {"poll"},
      {"ppoll"},
      {"select"},
      {"pselect6"},
      {"eventfd2"},
      {"epoll_create1"},
      {"epoll_ctl"},
      {"epoll_wait"},
      {"epoll_pwait"},
      {"open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriteFlags, 0)}},
      {"openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriteFlags, 0)}},
      {"fstat"},
      {"stat"},
      {"lstat"},
      {"newfstatat"},
      {"statx"},
      {"fstatfs"},
      {"statfs"},
      {"getdents64"},
      {"readlink"},
      {"readlinkat"},
      {"access"},
      {"faccessat"},
      {"faccessat2"},
      {"getcwd"},
      {"fadvise64"},
      {"ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, TCGETS)}},
      {"ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, TIOCGWINSZ)}},
      {"ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, FIONREAD)}},
      {"ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, FIONBIO)}},
      {"ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, kLow32, FIOCLEX)}},
      // gifsicle's run and its end
      {"wait4"},
      {"waitid"},
      // Libraries fall back on the older calls when these answer "not implemented": clone3's
      // flags lie in memory, out of the filter's sight, and openat2's open flags too.
      {"clone3", {}, ENOSYS},
      {"openat2", {}, ENOSYS},
  };
  if (paths.gifsicleDescriptor >= 0) {
    list.push_back({"execveat",
                    {SCMP_A0(SCMP_CMP_EQ, static_cast<std::uint64_t>(paths.gifsicleDescriptor)),
                     SCMP_A4(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)}});
  }
#if defined(MQDZ_ENGINE_SANITIZED)
  // A sanitizer's leak check stops the world through ptrace from a thread it clones at exit, and
  // lists the threads with the older getdents.
  list.push_back({"ptrace"});
  list.push_back({"getdents"});
  list.push_back({"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_PTRACER)}});
  list.push_back({"prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_DUMPABLE)}});
#endif
  return list;
}

std::string applySeccomp(const SandboxPaths& paths) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (!filter) return _("seccomp 初始化失败");
  // Every thread, not only this one.
  seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  std::string failure;
  for (const Rule& rule : rules(paths)) {
    const int number = seccomp_syscall_resolve_name(rule.name);
    if (number == __NR_SCMP_ERROR) continue;  // not on this architecture
    const std::uint32_t action = rule.error != 0 ? SCMP_ACT_ERRNO(rule.error) : SCMP_ACT_ALLOW;
    if (seccomp_rule_add_array(filter, action, number, static_cast<unsigned>(rule.checks.size()),
                               rule.checks.data()) != 0) {
      failure = std::string(_("seccomp 规则添加失败: ")) + rule.name;
      break;
    }
  }
  if (failure.empty()) {
    if (const int rc = seccomp_load(filter); rc != 0) {
      failure = std::string(_("seccomp 过滤器加载失败: ")) + std::strerror(-rc);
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
  for (std::string failure :
       {paths.landlock ? applyLandlock(paths) : std::string(), applySeccomp(paths)}) {
    if (!failure.empty()) missing.push_back(std::move(failure));
  }
  return missing;
}

}  // namespace mqdz::platform
