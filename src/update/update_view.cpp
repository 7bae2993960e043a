#include "update/update_view.hpp"

#include "protocol/names.hpp"
#include "status/time_words.hpp"
#include "update/policy.hpp"
#include "update/update_state.hpp"

#include <algorithm>

namespace update {
namespace {

util::Json json_or_null(const std::optional<std::string>& value) {
  return value ? util::Json(*value) : util::Json(nullptr);
}

} // namespace

util::Json UpdateView::to_json() const {
  util::Json object = util::Json::object();
  object["policy"] = policy ? util::Json(std::string(protocol::wire_name(*policy))) : util::Json(nullptr);
  object["tray_version"] = tray_version;
  object["checked_when"] = json_or_null(checked_when);
  object["latest"] = json_or_null(latest);
  object["available"] = json_or_null(available);
  object["waits"] = json_or_null(waits);
  object["installed"] = json_or_null(installed);
  object["installed_when"] = json_or_null(installed_when);
  object["error"] = json_or_null(error);
  object["error_when"] = json_or_null(error_when);
  object["rejected"] = rejected;
  object["problem"] = json_or_null(problem);
  object["can_ask"] = can_ask;
  return object;
}

UpdateView update_view(const std::vector<status::RootState>& roots, protocol::Time now) {
  UpdateView view;
  view.can_ask = std::any_of(roots.begin(), roots.end(), [](const status::RootState& state) {
    return status::answered_status(state) != nullptr;
  });

  const auto policy = read_policy();
  if (policy) {
    view.policy = *policy;
  } else {
    view.problem = policy.error();
  }

  const auto state = read_update_state();
  if (!state) {
    if (!view.problem) {
      view.problem = state.error();
    }
    return view;
  }
  if (!state->has_value()) {
    return view;
  }
  const protocol::UpdateStatus& status = **state;
  const status::TimeWords words(now);
  if (status.checked > 0) {
    view.checked_when = words(status.checked);
  }
  view.latest = status.latest;
  view.available = status.available;
  view.waits = status.waits;
  view.installed = status.installed;
  if (status.installed_at > 0) {
    view.installed_when = words(status.installed_at);
  }
  view.error = status.error;
  if (status.error && status.error_since > 0) {
    view.error_when = words(status.error_since);
  }
  view.rejected = status.rejected;
  return view;
}

UpdateView update_view(const std::vector<status::RootState>& roots) {
  return update_view(roots, status::unix_now());
}

} // namespace update
