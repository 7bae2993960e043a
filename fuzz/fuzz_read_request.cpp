// A request line as a daemon reads it: a readable failure, or a request that writes back to itself.

#include "check.hpp"
#include "protocol/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto request = protocol::read_request(line);
  if (!request) {
    fuzz::check_failure_text(request.error());
    return 0;
  }
  const std::string written = protocol::write_request(*request);
  const auto again = protocol::read_request(written);
  if (!again) {
    fuzz::broken("a written request does not read back", again.error());
  }
  fuzz::check(*again == *request, "a request read back differs", written);
  return 0;
}
