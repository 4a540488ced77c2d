#pragma once

// The desktop shell: one frameless GTK window holding one WebKitGTK web view that shows the
// embedded page files through app://, the transport of the page's calls and of events, and
// the window services. It knows nothing of App; main wires the two together. It is the window of
// the Linux desktop (GTK and WebKitGTK); its callers see none of the toolkit's types.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"
#include "platform/native_window.h"

namespace mqdz::shell {

// The page files as embed_pages.cmake bundles them; embeddedPageFiles() gives the program's.
struct PageFiles;

struct WindowOptions {
  // The program's name for the desktop (its window class) and the name it shows.
  std::string programName;
  std::string applicationName;
  std::string title;
  // The page's language, "zh" or "en", given to it as ?lang= so its first paint speaks it.
  std::string pageLanguage = "zh";
  int width = 900;
  int height = 650;
  int minWidth = 600;
  int minHeight = 620;
  unsigned backgroundRgb = 0xF4F6FA;
  // The page files under /mqdz/pages/, served at app://mqdz/. Not owned.
  PageFiles* pages = nullptr;
  // Lets WebKitWebDriver drive the window (end-to-end tests); fixed when the view is made.
  bool automation = false;
};

struct Hooks {
  // On a thread of its own, once the window and the view exist, while the page loads.
  std::function<void()> startup;
  // Main thread, when the window is about to close; true keeps it open.
  std::function<bool()> beforeClose;
  // Main thread, once the window has closed.
  std::function<void()> shutdown;
  // Main thread, with the paths of each drop of files, before the page is told of them.
  std::function<void(const std::vector<std::string>& paths)> dropped;
};

// Settles one page call with its reply text. Callable once, from any thread.
using Reply = std::function<void(std::string reply)>;

// Receives each message the page posts, on the main thread; must not block.
using MessageHandler = std::function<void(std::string message, Reply reply)>;

struct Shell;

// Main thread. Connects to the display and builds the window, hidden, with its web view.
// Fails with "无法连接到显示" when there is no display.
Expected<std::shared_ptr<Shell>> createShell(const WindowOptions& options);

// Main thread, before run.
void setMessageHandler(Shell& shell, MessageHandler handler);

// Main thread. Loads the page, shows the window once the first load has finished, and runs
// until the window has closed; returns after hooks.shutdown.
void run(Shell& shell, Hooks hooks);

// Window services. Main thread.
void toggleMaximise(Shell& shell);
bool isMaximised(Shell& shell);
// The window that owns dialogs. Main thread; the shell keeps ownership.
platform::NativeWindow* mainWindow(Shell& shell);
void minimise(Shell& shell);
void quit(Shell& shell);
void startMove(Shell& shell);
void setTitle(Shell& shell, const std::string& title);

// Sends `name` with the JSON text `payloadJson` to the page's window.__host.emit. Any thread;
// the shell is kept alive until the event has been handed to the page.
void emit(const std::shared_ptr<Shell>& shell, std::string name, std::string payloadJson);

// Runs `task` on the main thread: later when called from another thread, at once on it.
void postToMain(std::function<void()> task);

// Keeps `bytes` for the page, which fetches them once, as binary, from the app:// address
// answered here; the shell's share is released when fetched. Any thread.
std::string serveOnce(Shell& shell, std::shared_ptr<const Bytes> bytes);

// Bytes another part of the program answers at an app:// address of its own, with their type;
// no bytes when the address is not one of its own (answered 404), or `gone` telling why an
// address of its own has none any more (answered 410 with that text, for the page to show).
struct AddressedBytes {
  std::shared_ptr<const Bytes> bytes;
  std::string contentType;
  std::string gone;
};
using AddressLookup = std::function<AddressedBytes(std::string_view uri)>;

// The page's app:// requests under `prefix` go to `lookup`, on a thread of their own (it may
// read files; the window must not wait for a disk). The shell's main thread sends the answer.
// Set once, before run().
void serveAddresses(Shell& shell, std::string prefix, AddressLookup lookup);

}  // namespace mqdz::shell
