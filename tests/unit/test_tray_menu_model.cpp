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
