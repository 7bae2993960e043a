#include "tray/menu_entries.hpp"

#include "tray/label_text.hpp"
#include "tray/menu_ids.hpp"

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace tray {
namespace {

using protocol::Tab;
using shell::MenuEntry;
using Group = std::vector<MenuEntry>;

enum class Enabled { No, Yes };

MenuEntry item(std::string_view label, std::string id, Enabled enabled = Enabled::Yes) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Item;
  entry.label = clean_label(label);
  entry.id = std::move(id);
  entry.enabled = enabled == Enabled::Yes;
  return entry;
}

MenuEntry submenu(std::string_view label, std::string id, std::vector<MenuEntry> children) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Submenu;
  entry.label = clean_label(label);
  entry.id = std::move(id);
  entry.children = std::move(children);
  return entry;
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Separator;
  return entry;
}

std::string counted(std::string_view word, std::size_t count) {
  std::string label(word);
  if (count > 0) {
    label += " (" + std::to_string(count) + ")";
  }
  return label;
}

Group settings_group(const MenuModel& model) {
  Group group;
  group.push_back(item("Settings…", tab_id(Tab::Settings)));
  if (model.available.has_value()) {
    group.push_back(item("Velto " + *model.available + " is available…", tab_id(Tab::Settings)));
  }
  return group;
}

Group window_group(const MenuModel& model, std::uint64_t sequence) {
  std::vector<MenuEntry> recent;
  recent.reserve(model.recent.size());
  for (std::size_t index = 0; index < model.recent.size(); ++index) {
    recent.push_back(item(model.recent[index].label, recent_id(sequence, index)));
  }
  if (recent.empty()) {
    recent.push_back(
        item(model.any_up ? "Nothing synced since the daemon started" : "No daemon is running to ask",
             recent_none_id(), Enabled::No));
  }
  Group group;
  group.push_back(submenu("Recent activity", recent_menu_id(), std::move(recent)));
  group.push_back(item(counted("Problems", model.problems), tab_id(Tab::Problems)));
  group.push_back(item(counted("Conflicts", model.conflicts), tab_id(Tab::Conflicts)));
  group.push_back(item("Recently deleted…", tab_id(Tab::Deleted)));
  return group;
}

std::vector<MenuEntry> root_actions(const MenuRoot& root) {
  const Enabled when_up = root.up ? Enabled::Yes : Enabled::No;
  std::vector<MenuEntry> actions;
  actions.push_back(root.paused_by_you ? item("Resume", resume_id(root.root_id), when_up)
                                       : item("Pause", pause_id(root.root_id), when_up));
  actions.push_back(item("Sync now", sync_id(root.root_id), when_up));
  actions.push_back(item("Open folder", folder_id(root.root_id)));
  actions.push_back(item("Open in browser", web_id(root.root_id)));
  return actions;
}

Group roots_group(const MenuModel& model) {
  if (model.roots.size() == 1) {
    return root_actions(model.roots.front());
  }
  Group group;
  for (const MenuRoot& root : model.roots) {
    group.push_back(submenu(root.name, "", root_actions(root)));
  }
  return group;
}

// One line for every root the tray's open-file limit keeps from its daemon: each root's own line
// says so too, but only this one says it is the tray's doing, not the daemons'.
std::string out_of_files_line(const MenuModel& model) {
  const bool one = model.out_of_files == 1;
  return std::to_string(model.out_of_files) + (one ? " root waits" : " roots wait") +
         " for a connection: " + model.out_of_files_reason;
}

Group lines_group(const MenuModel& model) {
  Group group;
  if (model.registry_error.has_value()) {
    group.push_back(item(*model.registry_error, registry_line_id(), Enabled::No));
  }
  if (model.out_of_files > 0) {
    group.push_back(item(out_of_files_line(model), files_line_id(), Enabled::No));
  }
  for (const MenuRoot& root : model.roots) {
    group.push_back(item(root.line, root_line_id(root.root_id), Enabled::No));
  }
  return group;
}

} // namespace

std::vector<MenuEntry> menu_entries(const MenuModel& model, std::uint64_t sequence) {
  std::vector<MenuEntry> entries;
  std::array<Group, 4> groups = {settings_group(model), window_group(model, sequence), roots_group(model),
                                 lines_group(model)};
  for (Group& group : groups) {
    if (group.empty()) {
      continue;
    }
    if (!entries.empty()) {
      entries.push_back(separator());
    }
    std::move(group.begin(), group.end(), std::back_inserter(entries));
  }
  entries.push_back(separator());
  entries.push_back(item("Quit Velto", quit_id()));
  return entries;
}

} // namespace tray
