#include "base/translate.h"

#include <libintl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "base/embedded_catalogue.h"

// gettext's documented way to make a change of LANGUAGE take effect at once.
extern "C" int _nl_msg_cat_cntr;

namespace mqdz {
namespace {

constexpr const char* kDomain = "mqdz";

// The process's language: gettext's own state (environment, locale, bound folder) is
// process-wide too, so this is the one flag beside it.
std::atomic<Language>& current() {
  static std::atomic<Language> language{Language::Chinese};
  return language;
}

bool isPlainLocale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// What LANGUAGE was before English took it over: a switch back hands it to GTK's own texts
// again. Set once, on the first switch to English.
struct UserLanguage {
  bool set = false;
  std::string value;
};

UserLanguage& userLanguage() {
  static UserLanguage saved;
  return saved;
}

// glibc answers every lookup with the text itself while the messages' locale is "C", and ignores
// LANGUAGE then. C.UTF-8 is always there and honours it, and the English catalogue is found
// through LANGUAGE whether or not an English locale is installed. Asserted on every switch to
// English: GTK's start sets the locale again from the environment.
void pointGettextAtEnglish() {
  const char* language = getenv("LANGUAGE");
  if (language == nullptr || std::strcmp(language, "en") != 0) setenv("LANGUAGE", "en", 1);
  if (isPlainLocale(std::setlocale(LC_MESSAGES, nullptr))) std::setlocale(LC_MESSAGES, "C.UTF-8");
  ++_nl_msg_cat_cntr;
}

bool loadEnglishCatalogue() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return false;
  std::string pattern = (base / "mqdz-texts-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder(pattern);
  const std::filesystem::path messages = folder / "en" / "LC_MESSAGES";
  bool written = std::filesystem::create_directories(messages, error);
  if (written) {
    std::ofstream out(messages / "mqdz.mo", std::ios::binary);
    out.write(reinterpret_cast<const char*>(kEnglishCatalogue.data()),
              static_cast<std::streamsize>(kEnglishCatalogue.size()));
    written = static_cast<bool>(out.flush());
  }
  bool loaded = false;
  if (written) {
    if (const char* language = getenv("LANGUAGE")) userLanguage() = {true, language};
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    pointGettextAtEnglish();
    // The catalogue's header is its entry for "": found only when the file was read.
    const char* header = dgettext(kDomain, "");
    loaded = header != nullptr && *header != '\0';
  }
  // gettext keeps the file it read in memory; nothing needs the folder any more.
  std::filesystem::remove_all(folder, error);
  return loaded;
}

}  // namespace

const char* translate(const char* text) {
  if (current().load(std::memory_order_relaxed) == Language::Chinese || *text == '\0') return text;
  return dgettext(kDomain, text);
}

bool useLanguage(Language language) {
  if (language == Language::English) {
    static const bool loaded = loadEnglishCatalogue();
    if (!loaded) return false;
    pointGettextAtEnglish();
  } else if (current().load(std::memory_order_relaxed) == Language::English) {
    // Empty counts as unset for glibc and GLib; replacing the value keeps the environment's
    // list in place for threads reading it.
    const UserLanguage& user = userLanguage();
    setenv("LANGUAGE", user.set ? user.value.c_str() : "", 1);
  }
  current().store(language, std::memory_order_relaxed);
  return true;
}

Language languageInUse() {
  return current().load(std::memory_order_relaxed);
}

std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
      out += *(values.begin() + (next - '1'));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mqdz
