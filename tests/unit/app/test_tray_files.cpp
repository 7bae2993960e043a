// What the running tray puts back when its user directory, tray.lock or tray.socket is removed or
// replaced.

#include "app/tray_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using app::TrayFilesRepair;
using platform::FileIdentity;

TEST(TrayFilesRule, PutsBackWhatNoLongerLeadsToTheTraysOwnFiles) {
  const FileIdentity lock{1, 10};
  const FileIdentity socket{1, 20};
  const FileIdentity other{1, 30};
  const std::optional<FileIdentity> none;
  struct Case {
    const char* what;
    app::TrayFilesSeen seen;
    TrayFilesRepair repair;
  };
  const std::vector<Case> cases = {
      {"both in place", {lock, lock, socket, socket}, {false, false}},
      {"tray.lock removed", {lock, none, socket, socket}, {true, false}},
      {"tray.lock replaced", {lock, other, socket, socket}, {true, false}},
      {"the same inode on another device", {lock, FileIdentity{2, 10}, socket, socket}, {true, false}},
      {"tray.socket removed", {lock, lock, socket, none}, {false, true}},
      {"tray.socket replaced", {lock, lock, socket, other}, {false, true}},
      {"the folder made again", {lock, none, socket, none}, {true, true}},
      {"another tray's files there", {lock, other, socket, other}, {true, true}},
      // A tray that could not listen does not try on every change, only with a fresh lock.
      {"not listening, lock in place", {lock, lock, none, none}, {false, false}},
      {"not listening, lock in place, a socket there", {lock, lock, none, other}, {false, false}},
      {"not listening, lock removed", {lock, none, none, none}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app::repair_for(c.seen), c.repair);
  }
}

} // namespace
