#pragma once
// What passes over the socket pair between the tray and the window's helper, one JSON object a line.
//   helper -> tray: {"call": ID, "command": NAME, "args": {...}}     a call from the page
//                   {"event": NAME, ...}                             shown, loaded, closed, log, ended
//   tray -> helper: {"answer": ID, "result": VALUE}                  the command succeeded
//                   {"answer": ID, "error": TEXT}                    the command failed
//                   {"do": "show"} / {"do": "close"}                 orders for the window

#include "util/json.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace helper_link {

// The longest line the tray takes from the helper: calls carry a command's arguments only.
inline constexpr std::size_t k_helper_line_limit = 1024 * 1024;

// A page's call of a host command.
struct PageCall {
  std::uint64_t id = 0;
  std::string command;
  util::Json arguments; // whatever the page passed; the dispatcher judges it
};

// Something the helper reports about its window, with the line's other members.
struct Event {
  std::string name;
  util::Json members;
};

// Reads one line from the helper. Fails with why it is not a call or an event.
util::Result<std::variant<PageCall, Event>> read_helper_line(std::string_view line);

// The answer line (with its newline) for call `id`: a result is the command's compact JSON text,
// put in as it is (it may be large, so it is taken over and not copied when it has room); a failure
// text that is not valid UTF-8 is written with replacement characters.
std::string answer_line(std::uint64_t id, util::Result<std::string> answer);

// Orders for the helper.
enum class Order { Show, Close };
std::string order_line(Order order);

} // namespace helper_link
