#include "tray/label_text.hpp"
#include "tray/menu_entries.hpp"
#include "tray/menu_ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using protocol::Tab;
using tray::ActionKind;
using tray::MenuAction;

std::string repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += part;
  }
  return out;
}

// One line per entry: "label  id", "  off" when disabled, "---" for a separator, a submenu's
// entries indented below it.
void describe(const std::vector<shell::MenuEntry>& entries, const std::string& indent,
              std::vector<std::string>& out) {
  for (const auto& entry : entries) {
    if (entry.kind == shell::MenuEntry::Kind::Separator) {
      out.push_back(indent + "---");
      continue;
    }
    out.push_back(indent + entry.label + "  " + entry.id + (entry.enabled ? "" : "  off"));
    if (entry.kind == shell::MenuEntry::Kind::Submenu) {
      describe(entry.children, indent + "  ", out);
    }
  }
}

std::vector<std::string> describe(const std::vector<shell::MenuEntry>& entries) {
  std::vector<std::string> out;
  describe(entries, "", out);
  return out;
}

TEST(TrayMenu, EntriesForNoRoots) {
  tray::MenuModel model;
  model.tooltip = "Velto: no roots on this device";
  EXPECT_EQ(describe(tray::menu_entries(model, 1)), (std::vector<std::string>{
                                                        "Settings…  settings",
                                                        "---",
                                                        "Recent activity  recent",
                                                        "  No daemon is running to ask  recent:none  off",
                                                        "Problems  problems",
                                                        "Conflicts  conflicts",
                                                        "Recently deleted…  deleted",
                                                        "---",
                                                        "Quit Velto  quit",
                                                    }));
}

TEST(TrayMenu, EntriesForOnePausedRoot) {
  tray::MenuModel model;
  model.any_up = true;
  model.roots = {{"r1", "Docs", "Docs: paused", true, true}};
  model.problems = 3;
  model.conflicts = 1;
  model.available = "1.5.0";
  EXPECT_EQ(describe(tray::menu_entries(model, 1)),
            (std::vector<std::string>{
                "Settings…  settings",
                "Velto 1.5.0 is available…  settings",
                "---",
                "Recent activity  recent",
                "  Nothing synced since the daemon started  recent:none  off",
                "Problems (3)  problems",
                "Conflicts (1)  conflicts",
                "Recently deleted…  deleted",
                "---",
                "Resume  resume:r1",
                "Sync now  sync:r1",
                "Open folder  folder:r1",
                "Open in browser  web:r1",
                "---",
                "Docs: paused  line:r1  off",
                "---",
                "Quit Velto  quit",
            }));
}

TEST(TrayMenu, EntriesForSeveralRootsWithRecentItemsAndARegistryError) {
  tray::MenuModel model;
  model.any_up = true;
  model.registry_error = "registry: broken";
  model.roots = {{"r1", "Docs", "Docs: synced at 09:05", true, false},
                 {"r2", "R&D", "R&D: not running, since 08:00", false, false}};
  model.recent = {{"09:05  ↑ changed  ·  Docs/a & b.txt", "/d", "/d/a & b.txt"},
                  {"09:04  ↓ added  ·  Docs/c.txt", "/d", "/d/c.txt"}};
  EXPECT_EQ(describe(tray::menu_entries(model, 7)), (std::vector<std::string>{
                                                        "Settings…  settings",
                                                        "---",
                                                        "Recent activity  recent",
                                                        "  09:05  ↑ changed  ·  Docs/a && b.txt  recent:7:0",
                                                        "  09:04  ↓ added  ·  Docs/c.txt  recent:7:1",
                                                        "Problems  problems",
                                                        "Conflicts  conflicts",
                                                        "Recently deleted…  deleted",
                                                        "---",
                                                        "Docs  ",
                                                        "  Pause  pause:r1",
                                                        "  Sync now  sync:r1",
                                                        "  Open folder  folder:r1",
                                                        "  Open in browser  web:r1",
                                                        "R&&D  ",
                                                        "  Pause  pause:r2  off",
                                                        "  Sync now  sync:r2  off",
                                                        "  Open folder  folder:r2",
                                                        "  Open in browser  web:r2",
                                                        "---",
                                                        "registry: broken  line:registry  off",
                                                        "Docs: synced at 09:05  line:r1  off",
                                                        "R&&D: not running, since 08:00  line:r2  off",
                                                        "---",
                                                        "Quit Velto  quit",
                                                    }));
}

TEST(TrayMenu, LabelText) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  const std::string sixty_five = repeat("x", 20) + "MIDDLE" + repeat("y", 39);
  const Case cases[] = {
      {"64 characters stay", tray::shorten_middle(repeat("é", 64), 64), repeat("é", 64)},
      {"65 characters lose the middle", tray::shorten_middle(sixty_five, 64),
       repeat("x", 20) + "M…DLE" + repeat("y", 39)},
      {"counted in characters, not bytes", tray::shorten_middle(repeat("é", 65), 64),
       repeat("é", 21) + "…" + repeat("é", 42)},
      {"broken bytes count one each", tray::shorten_middle(repeat("\xff", 70), 64),
       repeat("\xff", 21) + "…" + repeat("\xff", 42)},
      {"90 characters stay", tray::clean_label(repeat("é", 90)), repeat("é", 90)},
      {"91 characters are cut", tray::clean_label(repeat("é", 91)), repeat("é", 89) + "…"},
      {"ampersands doubled", tray::clean_label("Tom & Jerry &"), "Tom && Jerry &&"},
      {"cut before doubling", tray::clean_label(repeat("&", 95)), repeat("&", 178) + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.name;
  }
}

