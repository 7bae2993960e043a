// The updater's state (update-state.json, also a status reply's "update"): a readable failure, or
// a record that a daemon's status reply carries back unchanged.

#include "check.hpp"
#include "protocol/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const auto status = protocol::read_update_status(json);
  if (!status) {
    fuzz::check_failure_text(status.error());
    return 0;
  }
  // The record has no writer of its own; the status reply is where it is written.
  protocol::reply::Status carrier;
  carrier.status.update = *status;
  const std::string written = protocol::write_reply(carrier);
  const auto again = protocol::read_reply(written);
  if (!again) {
    fuzz::broken("a written update state does not read back", again.error());
  }
  const auto* read_back = std::get_if<protocol::reply::Status>(&*again);
  fuzz::check(read_back != nullptr && read_back->status.update == *status,
              "an update state read back differs", written);
  return 0;
}
