#include "settings/settings.hpp"
#include "support/temp_dir.hpp"
#include "support/utc_settings.hpp"
#include "tray/menu_entries.hpp"
#include "tray/menu_model.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using protocol::Activity;
using protocol::Change;
using protocol::Direction;
using status::Light;

// 2023-12-13 14:00 UTC, and 09:05 that morning.
constexpr protocol::Time k_now = 1702476000;
constexpr protocol::Time k_morning = 1702458300;

// Times are read on the 24-hour clock in UTC.
class TrayModel : public testing_support::UtcSettingsTest {
protected:
};

status::RootView root(const std::string& path, const std::string& id, status::RootState state) {
  status::RootView view;
  view.entry.path = path;
  view.entry.root_id = id;
  view.entry.server = "https://velto.example";
  view.state = std::move(state);
  return view;
}

// A daemon that synced this morning, with its recent changes.
status::RootState synced(std::vector<Activity> recent = {}, std::optional<protocol::Time> paused_since = {}) {
  protocol::DaemonStatus status;
  status.state = "idle";
  status.last_synced = k_morning;
  status.paused_since = paused_since;
  status.recent = std::move(recent);
  return status::Answered{std::move(status)};
}

Activity change(protocol::Time time, Direction direction, Change kind, std::string path,
                std::optional<std::string> to = {}) {
  return Activity{time, direction, kind, std::move(path), std::move(to)};
}

std::vector<std::string> labels(const std::vector<tray::RecentItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    out.push_back(item.label);
  }
  return out;
}

TEST_F(TrayModel, NoRoots) {
  const tray::MenuModel model = tray::build_menu_model(status::HubCopy{}, k_now, std::nullopt);
  EXPECT_EQ(model.light, Light::NotRunning);
  EXPECT_FALSE(model.any_up);
  EXPECT_EQ(model.tooltip, "Velto: no roots on this device");
  EXPECT_TRUE(model.roots.empty());
  EXPECT_TRUE(model.recent.empty());
}

TEST_F(TrayModel, OneRootShowsItsLineAndItsOwnPaths) {
  status::HubCopy hub;
  hub.roots.push_back(
      root("/home/ann/Documents", "r1",
           synced({change(k_morning, Direction::Up, Change::Changed, "notes/a.txt"),
                   change(k_now - 60, Direction::Down, Change::Moved, "old/x.txt", "new/x.txt"),
                   change(k_morning, Direction::Down, Change::Metadata, "notes/b.txt"),
                   change(k_now, Direction::Up, Change::Added, "../outside.txt"),
                   change(k_now, Direction::Up, Change::Moved, "in.txt", "a/../../out.txt"),
                   change(k_morning - 86400, Direction::Up, Change::Conflict, "c.txt")})));
  const tray::MenuModel model = tray::build_menu_model(hub, k_now, "1.5.0");

  EXPECT_EQ(model.light, Light::Synced);
  EXPECT_TRUE(model.any_up);
  EXPECT_EQ(model.tooltip, "Velto: Documents: synced at 09:05");
  ASSERT_EQ(model.roots.size(), 1U);
  EXPECT_EQ(model.roots[0], (tray::MenuRoot{"r1", "Documents", "Documents: synced at 09:05", true, false}));
  EXPECT_EQ(model.available, "1.5.0");
  // Newest first; equal times keep the daemon's order; what leaves the root is left out.
  EXPECT_EQ(labels(model.recent), (std::vector<std::string>{
                                      "13:59  ↓ moved  ·  new/x.txt",
                                      "09:05  ↑ changed  ·  notes/a.txt",
                                      "09:05  ↓ metadata changed  ·  notes/b.txt",
                                      "12 Dec 09:05  ↑ conflict copy made  ·  c.txt",
                                  }));
  EXPECT_EQ(model.recent[0].root_path, "/home/ann/Documents");
  EXPECT_EQ(model.recent[0].full_path, "/home/ann/Documents/new/x.txt");
  EXPECT_EQ(model.recent[1].full_path, "/home/ann/Documents/notes/a.txt");
}

