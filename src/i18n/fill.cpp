#include "i18n/fill.hpp"

#include <algorithm>

namespace i18n {

std::string fill(std::string_view pattern, std::initializer_list<Value> values) {
  std::string filled;
  filled.reserve(pattern.size());
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if ((c == '{' || c == '}') && at + 1 < pattern.size() && pattern[at + 1] == c) {
      filled += c;
      at += 2;
      continue;
    }
    if (c == '{') {
      const std::size_t close = pattern.find('}', at + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = pattern.substr(at + 1, close - at - 1);
        const auto value =
            std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.first == name; });
        if (value != values.end()) {
          filled += value->second;
          at = close + 1;
          continue;
        }
      }
    }
    filled += c;
    ++at;
  }
  return filled;
}

} // namespace i18n
