#include "support/trash_home.hpp"

#include "support/temp_dir.hpp"

#include <cstdlib>

namespace testing_support {

const std::filesystem::path& trash_home() {
  // Lives until the process ends, as GLib's memory of the two variables does.
  static const TempDir home;
  static const bool set = [] {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    return true;
  }();
  static_cast<void>(set);
  return home.path();
}

std::filesystem::path trash_folder() {
  return trash_home() / "data" / "Trash";
}

} // namespace testing_support
