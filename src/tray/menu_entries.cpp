#include "tray/menu_entries.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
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

Group settings_group(const MenuModel& model) {
  Group group;
  group.push_back(item(i18n::tr("Settings…"), tab_id(Tab::Settings)));
  if (model.available.has_value()) {
    group.push_back(
        item(i18n::fill(i18n::tr("Velto {version} is available…"), {{"version", *model.available}}),
             tab_id(Tab::Settings)));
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
    recent.push_back(item(model.any_up ? i18n::tr("Nothing synced since the daemon started")
                                       : i18n::tr("No daemon is running to ask"),
                          recent_none_id(), Enabled::No));
  }
  Group group;
  group.push_back(submenu(i18n::tr("Recent activity"), recent_menu_id(), std::move(recent)));
  const std::string problems = std::to_string(model.problems);
  group.push_back(
      item(model.problems == 0
               ? std::string(i18n::tr("Problems"))
               : i18n::fill(i18n::trn("Problems ({n})", "Problems ({n})", model.problems), {{"n", problems}}),
           tab_id(Tab::Problems)));
  const std::string conflicts = std::to_string(model.conflicts);
  group.push_back(item(
      model.conflicts == 0
          ? std::string(i18n::tr("Conflicts"))
          : i18n::fill(i18n::trn("Conflicts ({n})", "Conflicts ({n})", model.conflicts), {{"n", conflicts}}),
      tab_id(Tab::Conflicts)));
  group.push_back(item(i18n::tr("Recently deleted…"), tab_id(Tab::Deleted)));
  return group;
}

std::vector<MenuEntry> root_actions(const MenuRoot& root) {
  const Enabled when_up = root.up ? Enabled::Yes : Enabled::No;
  std::vector<MenuEntry> actions;
  actions.push_back(root.paused_by_you ? item(i18n::tr("Resume"), resume_id(root.root_id), when_up)
                                       : item(i18n::tr("Pause"), pause_id(root.root_id), when_up));
  actions.push_back(item(i18n::tr("Sync now"), sync_id(root.root_id), when_up));
  actions.push_back(item(i18n::tr("Open folder"), folder_id(root.root_id)));
  actions.push_back(item(i18n::tr("Open in browser"), web_id(root.root_id)));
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
  return i18n::fill(i18n::trn("{n} root waits for a connection: {reason}",
                              "{n} roots wait for a connection: {reason}", model.out_of_files),
                    {{"n", std::to_string(model.out_of_files)}, {"reason", model.out_of_files_reason}});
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
  entries.push_back(item(i18n::tr("Quit Velto"), quit_id()));
  return entries;
}

} // namespace tray
