#include "settings/settings.hpp"

#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/local.hpp"
#include "util/os_error.hpp"
#include "util/private_folder.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

namespace settings {
namespace {

struct SettingsState {
  std::mutex mutex;
  Settings settings;
  std::optional<std::string> error;
};

SettingsState& state() {
  static SettingsState instance;
  return instance;
}

struct Loaded {
  Settings settings;
  std::optional<std::string> error;
};

Loaded read_settings_file() {
  const auto path = settings_path();
  if (!path) {
    return {};
  }
  const std::string shown = util::path_text(*path);
  auto bytes = files::read_file(*path);
  if (!bytes) {
    std::error_code ignored;
    if (!std::filesystem::exists(*path, ignored) && !ignored) {
      return {};
    }
    return {Settings{}, i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                   {{"path", shown}, {"reason", bytes.error()}})};
  }
  auto parsed = parse_settings(*bytes);
  if (!parsed) {
    return {Settings{}, i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                   {{"path", shown}, {"reason", parsed.error()}})};
  }
  return {std::move(*parsed), std::nullopt};
}

} // namespace

std::string_view clock_name(Clock clock) {
  return clock == Clock::H12 ? "12h" : "24h";
}

std::optional<Clock> parse_clock_name(std::string_view name) {
  if (name == "24h") {
    return Clock::H24;
  }
  if (name == "12h") {
    return Clock::H12;
  }
  return std::nullopt;
}

util::Result<Settings> parse_settings(std::string_view text) {
  auto document = util::parse_json(text);
  if (!document) {
    return document.failure();
  }
  if (auto is_object = util::expect_object(*document, "the tray's settings"); !is_object) {
    return is_object.failure();
  }
  const util::JsonObject object(*document);
  Settings settings;
  if (object.has("clock")) {
    auto name = object.text("clock");
    if (!name) {
      return name.failure();
    }
    const auto clock = parse_clock_name(*name);
    if (!clock) {
      return util::fail("invalid value for field `clock`: expected \"24h\" or \"12h\"");
    }
    settings.clock = *clock;
  }
  if (object.has("notify")) {
    auto on = object.boolean("notify");
    if (!on) {
      return on.failure();
    }
    settings.notify = *on;
  }
  settings.other = object.unknown_members({"clock", "notify"});
  return settings;
}

util::Result<std::string> write_settings(const Settings& settings) {
  std::vector<const std::string*> names;
  for (const auto& [name, value] : settings.other.items()) {
    if (name != "clock" && name != "notify") {
      names.push_back(&name);
    }
  }
  // std::string compares as unsigned bytes, which is the order the file promises.
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  util::Json document = util::Json::object();
  document["clock"] = std::string(clock_name(settings.clock));
  document["notify"] = settings.notify;
  for (const std::string* name : names) {
    document[*name] = settings.other.at(*name);
  }
  return util::write_pretty_json(document);
}

std::optional<std::filesystem::path> settings_path() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return std::nullopt;
  }
  return *dir / "tray.json";
}

void load_settings() {
  Loaded loaded = read_settings_file();
  SettingsState& shared = state();
  const std::lock_guard lock(shared.mutex);
  shared.settings = std::move(loaded.settings);
  shared.error = std::move(loaded.error);
}

Clock current_clock() {
  SettingsState& shared = state();
  const std::lock_guard lock(shared.mutex);
  return shared.settings.clock;
}

Settings current_settings() {
  SettingsState& shared = state();
  const std::lock_guard lock(shared.mutex);
  return shared.settings;
}

std::optional<std::string> settings_error() {
  SettingsState& shared = state();
  const std::lock_guard lock(shared.mutex);
  return shared.error;
}

bool current_notify() {
  SettingsState& shared = state();
  const std::lock_guard lock(shared.mutex);
  return shared.settings.notify;
}

namespace {

// Writes `change` applied to the settings in force, then makes the result the settings in force.
template <typename Change> util::Result<void> rewrite(Change change) {
  SettingsState& shared = state();
  // Held while the file is written, so a time worded meanwhile waits for the new choice.
  const std::lock_guard lock(shared.mutex);
  Settings next = shared.settings;
  change(next);
  const auto path = settings_path();
  if (!path) {
    return util::fail(i18n::tr("no home directory to keep the settings in"));
  }
  const std::filesystem::path folder = path->parent_path();
  const std::error_code made = util::make_private_folder(folder);
  if (made) {
    return util::fail(
        i18n::fill(i18n::tr("cannot make {folder}: {reason}"),
                   {{"folder", util::path_text(folder)}, {"reason", util::os_error_text(made.value())}}));
  }
  auto bytes = write_settings(next);
  if (!bytes) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", path->string()}, {"reason", bytes.error()}}));
  }
  if (auto written = files::write_atomic(*path, *bytes); !written) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", path->string()}, {"reason", written.error()}}));
  }
  shared.settings = std::move(next);
  shared.error.reset();
  return {};
}

} // namespace

util::Result<void> set_clock(Clock clock) {
  return rewrite([clock](Settings& next) { next.clock = clock; });
}

util::Result<void> set_notify(bool on) {
  return rewrite([on](Settings& next) { next.notify = on; });
}

} // namespace settings
