#pragma once

// Placeholders in a text: "{name}" stands for a value, so that a translation may put the values in
// the order its language needs. "{{" and "}}" stand for the braces themselves.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace i18n {

using Value = std::pair<std::string_view, std::string_view>;

// `pattern` with each "{name}" replaced by its value. A name without a value stays as it is written,
// so that a mistake in a translation shows rather than hides a text.
std::string fill(std::string_view pattern, std::initializer_list<Value> values);

} // namespace i18n
