// The program's entry. The one program file is the window, the command line and the engine;
// programRole picks the role. As the window it fixes the version, builds App and the window,
// binds App's methods to the page, and runs until the window has closed; its arguments are files
// to open, as a launcher's "open with" hands them over.

#include <malloc.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "base/translate.h"
#include "base/version_stamp.h"
#include "cli/cli_main.h"
#include "clientlib/config.h"
#include "clientlib/settings_file.h"
#include "engine/worker/engine_main.h"
#include "host/app.h"
#include "host/app_methods.h"
#include "host/bridge.h"
#include "host/file_methods.h"
#include "host/launch_paths.h"
#include "host/log.h"
#include "host/main_thread.h"
#include "host/pool_methods.h"
#include "host/program_role.h"
#include "host/settings_methods.h"
#include "host/update_methods.h"
#include "host/version.h"
#include "host/window_methods.h"
#include "platform/clipboard_put.h"
#include "platform/folder_dialog.h"
#include "platform/open_dialog.h"
#include "pool/engine_launcher.h"
#include "shell/embedded_page_files.h"
#include "shell/shell.h"
#include "update/install.h"

namespace {

using namespace mqdz;

// Outputs wait on disk in the user's cache folder; without it they stay in memory.
std::shared_ptr<ResultSpool> resultSpool() {
  auto spool = ResultSpool::openInUserCache();
  if (spool) return *spool;
  spdlog::warn(fmt::runtime(_("处理结果将保留在内存中: {}")), spool.error());
  return nullptr;
}

std::string windowTitle(const std::string& version) {
  return fillIn(_("沐禾图片压缩 %1"), {version});
}

// A save that changes the language switches this process's texts and the title on the main
// thread; engines follow with their next request, the page switched itself before it saved.
Languages windowLanguages(Language system, const std::shared_ptr<shell::Shell>& sh,
                          const std::string& version) {
  return {system, [sh, version](Language language) {
            runOnMain<bool>(shell::postToMain, [&] {
              useLanguage(language);
              shell::setTitle(*sh, windowTitle(version));
              return true;
            });
          }};
}

std::shared_ptr<const MethodTable> buildMethods(const std::shared_ptr<App>& app,
                                                const std::shared_ptr<shell::Shell>& sh,
                                                Languages languages,
                                                std::vector<std::string> launchPaths,
                                                EngineProcess::Starter startEngine,
                                                std::shared_ptr<files::HandedOutPaths> handedOut) {
  MethodTable table;
  addAppMethods(table, app);
  addLaunchMethods(table, std::move(launchPaths), handedOut);
  auto held = std::make_shared<HeldImages>(resultSpool());
  shell::serveAddresses(*sh, std::string(kHeldPrefix), [held](std::string_view uri) {
    HeldBytes found = held->atAddress(uri);
    return shell::AddressedBytes{std::move(found.bytes), std::move(found.contentType),
                                 std::move(found.gone)};
  });
  auto serveOnce = [sh](std::shared_ptr<const Bytes> bytes) {
    return shell::serveOnce(*sh, std::move(bytes));
  };
  addFileMethods(
      table, app, handedOut,
      {
          .pickFiles =
              [sh] {
                return runOnMain<Expected<std::vector<std::string>>>(shell::postToMain, [&] {
                  return platform::openImageFilesDialog(shell::mainWindow(*sh));
                });
              },
          .putImage =
              [](Bytes rgba, std::uint32_t width, std::uint32_t height) {
                return runOnMain<Status>(shell::postToMain, [&] {
                  return platform::putImageOnClipboard(rgba, width, height);
                });
              },
          .readClipboard =
              [] {
                return awaitOnMain<platform::ClipboardOffer>(
                    shell::postToMain, [](std::promise<platform::ClipboardOffer>& promise) {
                      platform::readClipboardOffer([&promise](platform::ClipboardOffer offer) {
                        promise.set_value(std::move(offer));
                      });
                    });
              },
          .serveOnce = serveOnce,
      },
      held);
  addSettingsMethods(
      table, app,
      [sh] {
        return runOnMain<Expected<std::string>>(
            shell::postToMain, [&] { return platform::pickFolderDialog(shell::mainWindow(*sh)); });
      },
      std::move(languages));
  addUpdateMethods(table, app,
                   std::make_shared<const client::APIClient>(
                       client::APIClient{client::defaultClientConfig(app->GetAppVersion())}),
                   MQDZ_UPDATE_PUBLIC_KEY);
  // Never destroyed: calls may still wait on it while the process ends, and its engines end
  // by themselves when their input closes with the process.
  addPoolMethods(table,
                 std::make_shared<EnginePool>(std::filesystem::path{}, std::move(startEngine)),
                 held, serveOnce);
  // The shell outlives every call: calls hold the table, and the table holds the shell.
  addWindowMethods(table, {
                              .toggleMaximise = [sh] { shell::toggleMaximise(*sh); },
                              .isMaximised = [sh] { return shell::isMaximised(*sh); },
                              .minimise = [sh] { shell::minimise(*sh); },
                              .quit = [sh] { shell::quit(*sh); },
                              .startMove = [sh] { shell::startMove(*sh); },
                          });
  return std::make_shared<const MethodTable>(std::move(table));
}

bool envIs(const char* name, const char* value) {
  const char* set = std::getenv(name);
  return set != nullptr && std::string_view(set) == value;
}

std::vector<std::string> launchPaths(int argc, char** argv) {
  std::error_code error;
  const std::string workingDir = std::filesystem::current_path(error).string();
  return launchPathsFromArguments(std::vector<std::string>(argv + 1, argv + argc), workingDir);
}

}  // namespace

