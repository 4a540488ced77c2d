/*
 * Exercises showing a file in the desktop's file manager over D-Bus, with a private bus in place
 * of the user's. The fake file manager sits on its own connection; requests come from the
 * fixture's client connection or, in the tests that start from another thread, from the process's
 * session bus connection. Method calls and replies are dispatched by the default main context, so
 * a test has to pump it with runUntil before it looks at what was recorded. The fallback, opening
 * the folder, is caught by a callback or, in the last test, by a script registered as folder
 * handler.
 */
#include "platform/reveal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/linux/reveal_bus.h"
#include "support/desktop_session.h"
#include "support/file_helpers.h"

namespace mqdz::platform {
namespace {

using files::testing::TempDir;
using Paths = std::vector<std::string>;

// GDBus checks incoming calls against this description: a ShowItems call whose arguments are not a
// string array and a string is answered with an error and does not reach onMethodCall.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

// A file manager on the private bus that records what it is asked to show.
struct FakeFileManager {
  // The call is recorded in either case; this flag changes just the reply.
  bool answerWithError = false;
  std::vector<std::pair<Paths, std::string>> calls{};
};

// Runs in the main context of the thread that registered the object, here the test's own thread,
// so the recorded calls need no lock.
void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& manager = *static_cast<FakeFileManager*>(data);
  if (g_strcmp0(method, "ShowItems") == 0) {
    const gchar** uris = nullptr;
    const gchar* startup = nullptr;
    // "^a&s" allocates the array but leaves its strings, like the "&s" one, inside parameters.
    // That is why the array is released with g_free and not g_strfreev, and why the strings are
    // copied into the list.
    g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
    Paths list;
    for (const gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri)
      list.emplace_back(*uri);
    g_free(uris);
    manager.calls.emplace_back(list, startup);
  }
  // An invocation has to be answered exactly once; without a reply the sender would wait for its
  // timeout.
  if (manager.answerWithError) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "busy");
  } else {
    // A null value stands for the empty tuple, which fits a method described without out
    // arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Opens a separate connection at each call, unlike g_bus_get_sync, which shares one in the
// process. The message bus flag makes GDBus say Hello to the bus, which assigns the unique name.
// Null on failure, as the error is dropped; the caller owns the reference.
GDBusConnection* connectTo(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Serves FakeFileManager under the well-known name on its own connection.
class ServedFileManager {
 public:
  // The object is registered before the name is requested, so a call sent as soon as the name is
  // owned already finds it. The manager is borrowed and has to outlive this server, which the
  // tests ensure by declaring it first.
  ServedFileManager(const std::string& address, FakeFileManager& manager)
      : connection_(connectTo(address)) {
    static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &vtable, &manager, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the node can go
    // now.
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // owned_ stays false when the call fails or the answer is anything but 1.
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  ~ServedFileManager() {
    // Replies already given must reach the bus before the name goes away.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_unregister_object(connection_, registration_);
    // The bus releases the name once its owner's connection closes, so the next test can claim it.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  bool owned() const { return owned_; }
  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_;
  guint registration_ = 0;
  bool owned_ = false;
};

// Runs the default main context until done() holds; false when that never happens (a guard
// against hanging, not a measure of speed).
bool runUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // FALSE keeps the iteration from blocking, so the deadline is still checked when no event
    // comes. The sleep applies to an idle context; pending events are handled back to back, with
    // done() asked after each.
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Lets every reply already sent to `client` be handled.
void settle(GDBusConnection* client) {
  // The answer to GetId is of no interest. The bus delivers messages to one connection in order,
  // so once it is here, whatever was sent to the client earlier has arrived too, and the loop
  // below can run the callbacks without blocking.
  GVariant* reply = g_dbus_connection_call_sync(
      client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The path has to be absolute, because g_filename_to_uri gives null for a relative one. It
// percent-escapes: "photo (1).jpg" ends up as "photo%20(1).jpg".
std::string uriOf(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// Gives each test a fresh client connection to the bus that the whole process shares, and a list
// of the folder addresses passed to the fallback.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    address = testing::privateSessionBus();
    if (address.empty()) GTEST_SKIP() << "dbus-daemon cannot be started";
    client = connectTo(address);
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, which leaves client null.
    if (client == nullptr) return;
    // No reply of this test may arrive after its fixture is gone.
    settle(client);
    g_object_unref(client);
  }

  TempDir dir;
  std::string address;
  GDBusConnection* client = nullptr;
  Paths foldersOpened;
  OpenFolderFn recordFolder = [this](const std::string& uri) { foldersOpened.push_back(uri); };
};

TEST_F(Reveal, AsksTheFileManagerToShowTheFileAndOpensNothingElse) {
  FakeFileManager manager;
  ServedFileManager served(address, manager);
  ASSERT_TRUE(served.owned());
  // The file is not created, since the request carries just its address. The space and the Chinese
  // characters make the escaping count.
  const std::string path = dir / "图片压缩-下载/photo (1).jpg";
  showItemOnBus(client, path, recordFolder);
  ASSERT_TRUE(runUntil([&] { return !manager.calls.empty(); }));
  // The manager records the call before the client handles the reply; settling first gives a wrong
  // fallback the chance to show up in foldersOpened.
  settle(client);
  ASSERT_EQ(manager.calls.size(), 1u);
  EXPECT_EQ(manager.calls[0].first, Paths{uriOf(path)});
  EXPECT_EQ(manager.calls[0].first[0].substr(0, 8), "file:///");
  EXPECT_EQ(manager.calls[0].second, "");
  EXPECT_TRUE(foldersOpened.empty());
}

TEST_F(Reveal, ARelativePathIsShownAsAnAbsoluteOne) {
  FakeFileManager manager;
  ServedFileManager served(address, manager);
  // The expected address is the current directory followed directly by the folder name, so the
  // leading "./" has to be dropped, not just joined on.
  showItemOnBus(client, "./图片压缩-下载/a.png", recordFolder);
  ASSERT_TRUE(runUntil([&] { return !manager.calls.empty(); }));
  EXPECT_EQ(manager.calls[0].first,
            Paths{uriOf(std::filesystem::current_path().string() + "/图片压缩-下载/a.png")});
}

TEST_F(Reveal, OpensTheFolderWhenNoFileManagerAnswersOrItFails) {
  const std::string path = dir / "sub/a.png";
  // Nobody holds the file manager's name yet, so the bus itself answers with an error and the
  // parent folder of a.png is opened.
  showItemOnBus(client, path, recordFolder);
  ASSERT_TRUE(runUntil([&] { return foldersOpened.size() == 1; }));
  EXPECT_EQ(foldersOpened[0], uriOf(dir / "sub"));

  // Now the request does reach a manager, which records it and answers with an error; the fallback
  // brings the count of opened folders from 1 to 2.
  FakeFileManager failing{.answerWithError = true};
  ServedFileManager served(address, failing);
  showItemOnBus(client, path, recordFolder);
  ASSERT_TRUE(runUntil([&] { return foldersOpened.size() == 2; }));
  EXPECT_EQ(failing.calls.size(), 1u);
  EXPECT_EQ(foldersOpened[1], uriOf(dir / "sub"));
}

// The whole way from another thread over the session bus. The session bus and the user's
// folders of GLib are fixed at their first use in a process, so this checks that they are the
// private ones (as in a process of its own, the way CTest runs each test).
class RevealInFileManager : public Reveal {
 protected:
  void SetUp() override {
    // Has to come first: starting the private bus sets DBUS_SESSION_BUS_ADDRESS, which GLib reads
    // when the shared session connection is first opened.
    Reveal::SetUp();
    if (IsSkipped()) return;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    // Asks the private bus, through client, whether it knows the unique name of the shared
    // connection. A failed call counts as no.
    GVariant* owner = g_dbus_connection_call_sync(
        client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", g_dbus_connection_get_unique_name(session)),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean onPrivateBus = FALSE;
    if (owner != nullptr) {
      g_variant_get(owner, "(b)", &onPrivateBus);
      g_variant_unref(owner);
    }
    g_object_unref(session);
    if (!onPrivateBus) GTEST_SKIP() << "this process already uses another session bus";
  }
};

TEST_F(RevealInFileManager, ReturnsAtOnceAndShowsTheFileFromTheMainLoop) {
  FakeFileManager manager;
  ServedFileManager served(address, manager);
  const std::string path = dir / "shown.png";
  // No main loop runs before the join, so a call that waited for the loop would hang here.
  std::thread caller([&] { revealInFileManager(path); });
  caller.join();
  // Nothing has happened yet: the work waits for the main loop.
  EXPECT_TRUE(manager.calls.empty());
  ASSERT_TRUE(runUntil([&] { return !manager.calls.empty(); }));
  EXPECT_EQ(manager.calls[0].first, Paths{uriOf(path)});
}

TEST_F(RevealInFileManager, FallsBackToTheDesktopsFolderHandler) {
  // A folder handler of our own that notes the address it is given.
  const std::string config = dir / "config";
  // Two files make up the handler: mimeapps.list under config names the default for
  // inode/directory, and the .desktop entry under data says which program that is.
  const std::string data = dir / "data";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  if (g_get_user_config_dir() != config || g_get_user_data_dir() != data) {
    GTEST_SKIP() << "GLib fixed the user's folders earlier in this process";
  }
  const std::string marker = dir / "opened.txt";
  const std::string script = dir / "note-folder";
  // The script writes to a ".part" name and renames it, so the wait below, which asks just whether
  // the marker exists, cannot catch it half written.
  files::testing::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker +
                                        ".part' && mv '" + marker + ".part' '" + marker + "'\n");
  chmod(script.c_str(), 0755);
  files::testing::writeFile(data + "/applications/files-test-folders.desktop",
                            "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + script +
                                " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
  files::testing::writeFile(config + "/mimeapps.list",
                            "[Default Applications]\ninode/directory=files-test-folders.desktop\n");

  files::testing::makeFolder(dir / "downloads");
  const std::string path = dir / "downloads/a.png";
  // No file manager is served in this test, so the request falls back to opening the downloads
  // folder.
  std::thread caller([&] { revealInFileManager(path); });
  caller.join();
  ASSERT_TRUE(runUntil([&] { return files::testing::exists(marker); }));
  // GIO hands a local folder to the handler as its path.
  EXPECT_EQ(files::testing::readText(marker), dir / "downloads");
}

}  // namespace
}  // namespace mqdz::platform
