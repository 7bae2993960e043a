#include "actions/copy_path.hpp"
#include "actions/folder_actions.hpp"
#include "actions/server.hpp"
#include "status/hub.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using actions_testing::StandIns;
namespace fs = std::filesystem;

class FolderActions : public ::testing::Test {
protected:
  FolderActions() {
    m_root.entry.path = (m_temp / "Sync").string();
    m_root.entry.root_id = "root-1";
    fs::create_directories(m_temp / "Sync/docs");
    testing_support::write_text(m_temp / "Sync/docs/a.txt", "a");
  }

  std::string root_path() const { return m_root.entry.path; }
  // What the stand-in file manager is asked to select.
  std::string reveal(const std::string& full) const {
    return "dbus-send|--session|--print-reply|--dest=org.freedesktop.FileManager1|/org/freedesktop/"
           "FileManager1|"
           "org.freedesktop.FileManager1.ShowItems|array:string:" +
           platform::file_address(full) + "|string:";
  }

  testing_support::TempDir m_temp;
  status::RootView m_root;
  StandIns m_tools;
};

TEST_F(FolderActions, ShowChangeSelectsWhatExistsOrOpensTheNearestFolderLeft) {
  fs::create_symlink(m_temp / "nowhere", root_path() + "/docs/broken");
  testing_support::write_text(root_path() + "/plain", "a file where a folder was");
  const struct {
    std::string relative;
    std::vector<std::string> calls;
  } cases[] = {
      {"docs/a.txt", {reveal(root_path() + "/docs/a.txt")}},
      {"./docs//a.txt", {reveal(root_path() + "/docs/a.txt")}},
      {"docs/broken", {reveal(root_path() + "/docs/broken")}},
      {"docs/gone.txt", {"xdg-open|" + root_path() + "/docs"}},
      {"gone/deeper/x.txt", {"xdg-open|" + root_path()}},
      {"plain/x/y.txt", {"xdg-open|" + root_path()}},
      // As deep as a path may be: the nearest folder left is found from the root down.
      {std::string("docs/") +
           [] {
             std::string parts;
             while (parts.size() < 3900) {
               parts += "x/";
             }
             return parts;
           }() +
           "y.txt",
       {"xdg-open|" + root_path() + "/docs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    fs::remove(m_tools.log());
    const auto outcome = actions::show_change(m_root, c.relative, m_tools.paths);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(m_tools.calls(), c.calls);
  }
}

TEST_F(FolderActions, WithoutAFileManagerTheItemsFolderOpens) {
  m_tools.recorder(
      "dbus-send", 1,
      "Error org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.FileManager1 was "
      "not provided by any .service files\n");
  ASSERT_TRUE(actions::show_change(m_root, "docs/a.txt", m_tools.paths));
  EXPECT_EQ(m_tools.calls(), (std::vector<std::string>{reveal(root_path() + "/docs/a.txt"),
                                                       "xdg-open|" + root_path() + "/docs"}));

  const auto opener = m_tools.recorder("xdg-open", 4, "xdg-open: no method available for opening it\n");
  const auto outcome = actions::show_change(m_root, "docs/a.txt", m_tools.paths);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), opener.string() + " failed: xdg-open: no method available for opening it");
}

TEST_F(FolderActions, PathsThatLeaveTheRootOrFindNothingRunNoTool) {
  {
    const auto outcome = actions::show_change(m_root, "docs/../../etc", m_tools.paths);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "docs/../../etc is not a path inside the root");
    const auto copied = actions::copy_change_path(m_root, "..", m_tools.paths);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), ".. is not a path inside the root");
  }
  {
    // The system would act on "docs" alone.
    const std::string with_nul("docs\0/a.txt", 11);
    EXPECT_EQ(actions::show_change(m_root, with_nul, m_tools.paths).error(),
              "docs\\x00/a.txt holds a NUL character: nothing done");
    EXPECT_EQ(actions::copy_change_path(m_root, with_nul, m_tools.paths).error(),
              "docs\\x00/a.txt holds a NUL character: nothing done");
    // Longer than any path the system takes, refused before any work.
    std::string deep;
    while (deep.size() < 900'000) {
      deep += "a/";
    }
    EXPECT_EQ(actions::show_change(m_root, deep, m_tools.paths).error(),
              "a path of 900000 bytes is longer than the system takes (4096): nothing done");
    EXPECT_EQ(actions::copy_change_path(m_root, deep, m_tools.paths).error(),
              "a path of 900000 bytes is longer than the system takes (4096): nothing done");
  }
  {
    fs::remove_all(root_path());
    const auto outcome = actions::show_change(m_root, "docs/a.txt", m_tools.paths);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              root_path() + "/docs/a.txt is not there, nor is the root's folder " + root_path());
  }
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST_F(FolderActions, MenuItemsWithTheFullPathSkipTheLookup) {
  ASSERT_TRUE(actions::show_item(root_path(), root_path() + "/docs/gone.txt", m_tools.paths));
  const auto copied = actions::copy_full_path(root_path() + "/docs/a.txt", m_tools.paths);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "Copied " + root_path() + "/docs/a.txt");
  EXPECT_EQ(m_tools.calls().front(), "xdg-open|" + root_path() + "/docs");
}

TEST_F(FolderActions, OpenFolderPassesOnTheOpenersComplaint) {
  ASSERT_TRUE(actions::open_folder(m_root, m_tools.paths));
  EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|" + root_path()});

  const auto opener = m_tools.recorder("xdg-open", 2, "xdg-open: file '/gone' does not exist\n");
  const auto outcome = actions::open_folder(m_root, m_tools.paths);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), opener.string() + " failed: xdg-open: file '/gone' does not exist");
}

TEST_F(FolderActions, RootsTheHubDoesNotHoldAreNoLongerInTheRegistry) {
  status::Hub hub;
  const std::string gone = "that root is no longer in the registry";
  EXPECT_EQ(actions::open_folder(hub, "root-1", m_tools.paths).error(), gone);
  EXPECT_EQ(actions::show_change(hub, "root-1", "docs/a.txt", m_tools.paths).error(), gone);
  EXPECT_EQ(actions::copy_change_path(hub, "root-1", "docs/a.txt", m_tools.paths).error(), gone);
  EXPECT_EQ(actions::open_server(hub, "root-1", m_tools.paths).error(), gone);
  EXPECT_TRUE(m_tools.calls().empty());
}

} // namespace
