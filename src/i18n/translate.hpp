#pragma once

// Every text a person reads goes through these, so that it can be shown in their language. The
// English text is the key: where no catalogue has it (the C locale, an English one, a language
// nobody translated, a program that never called start_translating), the English text is what
// comes back, byte for byte.
//
// The names are the ones the template's extraction looks for: tr(text), trn(singular, plural, n),
// trp(context, text), marked(text).

#include <cstdint>
#include <filesystem>
#include <string>

namespace i18n {

// Translates from now on into the language gettext chooses from LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG, with the catalogues under `locale_folder` (LANG/LC_MESSAGES/velto-tray.mo). Only the
// messages category follows the person's locale: numbers stay as the protocol and files write them.
void start_translating(const std::filesystem::path& locale_folder);

// Marks a text for the template where it cannot be translated yet (in a table made before any
// language is chosen); it is translated where it is shown, with tr.
constexpr const char* marked(const char* text) {
  return text;
}

// The text in the person's language. Each text is a literal or an entry of a table that lives as long
// as the program: its translation is remembered by its address.
const char* tr(const char* text);
// The form of `singular`/`plural` that the language uses for `n`.
const char* trn(const char* singular, const char* plural, std::uint64_t n);
// For one English word that means two things: `context` tells them apart for the translator.
const char* trp(const char* context, const char* text);

// The header of the catalogue in use (its language, plural rule); empty when texts are English.
std::string catalogue_header();

// Where the catalogues are for a program at `program`: beside it in the build (locale/), or under
// the installed share/locale.
std::filesystem::path locale_folder_for(const std::filesystem::path& program);

} // namespace i18n
