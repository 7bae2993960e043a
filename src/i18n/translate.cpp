#include "i18n/translate.hpp"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <string>

namespace i18n {
namespace {

constexpr const char* k_domain = "velto-tray";

} // namespace

void start_translating(const std::filesystem::path& locale_folder) {
  // LC_MESSAGES alone: a German LC_NUMERIC would write decimal commas into JSON.
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(k_domain, locale_folder.c_str());
  // Whatever the locale's character set, the texts are UTF-8, as everything else the tray shows.
  ::bind_textdomain_codeset(k_domain, "UTF-8");
}

const char* tr(const char* text) {
  return ::dgettext(k_domain, text);
}

const char* trn(const char* singular, const char* plural, std::uint64_t n) {
  return ::dngettext(k_domain, singular, plural, static_cast<unsigned long>(n));
}

const char* trp(const char* context, const char* text) {
  // gettext keys a text with a context as "context\4text", and hands the key back when it has none.
  std::string key = context;
  key += '\4';
  key += text;
  const char* found = ::dgettext(k_domain, key.c_str());
  return found == key.c_str() || std::strcmp(found, key.c_str()) == 0 ? text : found;
}

std::string catalogue_header() {
  // The empty text is the header's key, and comes back as it is where no catalogue was found.
  return ::dgettext(k_domain, "");
}

std::filesystem::path locale_folder_for(const std::filesystem::path& program) {
  std::filesystem::path beside = program.parent_path() / "locale";
  std::error_code error;
  if (std::filesystem::is_directory(beside, error)) {
    return beside;
  }
  return program.parent_path().parent_path() / "share" / "locale";
}

} // namespace i18n
