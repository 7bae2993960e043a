#pragma once
// Fitting texts into menu labels. Lengths count Unicode scalar values; a byte that does not start a
// well-formed UTF-8 sequence counts as one, so a broken text is cut without being read past its end.

#include <cstddef>
#include <string>
#include <string_view>

namespace tray {

// How many characters a label shows at most before cleaning cuts it, and where a path is shortened.
inline constexpr std::size_t k_label_cut_from = 91;
inline constexpr std::size_t k_label_kept = 89;
inline constexpr std::size_t k_shown_path_length = 64;

// The number of characters in `text`.
std::size_t character_count(std::string_view text);

// `text` when it has at most n characters; else its first n - floor(2n/3) - 1 characters, "…" and
// its last floor(2n/3) characters, so n in all.
std::string shorten_middle(std::string_view text, std::size_t n);

// A label as the menu shows it: 91 characters or more become the first 89 and "…"; then every "&"
// is doubled, since the menu takes a single one as a keyboard mnemonic marker.
std::string clean_label(std::string_view label);

} // namespace tray
