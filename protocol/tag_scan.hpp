#pragma once
// Finding a message's tag before decoding it: the tag may come after the members it decides about.

#include <string>
#include <string_view>

namespace protocol::decoding {

struct TagScan {
  // Found: `value` holds the tag's string. NotString: the tag's value is not a string; `value` says
  // what it is ("null", "a number", …).
  // Absent: the object has no such key. Unclear: the text is not a well-formed object; the full
  // reading says why.
  enum class Outcome { Found, NotString, Absent, Unclear };
  Outcome outcome = Outcome::Unclear;
  std::string value;
};

// Looks for `key` among the members of the JSON object in `text`, without looking into the
// members' values; stops at the first match.
TagScan find_top_level_text(std::string_view text, std::string_view key);

} // namespace protocol::decoding
