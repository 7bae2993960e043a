#include "i18n/language.hpp"

#include "i18n/translate.hpp"

#include <algorithm>
#include <array>

namespace i18n {

std::string language() {
  const std::string chosen = language_of_header(catalogue_header());
  return chosen.empty() ? "en" : chosen;
}

bool right_to_left(std::string_view language) {
  static constexpr std::array<std::string_view, 8> k_right_to_left = {"ar", "dv", "fa", "he",
                                                                      "ps", "sd", "ug", "ur"};
  const std::string_view base = language.substr(0, language.find_first_of("_-@."));
  return std::find(k_right_to_left.begin(), k_right_to_left.end(), base) != k_right_to_left.end();
}

std::string language_of_header(std::string_view header) {
  constexpr std::string_view k_field = "Language:";
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find('\n', at);
    if (end == std::string_view::npos) {
      end = header.size();
    }
    std::string_view line = header.substr(at, end - at);
    if (line.starts_with(k_field)) {
      line.remove_prefix(k_field.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
      }
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.remove_suffix(1);
      }
      return std::string(line);
    }
    at = end + 1;
  }
  return {};
}

} // namespace i18n
