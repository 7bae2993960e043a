#include "update/update_report.hpp"

#include "protocol/names.hpp"
#include "status/time_words.hpp"
#include "update/policy.hpp"
#include "update/update_state.hpp"
#include "update/update_view.hpp"

namespace update {

std::vector<std::string> update_report_lines(protocol::Time now) {
  std::vector<std::string> lines;
  protocol::Policy policy = protocol::Policy::Auto;
  if (const auto read = read_policy()) {
    policy = *read;
  } else {
    lines.push_back("updates: " + read.error());
  }
  const std::string head =
      "updates: " + std::string(protocol::wire_name(policy)) + ", tray " + std::string(k_tray_version) + ", ";

  const auto state = read_update_state();
  if (!state) {
    lines.push_back("updates: " + state.error());
    return lines;
  }
  if (!state->has_value()) {
    lines.push_back(head + "never asked");
    return lines;
  }
  const protocol::UpdateStatus& status = **state;
  std::string line = head + "last asked ";
  line += status.checked > 0 ? status::TimeWords(now)(status.checked) : "never";
  if (status.latest) {
    line += ", latest " + *status.latest;
  }
  lines.push_back(std::move(line));
  if (status.available) {
    lines.push_back("  " + *status.available + " is available: " + status.waits.value_or("not installed"));
  }
  if (status.error) {
    lines.push_back("  could not update: " + *status.error);
  }
  return lines;
}

} // namespace update
