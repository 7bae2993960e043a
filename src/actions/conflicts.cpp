#include "actions/conflicts.hpp"

#include "actions/paths.hpp"
#include "actions/root_lookup.hpp"
#include "actions/run_tool.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "platform/trash.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace actions {
namespace {

// The real path of a folder, every link in it followed; none when it cannot be found.
std::optional<std::string> real_path_of(const std::string& folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) {
    return std::nullopt;
  }
  return std::string(real.get());
}

// The folder that holds the item at `path`, as text: its parts but the last.
std::string holding_folder(const std::string& path) {
  const auto parts = path_parts(path);
  std::string folder = path.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder.append(parts[i]).append("/");
  }
  return folder.empty() ? "." : folder;
}

std::string outside_text(const std::filesystem::path& root_path, const std::string& path) {
  // TRANSLATORS: {path} is a file the daemon named as a conflict's version, {root} the synced folder.
  return i18n::fill(i18n::tr("the daemon named {path} for a conflict, outside {root}: nothing done"),
                    {{"path", path}, {"root", util::utf8_lossy(root_path.native())}});
}

std::string not_here_text(const protocol::OpenConflict& conflict) {
  // TRANSLATORS: {copy} names the conflict copy; "one" is another device.
  return i18n::fill(i18n::tr("the copy, {copy}, is not on this device: deal with it on one that has it"),
                    {{"copy", conflict.copy_display}});
}

// Selects the item in the file manager: the calls in order until one works, the last failure when none does.
util::Result<void> reveal(const std::filesystem::path& item, const platform::ToolPaths& tools) {
  util::Result<void> outcome;
  for (const auto& call : platform::reveal_calls(tools, item)) {
    outcome = run_tool(call);
    if (outcome) {
      break;
    }
  }
  return outcome;
}

} // namespace

util::Result<ConflictAction> parse_conflict_action(std::string_view what) {
  if (what == "show") {
    return ConflictAction::Show;
  }
  if (what == "open_both") {
    return ConflictAction::OpenBoth;
  }
  if (what == "keep_original") {
    return ConflictAction::KeepOriginal;
  }
  if (what == "keep_copy") {
    return ConflictAction::KeepCopy;
  }
  return util::fail("no such action: " + std::string(what));
}

util::Result<std::string> check_conflict_path(const std::filesystem::path& root_path,
                                              const std::string& path) {
  // Refused before any check: the system would act on the text cut at the NUL, which no check saw.
  if (path.find('\0') != std::string::npos) {
    return util::fail(i18n::fill(
        i18n::tr("the daemon named {path} for a conflict, a path with a NUL character: nothing done"),
        {{"path", util::visible_controls(util::utf8_lossy(path))}}));
  }
  const auto root_parts = path_parts(root_path.native());
  const auto item_parts = path_parts(path);
  bool inside = path.starts_with('/') && item_parts.size() > root_parts.size();
  for (std::size_t i = 0; inside && i < root_parts.size(); ++i) {
    inside = item_parts[i] == root_parts[i];
  }
  for (const auto part : item_parts) {
    inside = inside && part != "..";
  }
  if (!inside) {
    return util::fail(outside_text(root_path, path));
  }
  return path;
}

util::Result<void> check_beneath_root(const std::filesystem::path& root_path, const std::string& path) {
  const auto real_root = real_path_of(root_path.native());
  const auto real_folder = real_path_of(holding_folder(path));
  // A folder that is not there leaves nothing to move; the action itself says what it could not find.
  if (!real_root || !real_folder) {
    return {};
  }
  const auto root_parts = path_parts(*real_root);
  const auto folder_parts = path_parts(*real_folder);
  bool beneath = folder_parts.size() >= root_parts.size();
  for (std::size_t i = 0; beneath && i < root_parts.size(); ++i) {
    beneath = folder_parts[i] == root_parts[i];
  }
  if (!beneath) {
    return util::fail(outside_text(root_path, path));
  }
  return {};
}

bool same_kind(const std::filesystem::path& copy, const std::filesystem::path& original) {
  struct stat copy_info{};
  struct stat original_info{};
  if (::lstat(copy.c_str(), &copy_info) != 0 || ::lstat(original.c_str(), &original_info) != 0) {
    return false;
  }
  return S_ISDIR(copy_info.st_mode) == S_ISDIR(original_info.st_mode) &&
         S_ISLNK(copy_info.st_mode) == S_ISLNK(original_info.st_mode);
}