namespace {

// Image-sized buffers (a file read for an engine, a result until the page fetched it) come and
// go on the bridge's many threads. Left to glibc, freed ones stayed in the threads' heaps and the
// window's memory grew by 100 MB over a batch of 100 photos; mapped apart, each one is given back
// when freed, for a page fault per 4 KiB when the next is filled.
void giveImageBuffersBack() {
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

int runWindow(int argc, char** argv, EngineProcess::Starter startEngine) {
  giveImageBuffersBack();
  setupLog(std::getenv("MQDZ_LOG"));
  const std::string version = resolveAppVersion(versionStamp(), localTimeNow);

  auto app = std::make_shared<App>(
      version,
      std::make_shared<SettingsStore>(client::settingsPath(client::defaultClientConfig(version))));
  // Read before the first switch, which sets LANGUAGE for this process.
  const Language system = systemLanguage();
  const Language language = chosenLanguage(app->settings().current().language, system);
  useLanguage(language);
  auto created = shell::createShell({
      .programName = "mqdz",
      .applicationName = _("沐禾图片压缩"),
      .title = windowTitle(version),
      .pageLanguage = std::string(languageCode(language)),
      .pages = shell::embeddedPageFiles(),
      .automation = envIs("MQDZ_AUTOMATION", "1"),
  });
  if (!created) {
    std::cerr << _("应用启动失败: ") << created.error() << "\n";
    return 0;
  }
  std::shared_ptr<shell::Shell> sh = *created;
  // GTK's start set the locale again from the environment.
  useLanguage(language);
  auto handedOut = std::make_shared<files::HandedOutPaths>();
  auto methods = buildMethods(app, sh, windowLanguages(system, sh, version),
                              launchPaths(argc, argv), std::move(startEngine), handedOut);
  shell::setMessageHandler(*sh, [methods](std::string message, shell::Reply reply) {
    dispatchCall(methods, std::move(message), std::move(reply), shell::postToMain);
  });
  shell::run(
      *sh, {
               .startup =
                   [app, sh] {
                     // A backup left by an earlier update is no longer needed once this
                     // version runs.
                     update::cleanupUpdateBackup();
                     app->startup({.emit = [sh](const std::string& name, const Json& payload) {
                       shell::emit(sh, name,
                                   payload.dump(-1, ' ', false, Json::error_handler_t::replace));
                     }});
                   },
               .beforeClose = [app] { return app->onBeforeClose(); },
               .shutdown = [app] { app->shutdown(); },
               .dropped =
                   [handedOut](const std::vector<std::string>& paths) { handedOut->offer(paths); },
           });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramRole role = programRole(argc > 0 ? argv[0] : "", argc > 1 ? argv[1] : "");
  if (role == ProgramRole::Engine) return runEngine(argc, argv);
  if (role == ProgramRole::CommandLine && !cli::usesEngines(argc > 1 ? argv[1] : "")) {
    return cli::runCli(argc, argv, startChild);
  }
  // First, before the program loads anything or starts a thread of its own (a fork copies only
  // the calling thread; the one JavaScriptCore starts while it loads is never used by an
  // engine). Engines forked from it share the libraries the program relocated once, where an
  // executed one would relocate GTK and WebKit again: about 0.2 s of CPU and 12 MB per engine.
  Expected<std::unique_ptr<EngineLauncher>> launcher =
      EngineLauncher::start(&runEngine, argc, argv);
  if (!launcher) std::cerr << _("mqdz: 引擎改为直接启动: ") << launcher.error() << "\n";
  EngineProcess::Starter startEngine =
      engineStarter(launcher ? std::shared_ptr<EngineLauncher>(std::move(*launcher)) : nullptr);
  if (role == ProgramRole::CommandLine) return cli::runCli(argc, argv, startEngine);
  return runWindow(argc, argv, std::move(startEngine));
}
