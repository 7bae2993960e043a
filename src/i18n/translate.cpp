#include "i18n/translate.hpp"

#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace i18n {
namespace {

constexpr const char* k_domain = "velto-tray";

// Whether a catalogue is in use: until one is, every text is its English key at no cost, as in the
// probe and for a person who reads English.
std::atomic<bool> g_translating{false};

struct PairHash {
  std::size_t operator()(const std::pair<const void*, const void*>& key) const {
    return std::hash<const void*>()(key.first) * 31U + std::hash<const void*>()(key.second);
  }
};

// gettext reads the environment and takes a lock on each look-up; a text's translation does not
// change once the language is chosen, so each thread remembers it by the text's address (every
// text is a literal or a table's entry, which live as long as the program).
const char* remembered(const char* context, const char* text,
                       const char* (*look_up)(const char*, const char*)) {
  thread_local std::unordered_map<std::pair<const void*, const void*>, const char*, PairHash> known;
  const auto key = std::make_pair(static_cast<const void*>(context), static_cast<const void*>(text));
  if (const auto found = known.find(key); found != known.end()) {
    return found->second;
  }
  const char* translated = look_up(context, text);
  known.emplace(key, translated);
  return translated;
}

const char* look_up_plain(const char*, const char* text) {
  return ::dgettext(k_domain, text);
}

const char* look_up_in_context(const char* context, const char* text) {
  // gettext keys a text with a context as "context\4text", and hands the key back when it has none.
  std::string key = context;
  key += '\4';
  key += text;
  const char* found = ::dgettext(k_domain, key.c_str());
  return found == key.c_str() || std::strcmp(found, key.c_str()) == 0 ? text : found;
}

} // namespace

void start_translating(const std::filesystem::path& locale_folder) {
  // LC_MESSAGES alone: a German LC_NUMERIC would write decimal commas into JSON.
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(k_domain, locale_folder.c_str());
  // Whatever the locale's character set, the texts are UTF-8, as everything else the tray shows.
  ::bind_textdomain_codeset(k_domain, "UTF-8");
  g_translating = !catalogue_header().empty();
}

const char* tr(const char* text) {
  return g_translating.load(std::memory_order_relaxed) ? remembered(nullptr, text, look_up_plain) : text;
}

const char* trn(const char* singular, const char* plural, std::uint64_t n) {
  if (!g_translating.load(std::memory_order_relaxed)) {
    return n == 1 ? singular : plural;
  }
  return ::dngettext(k_domain, singular, plural, static_cast<unsigned long>(n));
}

const char* trp(const char* context, const char* text) {
  return g_translating.load(std::memory_order_relaxed) ? remembered(context, text, look_up_in_context) : text;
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
