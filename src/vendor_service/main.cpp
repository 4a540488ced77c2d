// mqdz-service: the vendor's web service for update offers, package files and feature wishes.
//   mqdz-service serve --db FILE --files DIR --public-url URL [--port N] [--host ADDR]
//                      [--product CODE]
//   mqdz-service publish --db FILE --files DIR --version V [--channel stable|beta]
//                      [--platform P] [--arch A] [--force] [--changelog TEXT] [--message TEXT]
//                      [--published-at TIME] [--url URL] [--product CODE]
//                      (--key PRIVATE_KEY.pem | --unsigned) PACKAGE
//   mqdz-service wishes --db FILE

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/os_files.h"
#include "base/translate.h"
#include "update/update_check.h"
#include "vendor_service/arguments.h"
#include "vendor_service/publish.h"
#include "vendor_service/routes.h"
#include "vendor_service/store.h"

namespace {

using namespace mqdz::service;

// An option named here must also be in the sets that main gives to parseArguments, or it is
// refused as unknown.
constexpr const char* kUsage =
    "usage:\n"
    "  mqdz-service serve --db FILE --files DIR --public-url URL [--port N] [--host ADDR]"
    " [--product CODE]\n"
    "  mqdz-service publish --db FILE --files DIR --version V [--channel stable|beta]"
    " [--platform P] [--arch A] [--force] [--changelog TEXT] [--message TEXT]"
    " [--published-at TIME] [--url URL] [--product CODE] (--key PRIVATE_KEY.pem | --unsigned)"
    " PACKAGE\n"
    "  mqdz-service wishes --db FILE\n";

// Returns the exit status 2 for a wrong command line, so callers can return its result directly;
// work that fails gives 1 instead.
int usage(const std::string& problem) {
  std::cerr << "mqdz-service: " << problem << "\n" << _(kUsage);
  return 2;
}

// The fallback stands in only for an option that was not given. An option given with an empty
// value returns that empty text, which is why the callers test required options with empty() and
// so catch both cases.
std::string valueOr(const Arguments& args, const std::string& key, const std::string& fallback) {
  auto it = args.values.find(key);
  return it == args.values.end() ? fallback : it->second;
}

// Checks the options first, then prepares the database and the folder, then installs the routes,
// and binds the port last. Nothing is printed to stdout until the port is bound, so whoever reads
// the port number can connect to it.
int serve(const Arguments& args) {
  ServeOptions options;
  options.databasePath = valueOr(args, "--db", "");
  options.filesDir = valueOr(args, "--files", "");
  // The default is the value ServeOptions was constructed with; the product below is handled the
  // same way.
  options.host = valueOr(args, "--host", options.host);
  options.publicURL = valueOr(args, "--public-url", "");
  options.product = valueOr(args, "--product", options.product);
  if (options.databasePath.empty() || options.filesDir.empty())
    return usage(_("需要 --db 和 --files"));
  // Package addresses are built from this alone: a Host header chosen by the client must not
  // decide where other clients download from.
  if (options.publicURL.rfind("https://", 0) != 0 && options.publicURL.rfind("http://", 0) != 0)
    return usage(_("需要 --public-url（本服务对外的 http:// 或 https:// 地址）"));
  // stoi throws for a text without a leading number and for one too large for an int; both
  // exceptions derive from std::exception and end in the same usage message.
  try {
    options.port = std::stoi(valueOr(args, "--port", "8080"));
  } catch (const std::exception&) {
    return usage(_("--port 应为数字"));
  }
  // Fail at start rather than at the first request when the database cannot be opened.
  if (auto store = openStore(options.databasePath); !store) {
    std::cerr << "mqdz-service: " << store.error() << "\n";
    return 1;
  }
  // Comes before installRoutes, whose failure is reported as this folder not being servable.
  if (auto made = mqdz::makeDirs(options.filesDir, 0755); !made) {
    std::cerr << "mqdz-service: " << made.error() << "\n";
    return 1;
  }
  httplib::Server server;
  if (!installRoutes(server, options)) {
    std::cerr << _("mqdz-service: 无法提供文件目录 ") << options.filesDir << "\n";
    return 1;
  }
  // Port 0 asks the system for a free port, and bind_to_any_port returns the one chosen, or a
  // negative number on failure. The other branch sets -1 itself, so one test below covers both.
  // options.port keeps the number asked for, which the error message shows.
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << _("mqdz-service: 无法监听 ") << options.host << ":" << options.port << "\n";
    return 1;
  }
  // The first line of stdout is the port, for whoever started us with --port 0.
  std::printf("%d\n", port);
  // When stdout is a pipe it is buffered in full, and the next call blocks; without the flush the
  // starter would wait for a port number that stays in the buffer.
  std::fflush(stdout);
  // Blocks for as long as the server runs, so the exit status is decided when it stops.
  return server.listen_after_bind() ? 0 : 1;
}