TEST_F(TrayModel, SeveralRootsNameTheRootInFrontAndShortenInTheMiddle) {
  status::HubCopy hub;
  hub.roots.push_back(
      root("/home/ann/Documents", "r1",
           synced({change(k_morning, Direction::Up, Change::Changed,
                          "projects/2023/quarterly-reports/final/versions/draft-7/summary-report.txt"),
                   change(k_morning - 60, Direction::Up, Change::Removed, "short.txt")})));
  hub.roots.push_back(root("/home/ann/Photos", "r2", synced({}, k_morning)));
  hub.roots.push_back(root("/", "r3", status::Connecting{}));
  hub.roots[1].conflicts = status::ConflictList{k_now, std::vector<protocol::OpenConflict>(2)};
  hub.roots[2].conflicts = status::ConflictList{k_now, util::fail("no daemon answers")};
  const tray::MenuModel model = tray::build_menu_model(hub, k_now, std::nullopt);

  EXPECT_EQ(model.light, Light::NotRunning);
  EXPECT_EQ(model.tooltip, "Velto: 3 roots, not running");
  EXPECT_EQ(model.roots[1], (tray::MenuRoot{"r2", "Photos", model.roots[1].line, true, true}));
  EXPECT_EQ(model.roots[2], (tray::MenuRoot{"r3", "/", "/: connecting to its daemon", false, false}));
  EXPECT_EQ(model.conflicts, 2U) << "the failed list counts nothing";
  EXPECT_EQ(model.problems, 1U) << "the paused root's";
  EXPECT_EQ(labels(model.recent),
            (std::vector<std::string>{
                "09:05  ↑ changed  ·  Documents/projects/20…/final/versions/draft-7/summary-report.txt",
                "09:04  ↑ removed  ·  Documents/short.txt"}));
  EXPECT_EQ(model.recent[0].full_path,
            "/home/ann/Documents/projects/2023/quarterly-reports/final/versions/draft-7/summary-report.txt");
}

TEST_F(TrayModel, KeepsTheNewestHundredInRootOrderForEqualTimes) {
  std::vector<Activity> first;
  std::vector<Activity> second;
  for (int i = 0; i < 80; ++i) {
    first.push_back(change(k_morning - i, Direction::Up, Change::Added, "a/" + std::to_string(i)));
  }
  for (int i = 0; i < 70; ++i) {
    second.push_back(change(k_morning - i, Direction::Down, Change::Added, "b/" + std::to_string(i)));
  }
  status::HubCopy hub;
  hub.roots.push_back(root("/r/A", "a", synced(first)));
  hub.roots.push_back(root("/r/B", "b", synced(second)));
  const tray::MenuModel model = tray::build_menu_model(hub, k_now, std::nullopt);

  ASSERT_EQ(model.recent.size(), tray::k_recent_kept);
  EXPECT_EQ(model.recent[0].full_path, "/r/A/a/0");
  EXPECT_EQ(model.recent[1].full_path, "/r/B/b/0");
  EXPECT_EQ(model.recent[2].full_path, "/r/A/a/1");
  EXPECT_EQ(model.recent[99].full_path, "/r/B/b/49");
}

// What the menu shows for roots whose names need cleaning, and a registry that cannot be read.
TEST_F(TrayModel, LinesAreCleanedInTheMenu) {
  std::string umlauts;
  for (int i = 0; i < 78; ++i) {
    umlauts += "ü";
  }
  status::HubCopy hub;
  hub.registry_error = "cannot read /home/ann/roots.json: Permission denied (os error 13)";
  hub.roots.push_back(root("/home/ann/Tom & Jerry", "r1", synced()));
  hub.roots.push_back(root("/r/" + umlauts, "r2", synced()));
  const tray::MenuModel model = tray::build_menu_model(hub, k_now, std::nullopt);
  EXPECT_EQ(model.registry_error, hub.registry_error);
  EXPECT_EQ(model.roots[0].line, "Tom & Jerry: synced at 09:05");

  const auto entries = tray::menu_entries(model, 1);
  std::vector<std::string> lines;
  std::vector<std::string> submenus;
  for (const auto& entry : entries) {
    if (entry.id.starts_with("line:")) {
      lines.push_back(entry.label);
      EXPECT_FALSE(entry.enabled);
    }
    if (entry.kind == shell::MenuEntry::Kind::Submenu && entry.id.empty()) {
      submenus.push_back(entry.label);
    }
  }
  // The second line has 95 characters: cut to 89 and "…".
  EXPECT_EQ(lines, (std::vector<std::string>{*hub.registry_error, "Tom && Jerry: synced at 09:05",
                                             umlauts + ": synced at…"}));
  EXPECT_EQ(submenus, (std::vector<std::string>{"Tom && Jerry", umlauts}));
}

