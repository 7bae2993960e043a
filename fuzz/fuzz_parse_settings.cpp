// tray.json's content: a readable failure, or settings that the writer writes back to the same
// clock and the same other members (which it puts in byte order of their names).

#include "check.hpp"
#include "settings/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The other members as a set: the writer sorts them, and only their order may change.
bool same_members(const util::Json& left, const util::Json& right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (const auto& [name, value] : left.items()) {
    const auto found = right.find(name);
    if (found == right.end() || *found != value) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = settings::parse_settings(text);
  if (!parsed) {
    fuzz::check_failure_text(parsed.error());
    return 0;
  }
  const auto written = settings::write_settings(*parsed);
  if (!written) {
    fuzz::broken("accepted settings cannot be written", written.error());
  }
  const auto again = settings::parse_settings(*written);
  if (!again) {
    fuzz::broken("written settings do not read back", again.error());
  }
  fuzz::check(again->clock == parsed->clock && same_members(parsed->other, again->other),
              "settings read back differ", *written);
  return 0;
}
