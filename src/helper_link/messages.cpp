#include "helper_link/messages.hpp"

#include "util/json_writer.hpp"

#include <utility>

namespace helper_link {

util::Result<std::variant<PageCall, Event>> read_helper_line(std::string_view line) {
  auto parsed = util::parse_json(line);
  if (!parsed) {
    return parsed.failure();
  }
  if (auto is_object = util::expect_object(*parsed, "a call or an event"); !is_object) {
    return is_object.failure();
  }
  const util::JsonObject object(*parsed);
  if (object.has("event")) {
    auto name = object.text("event");
    if (!name) {
      return name.failure();
    }
    return std::variant<PageCall, Event>(Event{*name, std::move(*parsed)});
  }
  auto id = object.u64("call");
  auto command = object.text("command");
  if (const std::string* failed = util::first_failure(id, command)) {
    return util::fail(*failed);
  }
  PageCall call{*id, std::move(*command), util::Json::object()};
  if (auto found = parsed->find("args"); found != parsed->end()) {
    call.arguments = std::move(*found);
  }
  return std::variant<PageCall, Event>(std::move(call));
}

std::string answer_line(std::uint64_t id, util::Result<std::string> answer) {
  // Written by hand around the value, which is the one part that may be large: the helper
  // recognises an answer by this exact start and passes it on without decoding it.
  std::string head = "{\"answer\":" + std::to_string(id);
  if (!answer) {
    util::JsonWriter error;
    error.text(answer.error());
    return head + ",\"error\":" + error.view() + "}\n";
  }
  head += ",\"result\":";
  std::string line = std::move(*answer);
  line.reserve(head.size() + line.size() + 2);
  line.insert(0, head);
  line += "}\n";
  return line;
}

std::string order_line(Order order) {
  switch (order) {
  case Order::Show:
    return "{\"do\":\"show\"}\n";
  case Order::Close:
    return "{\"do\":\"close\"}\n";
  }
  return {};
}

} // namespace helper_link