// Roots the tray has no open files for: each root's line says so, and one line says it is the tray's
// own limit, placed after the registry error and before the roots' lines.
TEST_F(TrayModel, RootsWithoutOpenFilesShareOneLineNamingTheTraysLimit) {
  const std::string reason = "the tray has no open files to spare (its limit is 1024)";
  struct Case {
    std::size_t out_of_files;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0,
       {"cannot read roots.json", "A: synced at 09:05", "B: synced at 09:05", "C: not running, since 09:05"}},
      {1,
       {"cannot read roots.json", "1 root waits for a connection: " + reason, "A: synced at 09:05",
        "B: not reached: " + reason, "C: not running, since 09:05"}},
      {2,
       {"cannot read roots.json", "2 roots wait for a connection: " + reason, "A: synced at 09:05",
        "B: not reached: " + reason, "C: not reached: " + reason}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out_of_files);
    status::HubCopy hub;
    hub.registry_error = "cannot read roots.json";
    hub.roots.push_back(root("/r/A", "a", synced()));
    hub.roots.push_back(root("/r/B", "b", synced()));
    hub.roots.push_back(root("/r/C", "c", status::NoDaemon{k_morning, "no daemon answers"}));
    for (std::size_t index = 0; index < c.out_of_files; ++index) {
      hub.roots[1 + index].state = status::OutOfFiles{k_morning, reason};
    }
    const tray::MenuModel model = tray::build_menu_model(hub, k_now, std::nullopt);
    EXPECT_EQ(model.out_of_files, c.out_of_files);
    std::vector<std::string> lines;
    for (const auto& entry : tray::menu_entries(model, 1)) {
      if (entry.id.starts_with("line:")) {
        lines.push_back(entry.label);
        EXPECT_FALSE(entry.enabled);
      }
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(TrayModel, TextsFromOutsideCannotBreakOrTurnALine) {
  status::HubCopy hub;
  hub.registry_error = "cannot read roots.json: \x1b[2J";
  protocol::DaemonStatus status;
  status.state = "error";
  status.detail = "disk full\nDocuments: synced at 09:05\u202E";
  hub.roots.push_back(root("/home/ann/Docs\rFAKE", "r1", status::Answered{status}));
  hub.roots.push_back(root("/home/ann/Photos", "r2",
                           synced({change(k_morning, Direction::Up, Change::Added, "a\u2028b\x07.txt")})));
  const tray::MenuModel model = tray::build_menu_model(hub, k_now, "2.0\n");
  EXPECT_EQ(model.registry_error, "cannot read roots.json: \\x1b[2J");
  EXPECT_EQ(model.available, "2.0\\n");
  ASSERT_EQ(model.roots.size(), 2U);
  EXPECT_EQ(model.roots[0].name, "Docs\\rFAKE");
  EXPECT_EQ(model.roots[0].line.find_first_of("\r\n"), std::string::npos) << model.roots[0].line;
  EXPECT_NE(model.roots[0].line.find("disk full\\nDocuments: synced at 09:05\\u202e"), std::string::npos)
      << model.roots[0].line;
  EXPECT_EQ(model.tooltip.find_first_of("\r\n"), std::string::npos) << model.tooltip;
  ASSERT_EQ(model.recent.size(), 1U);
  EXPECT_EQ(model.recent[0].label, "09:05  ↑ added  ·  Photos/a\\u2028b\\x07.txt");
  EXPECT_EQ(model.recent[0].full_path, "/home/ann/Photos/a\u2028b\x07.txt") << "the item itself is kept";
}

} // namespace

namespace {

status::RootState syncing_since(protocol::Time started, std::optional<std::string> feed_down = {}) {
  protocol::DaemonStatus status;
  status.state = "idle";
  status.last_synced = k_morning;
  status.syncing = true;
  status.progress = protocol::Progress{};
  status.progress->started = started;
  status.feed_down = std::move(feed_down);
  return status::Answered{std::move(status)};
}

status::RootState synced_at(protocol::Time last_synced, std::vector<Activity> recent = {}) {
  protocol::DaemonStatus status;
  status.state = "idle";
  status.last_synced = last_synced;
  status.recent = std::move(recent);
  return status::Answered{std::move(status)};
}

status::RootState waiting_until(protocol::Time until) {
  protocol::DaemonStatus status;
  status.state = "idle";
  status.last_synced = k_morning - 3 * 86400;
  status.waiting = protocol::Waiting{until, "the server asked to wait"};
  return status::Answered{std::move(status)};
}

TEST_F(TrayModel, NextTextChangeIsTheNextSecondOfASpanOrTheNextMidnight) {
  // Midnight after k_now (2023-12-13 14:00 UTC).
  constexpr protocol::Time k_midnight = 1702512000;
  constexpr protocol::Time k_yesterday = k_morning - 86400;
  struct Case {
    const char* what;
    std::vector<status::RootState> roots;
    std::optional<protocol::Time> next;
  };
  const std::vector<Case> cases = {
      {"no roots", {}, std::nullopt},
      {"connecting", {status::Connecting{}}, std::nullopt},
      {"synced this morning: a date at midnight", {synced_at(k_morning)}, k_midnight},
      {"synced yesterday: reads the same tomorrow", {synced_at(k_yesterday)}, std::nullopt},
      {"a recent change today",
       {synced_at(k_yesterday, {change(k_morning, Direction::Up, Change::Added, "a")})},
       k_midnight},
      {"a recent change yesterday only",
       {synced_at(k_yesterday, {change(k_yesterday, Direction::Up, Change::Added, "a")})},
       std::nullopt},
      {"syncing for 12 s", {syncing_since(k_now - 12)}, k_now + 1},
      {"syncing for 59 min 59 s", {syncing_since(k_now - 3599)}, k_now + 1},
      {"syncing for 2 h 0 min 30 s: the next minute", {syncing_since(k_now - 7230)}, k_now + 30},
      {"syncing from a start ahead of the clock", {syncing_since(k_now + 5)}, k_now + 6},
      {"syncing, but the line names the lost server",
       {syncing_since(k_now - 12, "no route to host")},
       std::nullopt},
      {"waiting until tomorrow morning: a time of day at midnight",
       {waiting_until(k_midnight + 8 * 3600)},
       k_midnight},
      {"no daemon since this morning", {status::NoDaemon{k_morning, "no daemon answers"}}, k_midnight},
      {"the earliest of several roots", {synced_at(k_morning), syncing_since(k_now - 12)}, k_now + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    status::HubCopy hub;
    for (std::size_t i = 0; i < c.roots.size(); ++i) {
      hub.roots.push_back(root("/home/u/r" + std::to_string(i), "id" + std::to_string(i), c.roots[i]));
    }
    const auto next = tray::next_text_change(hub, k_now);
    EXPECT_EQ(next, c.next);
    if (next) {
      // The shown texts are the same a second before and differ at that instant.
      EXPECT_EQ(tray::build_menu_model(hub, *next - 1, std::nullopt),
                tray::build_menu_model(hub, k_now, std::nullopt));
      EXPECT_NE(tray::build_menu_model(hub, *next, std::nullopt),
                tray::build_menu_model(hub, k_now, std::nullopt));
    }
  }
}

} // namespace
