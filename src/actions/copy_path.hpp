#pragma once
// Copying a changed item's full path to the clipboard.

#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "status/root_view.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace actions {

// Puts the full path of the root-relative path on the clipboard, with no line end, and gives
// "Copied {}" with it. Fails with "{} is not a path inside the root" for a path that steps up, or
// with what went wrong with the clipboard tool.
util::Result<std::string> copy_change_path(const status::RootView& root, std::string_view relative,
                                           const platform::ToolPaths& tools = {});
util::Result<std::string> copy_change_path(const status::Hub& hub, std::string_view root_id,
                                           std::string_view relative, const platform::ToolPaths& tools = {});

// copy_change_path for a full path known already (a menu's recent item). Invalid UTF-8 in the path
// reaches the clipboard as U+FFFD.
util::Result<std::string> copy_full_path(const std::filesystem::path& full_path,
                                         const platform::ToolPaths& tools = {});

} // namespace actions
