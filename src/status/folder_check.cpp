#include "status/folder_check.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <string>

namespace status {

std::optional<Problem> folder_check(const registry::RootEntry& entry) {
  const auto id = registry::read_root_id(entry.path);
  if (!id) {
    return Problem{
        i18n::fill(i18n::tr("This folder is not there, or not a root: {path}"), {{"path", entry.path}}),
        // TRANSLATORS: Forget is the name of the button that takes a root off the list.
        i18n::tr(
            "If its disk is not mounted, mount it: a daemon pauses rather than taking a missing folder for "
            "deletes. If it is gone for good, Forget takes it off this list.")};
  }
  if (*id != entry.root_id) {
    return Problem{
        i18n::fill(i18n::tr("Another root is at {path} now"), {{"path", entry.path}}),
        i18n::tr("This one may have moved: `velto status` in the folder says which it is. If it is gone for "
                 "good, Forget takes it off this list.")};
  }
  return std::nullopt;
}

std::optional<Problem> folder_check_for(const registry::RootEntry& entry, const RootState& state) {
  return is_failure(state) ? folder_check(entry) : std::nullopt;
}

} // namespace status