util::Result<void> move_to_trash(const std::filesystem::path& path) {
  const std::string shown = util::utf8_lossy(path.native());
  const auto parts = path_parts(path.native());
  util::Result<void> trashed;
  if (parts.empty()) {
    trashed = platform::trash_item(path);
  } else {
    // The folder is resolved, the item's own name kept: a link at the end is trashed as the link.
    const auto real_folder = real_path_of(holding_folder(path.native()));
    if (!real_folder) {
      return util::fail(i18n::fill(i18n::tr("cannot move {path} to the Trash: {reason}"),
                                   {{"path", shown}, {"reason", util::last_os_error()}}));
    }
    trashed = platform::trash_item(std::filesystem::path(*real_folder) / parts.back());
  }
  if (!trashed) {
    return util::fail(i18n::fill(i18n::tr("cannot move {path} to the Trash: {reason}"),
                                 {{"path", shown}, {"reason", trashed.error()}}));
  }
  return {};
}

util::Result<std::string> keep_copy(const std::string& copy, const std::string& original,
                                    const TrashMover& mover) {
  if (!same_kind(copy, original)) {
    return util::fail(
        // TRANSLATORS: the two versions of a conflict: one is a folder or a link and the other is not.
        i18n::tr("the two are not of one kind, so one cannot take the other's place: open both, "
                 "and move them by hand"));
  }
  if (auto moved = mover(original); !moved) {
    return moved.failure();
  }
  // Something that took the original's name since the move stays where it is; the copy then keeps its own.
  if (auto renamed = platform::rename_without_replacing(copy, original); !renamed) {
    return util::fail(
        i18n::fill(i18n::tr("the original is in the Trash, but the copy could not take its name "
                            "({reason}): it is still at {path}"),
                   {{"reason", renamed.error()}, {"path", copy}}));
  }
  return i18n::fill(i18n::tr("The copy is now {path}, and the original is in the Trash"),
                    {{"path", original}});
}

util::Result<std::string> resolve(status::Hub& hub, std::string_view root_id, std::uint64_t seq,
                                  ConflictAction action, const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return root.failure();
  }
  const std::filesystem::path root_path = root->entry.path;

  // Always a fresh listing: the conflict may have been settled elsewhere since the page showed it.
  const auto listing = hub.list_conflicts(root_id);
  if (!listing) {
    return listing.failure();
  }
  const protocol::OpenConflict* conflict = nullptr;
  for (const auto& candidate : *listing) {
    if (candidate.seq == seq) {
      conflict = &candidate;
      break;
    }
  }
  if (conflict == nullptr) {
    return util::fail(i18n::tr("that conflict is no longer open: it was dealt with meanwhile"));
  }

  std::optional<std::string> copy;
  std::optional<std::string> original;
  if (conflict->copy) {
    auto checked = check_conflict_path(root_path, *conflict->copy);
    if (!checked) {
      return checked.failure();
    }
    copy = std::move(*checked);
  }
  if (conflict->original) {
    auto checked = check_conflict_path(root_path, *conflict->original);
    if (!checked) {
      return checked.failure();
    }
    original = std::move(*checked);
  }

  switch (action) {
  case ConflictAction::Show: {
    if (!copy && !original) {
      return util::fail(not_here_text(*conflict));
    }
    if (auto shown = reveal(copy ? *copy : *original, tools); !shown) {
      return shown.failure();
    }
    return std::string();
  }
  case ConflictAction::OpenBoth:
    for (const auto* item : {&original, &copy}) {
      if (*item) {
        if (auto opened = run_tool(platform::open_item_call(tools, **item)); !opened) {
          return opened.failure();
        }
      }
    }
    return std::string();
  case ConflictAction::KeepOriginal:
    if (!copy) {
      return util::fail(not_here_text(*conflict));
    }
    if (auto beneath = check_beneath_root(root_path, *copy); !beneath) {
      return beneath.failure();
    }
    if (auto moved = move_to_trash(*copy); !moved) {
      return moved.failure();
    }
    return i18n::fill(i18n::tr("{copy} is in the Trash; the original stays"),
                      {{"copy", conflict->copy_display}});
  case ConflictAction::KeepCopy:
    if (!copy || !original) {
      return util::fail(i18n::tr("both versions must be on this device to put one in the other's place"));
    }
    for (const auto* item : {&copy, &original}) {
      if (auto beneath = check_beneath_root(root_path, **item); !beneath) {
        return beneath.failure();
      }
    }
    return keep_copy(*copy, *original);
  }
  return util::fail("no such action");
}

} // namespace actions
