#include "platform/trash.hpp"

#include "i18n/translate.hpp"
#include "util/os_error.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>

#include <gio/gio.h>

namespace platform {
namespace {

struct ObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

util::Result<void> trash_item(const std::filesystem::path& path) {
  // GIO's trash looks at the item with lstat and moves it by rename, so a link stays a link; it
  // writes the .trashinfo record first and makes the Trash's folders as it needs them.
  const std::unique_ptr<GFile, ObjectRelease> file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw_error) != 0) {
    return {};
  }
  const std::unique_ptr<GError, ErrorRelease> error(raw_error);
  if (!error || error->message == nullptr) {
    return util::fail(i18n::tr("the Trash gave no reason"));
  }
  return util::fail(error->message);
}

util::Result<void> rename_without_replacing(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return util::fail(util::last_os_error());
  }
  return {};
}

} // namespace platform