// Collects the options into one PublishOptions, lets publishRelease do the work and prints the
// resulting release as one line of JSON on stdout; errors go to stderr, so a script can read the
// two apart.
int publish(const Arguments& args) {
  PublishOptions options;
  options.databasePath = valueOr(args, "--db", "");
  options.filesDir = valueOr(args, "--files", "");
  options.url = valueOr(args, "--url", "");
  options.keyPath = valueOr(args, "--key", "");
  // Neither the presence of a key nor its combination with this flag is judged here; both values
  // go to publishRelease as given.
  options.unsigned_ = args.flags.count("--unsigned") != 0;
  options.product = valueOr(args, "--product", options.product);
  if (options.databasePath.empty() || options.filesDir.empty())
    return usage(_("需要 --db 和 --files"));
  // Also catches values that were not quoted: --changelog Fix crash app.zip takes "Fix" as the
  // value and leaves two positional texts, "crash" and "app.zip".
  if (args.positional.size() != 1) return usage(_("需要一个安装包文件"));
  options.packagePath = args.positional.front();
  Release& release = options.release;
  release.version = valueOr(args, "--version", "");
  release.channel = valueOr(args, "--channel", "stable");
  // The defaults describe the build of this tool, not the package. Publishing an arm64 package
  // with an amd64 build needs --arch arm64, or the release is recorded as amd64.
  release.platform = valueOr(args, "--platform", mqdz::update::runningPlatform());
  release.arch = valueOr(args, "--arch", mqdz::update::runningArch());
  release.force = args.flags.count("--force") != 0;
  release.changelog = valueOr(args, "--changelog", "");
  release.message = valueOr(args, "--message", "");
  release.publishedAt = valueOr(args, "--published-at", "");
  auto published = publishRelease(options);
  if (!published) {
    std::cerr << "mqdz-service: " << published.error() << "\n";
    return 1;
  }
  // Filled from the release that publishRelease returned rather than from the options.
  nlohmann::ordered_json summary{{"id", published->id},
                                 {"version", published->version},
                                 {"channel", published->channel},
                                 {"platform", published->platform},
                                 {"arch", published->arch},
                                 {"packageFile", published->packageFile},
                                 {"sha256", published->sha256},
                                 {"publishedAt", published->publishedAt},
                                 {"manifest", published->manifest},
                                 {"signature", published->signature}};
  std::cout << summary.dump() << "\n";
  return 0;
}

int listWishes(const Arguments& args) {
  std::string path = valueOr(args, "--db", "");
  if (path.empty()) return usage(_("需要 --db"));
  auto store = openStore(path);
  if (!store) {
    std::cerr << "mqdz-service: " << store.error() << "\n";
    return 1;
  }
  auto wishes = allWishes(*store);
  if (!wishes) {
    std::cerr << "mqdz-service: " << wishes.error() << "\n";
    return 1;
  }
  // Each wish is one JSON object on its own line. JSON escapes line breaks inside texts, so a wish
  // of several lines still takes one line of output.
  for (const Wish& wish : *wishes) {
    nlohmann::ordered_json line{
        {"id", wish.id},           {"deviceId", wish.deviceId}, {"productCode", wish.productCode},
        {"feature", wish.feature}, {"phone", wish.phone},       {"createdAt", wish.createdAt}};
    std::cout << line.dump() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of our log or port line that went away must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return usage(_("缺少命令"));
  std::string command = argv[1];
  // The argc test above keeps argv + 2 within the array; with a command and nothing after it the
  // list is empty.
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (command == "serve") {
    // Each command has its own option sets, so an option of another command is refused as unknown.
    auto args = parseArguments(
        rest, {"--db", "--files", "--port", "--host", "--public-url", "--product"}, {});
    return args ? serve(*args) : usage(args.error());
  }
  if (command == "publish") {
    auto args = parseArguments(
        rest,
        {"--db", "--files", "--version", "--channel", "--platform", "--arch", "--changelog",
         "--message", "--published-at", "--url", "--key", "--product"},
        {"--force", "--unsigned"});
    return args ? publish(*args) : usage(args.error());
  }
  if (command == "wishes") {
    auto args = parseArguments(rest, {"--db"}, {});
    return args ? listWishes(*args) : usage(args.error());
  }
  return usage(_("未知的命令: ") + command);
}
