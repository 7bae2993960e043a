// A daemon's reply line: whatever it holds, reading it fails with a readable sentence or gives a
// reply that the daemon's writer writes back to the same reply.

#include "check.hpp"
#include "protocol/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto reply = protocol::read_reply(line);
  if (!reply) {
    fuzz::check_failure_text(reply.error());
    fuzz::check_failure_text(protocol::unreadable_reply_text(reply.error()));
    return 0;
  }
  static_cast<void>(protocol::debug_form(*reply));
  const std::string written = protocol::write_reply(*reply);
  const auto again = protocol::read_reply(written);
  if (!again) {
    fuzz::broken("a written reply does not read back", again.error());
  }
  fuzz::check(*again == *reply, "a reply read back differs", written);
  return 0;
}
