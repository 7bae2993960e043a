#include "actions/folder_actions.hpp"

#include "actions/paths.hpp"
#include "actions/root_lookup.hpp"
#include "actions/run_tool.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "util/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace actions {
namespace {

// The deepest folder that is there on the way from the root's folder down to the item at `full_path`
// (the root's folder itself at least); none when even the root's folder is not. Looked up from the
// root down, one part per step from the folder found so far, so the work grows with the depth and
// not with its square.
std::optional<std::filesystem::path> nearest_folder(const std::filesystem::path& root_path,
                                                    const std::filesystem::path& full_path) {
  const auto root_parts = path_parts(root_path.native());
  const auto item_parts = path_parts(full_path.native());
  const int root_fd = ::open(root_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    return std::nullopt;
  }
  int folder_fd = root_fd;
  std::string folder = root_path.native();
  for (std::size_t i = root_parts.size(); i + 1 < item_parts.size(); ++i) {
    const std::string part(item_parts[i]);
    const int next_fd = ::openat(folder_fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next_fd < 0) {
      break;
    }
    ::close(folder_fd);
    folder_fd = next_fd;
    if (folder.empty() || folder.back() != '/') {
      folder += '/';
    }
    folder += part;
  }
  ::close(folder_fd);
  return std::filesystem::path(std::move(folder));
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
  return util::utf8_lossy(path.native());
}

} // namespace

util::Result<void> open_folder(const status::RootView& root, const platform::ToolPaths& tools) {
  return run_tool(platform::open_item_call(tools, root.entry.path));
}

util::Result<void> open_folder(const status::Hub& hub, std::string_view root_id,
                               const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return root.failure();
  }
  return open_folder(*root, tools);
}

util::Result<void> show_change(const status::RootView& root, std::string_view relative,
                               const platform::ToolPaths& tools) {
  const auto full_path = change_path_for_action(root.entry.path, relative);
  if (!full_path) {
    return full_path.failure();
  }
  return show_item(root.entry.path, *full_path, tools);
}

util::Result<void> show_change(const status::Hub& hub, std::string_view root_id, std::string_view relative,
                               const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return root.failure();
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
  if (const auto folder = nearest_folder(root_path, full_path)) {
    return run_tool(platform::open_item_call(tools, *folder));
  }
  // TRANSLATORS: {path} is the item to show, {root} the folder of the synced root it is in.
  return util::fail(i18n::fill(i18n::tr("{path} is not there, nor is the root's folder {root}"),
                               {{"path", text_of(full_path)}, {"root", text_of(root_path)}}));
}

} // namespace actions