TEST(TrayMenu, ActionIds) {
  struct Case {
    const char* id;
    MenuAction action;
  };
  const auto tab = [](Tab which) { return MenuAction{ActionKind::OpenTab, which, "", 0, 0}; };
  const auto on_root = [](ActionKind kind, const char* root_id) {
    return MenuAction{kind, Tab::Status, root_id, 0, 0};
  };
  const auto recent = [](std::uint64_t sequence, std::size_t index) {
    return MenuAction{ActionKind::Recent, Tab::Status, "", sequence, index};
  };
  const MenuAction nothing;
  const Case cases[] = {
      {"settings", tab(Tab::Settings)},
      {"problems", tab(Tab::Problems)},
      {"conflicts", tab(Tab::Conflicts)},
      {"deleted", tab(Tab::Deleted)},
      {"status", nothing},
      {"quit", MenuAction{ActionKind::Quit, Tab::Status, "", 0, 0}},
      {"pause:r1", on_root(ActionKind::Pause, "r1")},
      {"resume:r1", on_root(ActionKind::Resume, "r1")},
      {"sync:r1", on_root(ActionKind::Sync, "r1")},
      {"folder:a:b", on_root(ActionKind::Folder, "a:b")},
      {"web:r1", on_root(ActionKind::Web, "r1")},
      {"recent:3:0", recent(3, 0)},
      {"recent:007:12", recent(7, 12)},
      {"recent:18446744073709551615:2", recent(18446744073709551615U, 2)},
      {"recent:18446744073709551616:0", nothing},
      {"recent:1:18446744073709551616", nothing},
      {"recent:-1:0", nothing},
      {"recent:+1:0", nothing},
      {"recent: 1:0", nothing},
      {"recent:0x1:0", nothing},
      {"recent:1:", nothing},
      {"recent::1", nothing},
      {"recent:1", nothing},
      {"recent:1:2:3", nothing},
      {"recent:none", nothing},
      {"recent", nothing},
      {"line:r1", nothing},
      {"line:registry", nothing},
      {"", nothing},
      {"Settings", nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tray::parse_menu_action(c.id), c.action) << c.id;
  }
}

// Every kind of id the entries are given reads back as what it was made for: the ids are made and read
// in one file, and this holds the two together.
TEST(TrayMenu, EveryIdMadeReadsBackAsItsAction) {
  struct Case {
    std::string id;
    MenuAction action;
  };
  const auto tab = [](Tab which) { return MenuAction{ActionKind::OpenTab, which, "", 0, 0}; };
  const auto on_root = [](ActionKind kind, const std::string& root_id) {
    return MenuAction{kind, Tab::Status, root_id, 0, 0};
  };
  const std::string odd_root = "root:with:colons and spaces/é";
  const MenuAction nothing;
  const Case cases[] = {
      {tray::tab_id(Tab::Settings), tab(Tab::Settings)},
      {tray::tab_id(Tab::Problems), tab(Tab::Problems)},
      {tray::tab_id(Tab::Conflicts), tab(Tab::Conflicts)},
      {tray::tab_id(Tab::Deleted), tab(Tab::Deleted)},
      {tray::quit_id(), MenuAction{ActionKind::Quit, Tab::Status, "", 0, 0}},
      {tray::pause_id("r1"), on_root(ActionKind::Pause, "r1")},
      {tray::resume_id("r1"), on_root(ActionKind::Resume, "r1")},
      {tray::sync_id("r1"), on_root(ActionKind::Sync, "r1")},
      {tray::folder_id("r1"), on_root(ActionKind::Folder, "r1")},
      {tray::web_id("r1"), on_root(ActionKind::Web, "r1")},
      {tray::pause_id(odd_root), on_root(ActionKind::Pause, odd_root)},
      {tray::web_id(""), on_root(ActionKind::Web, "")},
      {tray::recent_id(0, 0), MenuAction{ActionKind::Recent, Tab::Status, "", 0, 0}},
      {tray::recent_id(18446744073709551615U, 7),
       MenuAction{ActionKind::Recent, Tab::Status, "", 18446744073709551615U, 7}},
      {tray::recent_menu_id(), nothing},
      {tray::recent_none_id(), nothing},
      {tray::registry_line_id(), nothing},
      {tray::files_line_id(), nothing},
      {tray::root_line_id("r1"), nothing},
      {tray::root_line_id("pause"), nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tray::parse_menu_action(c.id), c.action) << c.id;
  }
}

} // namespace
