// roots.json's content: a readable failure, or a list that the registry's writer writes back to
// the same list, paths byte for byte and unknown members in their order.

#include "check.hpp"
#include "registry/registry.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool same(const registry::Registry& left, const registry::Registry& right) {
  if (left.roots.size() != right.roots.size() || left.unknown != right.unknown) {
    return false;
  }
  for (std::size_t index = 0; index < left.roots.size(); ++index) {
    const registry::RootEntry& a = left.roots[index];
    const registry::RootEntry& b = right.roots[index];
    if (a.path != b.path || !(a == b) || a.unknown != b.unknown) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = registry::parse_registry(text);
  if (!parsed) {
    fuzz::check_failure_text(parsed.error());
    return 0;
  }
  const auto written = registry::write_registry(*parsed);
  if (!written) {
    fuzz::broken("an accepted list of roots cannot be written", written.error());
  }
  const auto again = registry::parse_registry(*written);
  if (!again) {
    fuzz::broken("a written list of roots does not read back", again.error());
  }
  fuzz::check(same(*parsed, *again), "a list of roots read back differs", *written);
  return 0;
}
