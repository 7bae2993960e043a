#include "tray/menu_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

} // namespace
