/*
 * Starts the private bus and, when needed, an X display, and points this process's environment at
 * them. Both servers go through startServer, which forks, runs the program and reads the line it
 * writes to descriptor 3. The two public functions keep their result in a static, so a failed
 * start is not tried again either. The variables for GTK have to be set before gtk_init_check
 * reads them.
 */
#include "support/desktop_session.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace mqdz::platform::testing {
namespace {

// Starts a server that reports how to reach it on descriptor 3, and answers its first line.
// The server is told to die with this process.
std::string startServer(std::vector<std::string> argv) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid < 0) return "";
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fds[1], 3);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 1);
    dup2(devNull, 2);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While this process held the write end, read would not see the end of the pipe; closing it lets
  // a server that exits without a word yield "".
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

std::string startBus() {
  const std::string config = (std::filesystem::temp_directory_path() /
                              ("files-test-bus-" + std::to_string(getpid()) + ".conf"))
                                 .string();
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  const std::string address =
      startServer({"dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=3"});
  // By the time the address arrives the server has read its configuration, so the file is no
  // longer needed.
  std::filesystem::remove(config);
  if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return address;
}

bool startGtk() {
  privateSessionBus();
  // Local files only: no file-system daemons of the machine.
  setenv("GIO_USE_VFS", "local", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GTK_A11Y", "none", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  if (getenv("DISPLAY") == nullptr || *getenv("DISPLAY") == '\0') {
    const std::string number =
        startServer({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    if (number.empty()) return false;
    // Xvfb picks a free display itself and writes its number, so 5 becomes ":5".
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  unsetenv("WAYLAND_DISPLAY");
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace

std::string privateSessionBus() {
  static const std::string address = startBus();
  return address;
}

bool gtkWithDisplay() {
  static const bool ready = startGtk();
  return ready;
}

}  // namespace mqdz::platform::testing
