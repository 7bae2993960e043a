#pragma once
// The one JSON value the window's page draws itself from: every root of one hub copy with its light,
// headline, problems, recent activity and open conflicts, the window's tab request and notice, and
// the settings and update state, and the language its texts are in. Times are written in words;
// absent texts are null.

#include "settings/settings.hpp"
#include "status/hub.hpp"
#include "update/update_view.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace commands {

// What the snapshot shows besides the hub copy, gathered by the caller.
struct SnapshotInputs {
  // Unix seconds; headlines and times in words are written against it.
  protocol::Time now = 0;
  // The language of the texts (i18n::language()): the page shows its own texts in it too.
  std::string language = "en";
  // The clock the recent and conflict times are written on. Headlines and problems take the clock in
  // force from the settings, so pass that one.
  settings::Clock clock = settings::Clock::H24;
  std::optional<std::string> settings_error;
  std::optional<std::filesystem::path> settings_path;
  // The start-at-login file exists.
  bool login = false;
  // The desktop notifications are on.
  bool notify = true;
  update::UpdateView update;
  std::string file_manager;
};

// The snapshot of `copy` as compact JSON text: its members in their fixed order, every text valid
// UTF-8 (invalid sequences written as U+FFFD). Reads only the folder check of failed roots and the
// paths of listed conflicts.
std::string write_snapshot(const status::HubCopy& copy, const SnapshotInputs& inputs);

// The snapshot of the hub now, with the settings, login state and update view read afresh, as
// write_snapshot writes it. No daemon is asked anything.
std::string snapshot(const status::Hub& hub);

} // namespace commands
