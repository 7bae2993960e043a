#pragma once
// The one JSON value the window's page draws itself from: every root of one hub copy with its light,
// headline, problems, recent activity and open conflicts, the window's tab request and notice, and
// the settings and update state. Times are written in words; absent texts are null.

#include "settings/settings.hpp"
#include "status/hub.hpp"
#include "update/update_view.hpp"
#include "util/json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace window {

// What the snapshot shows besides the hub copy, gathered by the caller.
struct SnapshotInputs {
  // Unix seconds; headlines and times in words are written against it.
  protocol::Time now = 0;
  // The clock the recent and conflict times are written on. Headlines and problems take the clock in
  // force from the settings, so pass that one.
  settings::Clock clock = settings::Clock::H24;
  std::optional<std::string> settings_error;
  std::optional<std::filesystem::path> settings_path;
  // The start-at-login file exists.
  bool login = false;
  update::UpdateView update;
  std::string file_manager;
};

// The snapshot of `copy`: its members in their fixed order, every text valid UTF-8 (so writing it
// cannot fail). Reads only the folder check of failed roots and the paths of listed conflicts.
util::Json build_snapshot(const status::HubCopy& copy, const SnapshotInputs& inputs);

// The snapshot of the hub now, with the settings, login state and update view read afresh. No
// daemon is asked anything.
util::Json snapshot(const status::Hub& hub);

// Replaces each invalid UTF-8 sequence in every text of `value` (members' values, at any depth) with
// U+FFFD, so that writing it cannot fail; valid texts are left as they are.
void make_texts_valid(util::Json& value);

} // namespace window
