#pragma once
// Opening a root's folder and showing one changed item of it in the file manager.

#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "status/root_view.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string_view>

namespace actions {

// Opens the root's folder in the file manager.
util::Result<void> open_folder(const status::RootView& root, const platform::ToolPaths& tools = {});
util::Result<void> open_folder(const status::Hub& hub, std::string_view root_id,
                               const platform::ToolPaths& tools = {});

// Shows the item at the root-relative path selected in the file manager; when it is gone, opens the
// nearest folder above it that still exists inside the root. Fails with "{} is not a path inside the
// root" for a path that steps up, and "{} is not there, nor is the root's folder {}" when nothing is
// left to open.
util::Result<void> show_change(const status::RootView& root, std::string_view relative,
                               const platform::ToolPaths& tools = {});
util::Result<void> show_change(const status::Hub& hub, std::string_view root_id, std::string_view relative,
                               const platform::ToolPaths& tools = {});

// show_change for an item whose full path inside `root_path` is known already (a menu's recent item).
util::Result<void> show_item(const std::filesystem::path& root_path, const std::filesystem::path& full_path,
                             const platform::ToolPaths& tools = {});

} // namespace actions
