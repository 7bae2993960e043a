#pragma once

// Which language the texts are in, for what lays them out: the window's page (its catalogue, its
// lang and dir) and the menu's direction.

#include <string>
#include <string_view>

namespace i18n {

// The language of the catalogue gettext chose ("de", "pt_BR"), or "en" when the texts are English.
std::string language();

// Whether `language` ("ar", "he_IL") is written from right to left.
bool right_to_left(std::string_view language);

// The language named in a catalogue's header ("...Language: de\n..."); empty when it names none.
std::string language_of_header(std::string_view header);

} // namespace i18n
