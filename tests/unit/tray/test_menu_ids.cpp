#include "tray/menu_ids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using protocol::Tab;
using tray::ActionKind;
using tray::MenuAction;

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
