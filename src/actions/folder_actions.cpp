#include "actions/folder_actions.hpp"

#include "actions/paths.hpp"
#include "actions/root_lookup.hpp"
#include "actions/run_tool.hpp"
#include "settings/utf8_lossy.hpp"

#include <string>
#include <system_error>
#include <vector>

namespace actions {
namespace {

// The path's parts without the empty one a trailing slash leaves.
std::vector<std::filesystem::path> parts_of(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

// True when `folder` is `root` or lies inside it, compared part by part.
bool is_within(const std::filesystem::path& folder, const std::filesystem::path& root) {
  const auto folder_parts = parts_of(folder);
  const auto root_parts = parts_of(root);
  if (folder_parts.size() < root_parts.size()) {
    return false;
  }
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (folder_parts[i] != root_parts[i]) {
      return false;
    }
  }
  return true;
}

// Runs the calls in order until one succeeds; the last failure when none does.
util::Result<void> run_first_that_works(const std::vector<platform::ToolCall>& calls) {
  util::Result<void> outcome;
  for (const auto& call : calls) {
    outcome = run_tool(call);
    if (outcome) {
      break;
    }
  }
  return outcome;
}

std::string text_of(const std::filesystem::path& path) {
  return settings::utf8_lossy(path.native());
}

} // namespace

util::Result<void> open_folder(const status::RootView& root, const platform::ToolPaths& tools) {
  return run_tool(platform::open_item_call(tools, root.entry.path));
}

util::Result<void> open_folder(const status::Hub& hub, std::string_view root_id,
                               const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return util::fail(root.error());
  }
  return open_folder(*root, tools);
}

util::Result<void> show_change(const status::RootView& root, std::string_view relative,
                               const platform::ToolPaths& tools) {
  const auto full_path = resolve_change_path(root.entry.path, relative);
  if (!full_path) {
    return util::fail(settings::utf8_lossy(relative) + " is not a path inside the root");
  }
  return show_item(root.entry.path, *full_path, tools);
}

util::Result<void> show_change(const status::Hub& hub, std::string_view root_id, std::string_view relative,
                               const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return util::fail(root.error());
  }
  return show_change(*root, relative, tools);
}

util::Result<void> show_item(const std::filesystem::path& root_path, const std::filesystem::path& full_path,
                             const platform::ToolPaths& tools) {
  // Looked at without following a final link, so a broken link is shown as the item it is.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(full_path, error))) {
    return run_first_that_works(platform::reveal_calls(tools, full_path));
  }
  std::filesystem::path folder = full_path.parent_path();
  while (is_within(folder, root_path)) {
    if (std::filesystem::is_directory(folder, error)) {
      return run_tool(platform::open_item_call(tools, folder));
    }
    std::filesystem::path above = folder.parent_path();
    if (above == folder) {
      break;
    }
    folder = std::move(above);
  }
  return util::fail(text_of(full_path) + " is not there, nor is the root's folder " + text_of(root_path));
}

} // namespace actions
