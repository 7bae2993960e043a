#pragma once
// What the window's Settings tab shows about updates, read from both update files afresh.

#include "protocol/messages.hpp"
#include "status/root_state.hpp"
#include "util/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The tray's own version, which the updater and the probe report.
inline constexpr std::string_view k_tray_version = VELTO_VERSION;

// Every value taken from update-state.json is none (the list empty) when that file is missing or
// unreadable; times are in words.
struct UpdateView {
  std::optional<protocol::Policy> policy; // none when the policy file could not be read
  std::string tray_version{k_tray_version};
  std::optional<std::string> checked_when;
  std::optional<std::string> latest;
  std::optional<std::string> available;
  std::optional<std::string> waits;
  std::optional<std::string> installed;
  std::optional<std::string> installed_when;
  std::optional<std::string> error;
  std::optional<std::string> error_when; // only with an error whose start is known
  std::vector<std::string> rejected;
  // Why the policy could not be read, else why the state could not be read, else none.
  std::optional<std::string> problem;
  bool can_ask = false; // some root's daemon has answered
  bool operator==(const UpdateView&) const = default;

  // The keys policy, tray_version, checked_when, latest, available, waits, installed,
  // installed_when, error, error_when, rejected, problem, can_ask in that order; none as null.
  util::Json to_json() const;
};

// Reads the policy and the updater's state now and words their times against `now`.
UpdateView update_view(const std::vector<status::RootState>& roots, protocol::Time now);

// The same against the current time.
UpdateView update_view(const std::vector<status::RootState>& roots);

} // namespace update
