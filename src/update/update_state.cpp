#include "update/update_state.hpp"

#include "files/read_file.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/codec.hpp"
#include "protocol/local.hpp"
#include "registry/file_memo.hpp"
#include "util/text.hpp"

#include <filesystem>

namespace update {

namespace {

util::Result<std::optional<protocol::UpdateStatus>> read_update_state_at(const std::filesystem::path& path) {
  const auto bytes = files::read_file(path);
  if (!bytes) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored) && !ignored) {
      return std::optional<protocol::UpdateStatus>{};
    }
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                 {{"path", util::path_text(path)}, {"reason", bytes.error()}}));
  }
  auto status = protocol::read_update_status(*bytes);
  if (!status) {
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                 {{"path", util::path_text(path)}, {"reason", status.error()}}));
  }
  return std::optional<protocol::UpdateStatus>{std::move(*status)};
}

} // namespace

util::Result<std::optional<protocol::UpdateStatus>> read_update_state() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return util::fail(i18n::tr("no directory for the updater's state"));
  }
  // Read once per change of the file: the tray's readers ask on every change of any root.
  static registry::FileMemo<util::Result<std::optional<protocol::UpdateStatus>>> memo;
  const auto path = *dir / k_update_state_file;
  return memo.get(path, [&path] { return read_update_state_at(path); });
}

} // namespace update
