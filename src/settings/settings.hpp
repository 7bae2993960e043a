#pragma once
// The tray's own preferences (tray.json in the per-user directory): the clock times are written on,
// and whether the desktop's notifications are used. One process-wide copy, under its own mutex:
// loaded once at start, changed only by set_clock and set_notify.

#include "util/json.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// "24h" (hours 00–23, the default) or "12h" (hours 1–12 with AM or PM).
enum class Clock { H24, H12 };

// The clock's name as the file and the window write it: "24h" or "12h".
std::string_view clock_name(Clock clock);

// The clock a name stands for; none for anything but the two names.
std::optional<Clock> parse_clock_name(std::string_view name);

struct Settings {
  Clock clock = Clock::H24;
  // Whether the tray shows desktop notifications (roots needing attention, new conflicts, …).
  bool notify = true;
  // Members of tray.json this version does not know, carried along when the file is rewritten.
  util::Json other = util::Json::object();
};

// tray.json's content: a JSON object whose "clock", when present, is one of the two names and whose
// "notify", when present, is true or false. Fails with the reader's text; a repeated member fails
// as "duplicate field `clock`".
util::Result<Settings> parse_settings(std::string_view text);

// The file's bytes: "clock" first, "notify" next, then the other members in ascending byte order of their
// names, two-space pretty JSON, no newline after the closing brace.
util::Result<std::string> write_settings(const Settings& settings);

// tray.json in the per-user directory, worked out anew on every call; none without that directory.
std::optional<std::filesystem::path> settings_path();

// Reads tray.json into the process's settings. A missing file means the defaults; a file that cannot
// be read or used gives the defaults and a load error "cannot read {path}: {cause}". Never writes.
void load_settings();

// The clock in force now.
Clock current_clock();

// Whether notifications are on now.
bool current_notify();

// A copy of the settings in force now.
Settings current_settings();

// Why the file could not be used at the last load; none after a good load or a successful set_clock or
// set_notify.
std::optional<std::string> settings_error();

// Rewrites tray.json with the clock and the kept members, then makes them the settings in force.
// Failures ("no home directory to keep the settings in", "cannot make {folder}: …",
// "cannot write {path}: …") leave the file and the settings as they were.
util::Result<void> set_clock(Clock clock);

// The same for the notifications' switch: rewrites tray.json with it and the kept members.
util::Result<void> set_notify(bool on);

} // namespace settings
