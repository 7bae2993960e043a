#include "actions/conflicts.hpp"
#include "daemon_link/link.hpp"
#include "files/write_atomic.hpp"
#include "platform/tools.hpp"
#include "protocol/codec.hpp"
#include "status/hub.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"
#include "support/trash_home.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using actions::ConflictAction;
using testing_support::FakeDaemon;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::write_text;

// Where the Trash keeps the item that was at `path`, found by its .trashinfo record; none when the
// Trash holds nothing from there.
std::optional<fs::path> trashed_from(const fs::path& path) {
  const fs::path info = testing_support::trash_folder() / "info";
  const std::string wanted =
      "Path=" + platform::file_address(path).substr(std::string("file://").size()) + "\n";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(info, error)) {
    if (read_text(entry.path()).find(wanted) != std::string::npos) {
      return testing_support::trash_folder() / "files" / entry.path().stem();
    }
  }
  return std::nullopt;
}

std::string not_here(const std::string& display) {
  return "the copy, " + display + ", is not on this device: deal with it on one that has it";
}

const std::string k_both_needed = "both versions must be on this device to put one in the other's place";
const std::string k_not_one_kind =
    "the two are not of one kind, so one cannot take the other's place: open both, and move them by hand";

class Conflicts : public ::testing::Test {
protected:
  Conflicts() {
    testing_support::trash_home();
    fs::create_directories(m_root);
    EXPECT_TRUE(
        files::write_atomic(m_temp / "roots.json", R"({"roots":[{"path":")" + m_root.string() +
                                                       R"(","root_id":"root-1","server":"","added":1}]})"));
    m_hub.read_registry();
  }

  // The daemon lists these conflicts, on every ask, from now on.
  void daemon_lists(std::vector<protocol::OpenConflict> open) {
    m_daemon.reset();
    m_daemon = std::make_unique<FakeDaemon>(
        "root-1", std::vector<testing_support::FakeScript>{FakeDaemon::answer(
                      {protocol::write_reply(protocol::reply::Conflicts{std::move(open)})})});
  }

  util::Result<std::string> act(std::uint64_t seq, ConflictAction action) {
    return actions::resolve(m_hub, "root-1", seq, action, m_tools.paths);
  }

  static protocol::OpenConflict conflict(std::uint64_t seq, std::optional<fs::path> copy,
                                         std::optional<fs::path> original) {
    protocol::OpenConflict open;
    open.seq = seq;
    open.time = 1700000000;
    open.device_name = "laptop";
    open.copy_display = copy ? copy->filename().string() : "elsewhere (conflict).txt";
    if (copy) {
      open.copy = copy->string();
    }
    if (original) {
      open.original = original->string();
      open.original_display = original->filename().string();
    }
    return open;
  }

  testing_support::TempDir m_temp;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_temp.path().string()};
  fs::path m_root = m_temp / "root-1";
  actions_testing::StandIns m_tools;
  std::unique_ptr<FakeDaemon> m_daemon;
  // Subscribers find no daemon at first and do not try again during a test.
  status::Hub m_hub{{.first_retry = 60s, .longest_retry = 60s, .conflicts_timeout = 10s}};
};

TEST_F(Conflicts, KeepingOneVersionPutsTheOtherInTheTrash) {
  const fs::path original = m_root / "report.txt";
  const fs::path copy = m_root / "report (conflict from laptop).txt";
  const fs::path notes = m_root / "docs" / "notes.txt";
  const fs::path notes_copy = m_root / "docs" / "notes (conflict from laptop).txt";
  write_text(original, "mine");
  write_text(copy, "theirs");
  write_text(notes, "old notes");
  write_text(notes_copy, "new notes");
  daemon_lists({conflict(4, copy, original), conflict(9, notes_copy, notes)});

  const auto kept_original = act(4, ConflictAction::KeepOriginal);
  ASSERT_TRUE(kept_original) << kept_original.error();
  EXPECT_EQ(*kept_original, "report (conflict from laptop).txt is in the Trash; the original stays");
  EXPECT_EQ(read_text(original), "mine");
  EXPECT_FALSE(fs::exists(copy));
  const auto trashed_copy = trashed_from(copy);
  ASSERT_TRUE(trashed_copy);
  EXPECT_EQ(read_text(*trashed_copy), "theirs");

  const auto kept_copy = act(9, ConflictAction::KeepCopy);
  ASSERT_TRUE(kept_copy) << kept_copy.error();
  EXPECT_EQ(*kept_copy, "The copy is now " + notes.string() + ", and the original is in the Trash");
  EXPECT_EQ(read_text(notes), "new notes");
  EXPECT_FALSE(fs::exists(notes_copy));
  const auto trashed_notes = trashed_from(notes);
  ASSERT_TRUE(trashed_notes);
  EXPECT_EQ(read_text(*trashed_notes), "old notes");
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST_F(Conflicts, EachActionWithBothVersionsOneOrNone) {
  const fs::path original = m_root / "a.txt";
  const fs::path copy = m_root / "a (conflict).txt";
  write_text(original, "mine");
  write_text(copy, "theirs");
  const std::string reveal =
      "dbus-send|--session|--print-reply|--dest=org.freedesktop.FileManager1|"
      "/org/freedesktop/FileManager1|org.freedesktop.FileManager1.ShowItems|array:string:";
  // Seq 1 has both here, 2 only the copy, 3 only the original, 4 neither.
  daemon_lists({conflict(1, copy, original), conflict(2, copy, std::nullopt),
                conflict(3, std::nullopt, original), conflict(4, std::nullopt, std::nullopt)});
  const struct {
    std::uint64_t seq;
    ConflictAction action;
    std::string error; // empty: succeeds with an empty text
    std::vector<std::string> calls;
  } cases[] = {
      {1, ConflictAction::Show, "", {reveal + platform::file_address(copy) + "|string:"}},
      {3, ConflictAction::Show, "", {reveal + platform::file_address(original) + "|string:"}},
      {4, ConflictAction::Show, not_here("elsewhere (conflict).txt"), {}},
      {1, ConflictAction::OpenBoth, "", {"xdg-open|" + original.string(), "xdg-open|" + copy.string()}},
      {2, ConflictAction::OpenBoth, "", {"xdg-open|" + copy.string()}},
      {4, ConflictAction::OpenBoth, "", {}},
      {3, ConflictAction::KeepOriginal, not_here("elsewhere (conflict).txt"), {}},
      {4, ConflictAction::KeepOriginal, not_here("elsewhere (conflict).txt"), {}},
      {2, ConflictAction::KeepCopy, k_both_needed, {}},
      {3, ConflictAction::KeepCopy, k_both_needed, {}},
      {4, ConflictAction::KeepCopy, k_both_needed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("seq " + std::to_string(c.seq) + ", action " + std::to_string(static_cast<int>(c.action)));
    fs::remove(m_tools.log());
    const auto outcome = act(c.seq, c.action);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(*outcome, "");
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), c.error);
    }
    EXPECT_EQ(m_tools.calls(), c.calls);
    EXPECT_EQ(read_text(original), "mine");
    EXPECT_EQ(read_text(copy), "theirs");
  }
}

TEST_F(Conflicts, AToolThatFailsEndsTheActionWithItsText) {
  const fs::path original = m_root / "a.txt";
  const fs::path copy = m_root / "a (conflict).txt";
  write_text(original, "mine");
  write_text(copy, "theirs");
  m_tools.paths.opener = m_tools.recorder("xdg-open", 4, "no application knows .txt\n");
  daemon_lists({conflict(1, copy, original)});
  const auto outcome = act(1, ConflictAction::OpenBoth);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), m_tools.paths.opener.string() + " failed: no application knows .txt");
  EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|" + original.string()});
}

TEST_F(Conflicts, PathsTheDaemonNamesOutsideTheRootStopEveryAction) {
  const fs::path original = m_root / "a.txt";
  write_text(original, "mine");
  write_text(m_temp / "root-1x" / "a.txt", "neighbour");
  const std::string root = m_root.string();
  const std::vector<std::string> outside = {
      m_temp.path().string(),
      root,
      root + "/",
      root + "/.",
      root + "/sub/../../x",
      "root-1/a.txt",
      (m_temp / "root-1x" / "a.txt").string(),
  };
  std::vector<protocol::OpenConflict> open;
  for (const auto& path : outside) {
    auto with_copy = conflict(open.size() + 1, std::nullopt, original);
    with_copy.copy = path;
    open.push_back(with_copy);
    auto with_original = conflict(open.size() + 1, original, std::nullopt);
    with_original.original = path;
    open.push_back(with_original);
  }
  daemon_lists(open);
  for (const auto& listed : open) {
    const std::string& path = listed.copy == original.string() ? *listed.original : *listed.copy;
    for (const auto action : {ConflictAction::Show, ConflictAction::OpenBoth, ConflictAction::KeepOriginal,
                              ConflictAction::KeepCopy}) {
      SCOPED_TRACE(path + ", action " + std::to_string(static_cast<int>(action)));
      const auto outcome = act(listed.seq, action);
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), std::string("the daemon named ")
                                     .append(path)
                                     .append(" for a conflict, outside ")
                                     .append(root)
                                     .append(": nothing done"));
    }
  }
  EXPECT_TRUE(m_tools.calls().empty());
  EXPECT_EQ(read_text(original), "mine");
  EXPECT_EQ(read_text(m_temp / "root-1x" / "a.txt"), "neighbour");
  EXPECT_FALSE(trashed_from(original));
}

TEST_F(Conflicts, APathWithANulCharacterIsRefusedBeforeAnyCheck) {
  // The text cut at the NUL is the root's own folder: acting on it would put the whole root in the Trash.
  const fs::path original = m_root / "a.txt";
  write_text(original, "mine");
  const std::string with_nul = m_root.string() + std::string("/\0", 2);
  auto nul_copy = conflict(1, std::nullopt, original);
  nul_copy.copy = with_nul;
  auto nul_original = conflict(2, original, std::nullopt);
  nul_original.original = m_root.string() + std::string("/a.txt\0/b", 9);
  daemon_lists({nul_copy, nul_original});
  for (const std::uint64_t seq : {1u, 2u}) {
    for (const auto action : {ConflictAction::Show, ConflictAction::OpenBoth, ConflictAction::KeepOriginal,
                              ConflictAction::KeepCopy}) {
      SCOPED_TRACE(std::to_string(seq) + ", action " + std::to_string(static_cast<int>(action)));
      const auto outcome = act(seq, action);
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), "the daemon named " + m_root.string() +
                                     (seq == 1 ? "/\\x00" : "/a.txt\\x00/b") +
                                     " for a conflict, a path with a NUL character: nothing done");
    }
  }
  EXPECT_TRUE(fs::is_directory(m_root));
  EXPECT_EQ(read_text(original), "mine");
  EXPECT_FALSE(trashed_from(m_root));
  EXPECT_FALSE(trashed_from(original));
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST_F(Conflicts, ALinkAmongTheParentsNeverLeadsAnActionOutOfTheRoot) {
  // root-1/link -> ../outside: the text lies inside the root, the item does not.
  const fs::path outside = m_temp / "outside";
  write_text(outside / "v8.txt", "not the root's");
  write_text(outside / "v9.txt", "not the root's either");
  fs::create_symlink("../outside", m_root / "link");
  const fs::path inside = m_root / "v8.txt";
  write_text(inside, "the root's");
  daemon_lists(
      {conflict(1, m_root / "link" / "v8.txt", inside), conflict(2, inside, m_root / "link" / "v9.txt")});
  for (const auto& [seq, action, named] : std::vector<std::tuple<std::uint64_t, ConflictAction, fs::path>>{
           {1, ConflictAction::KeepOriginal, m_root / "link" / "v8.txt"},
           {1, ConflictAction::KeepCopy, m_root / "link" / "v8.txt"},
           {2, ConflictAction::KeepCopy, m_root / "link" / "v9.txt"},
       }) {
    SCOPED_TRACE(named.string());
    const auto outcome = act(seq, action);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "the daemon named " + named.string() + " for a conflict, outside " +
                                   m_root.string() + ": nothing done");
  }
  EXPECT_EQ(read_text(outside / "v8.txt"), "not the root's");
  EXPECT_EQ(read_text(outside / "v9.txt"), "not the root's either");
  EXPECT_EQ(read_text(inside), "the root's");
  EXPECT_FALSE(trashed_from(outside / "v8.txt"));
  EXPECT_FALSE(trashed_from(inside));

  // A link inside the root to a folder inside it is followed as before.
  fs::create_directories(m_root / "docs");
  fs::create_symlink("docs", m_root / "shortcut");
  write_text(m_root / "docs" / "x (conflict).txt", "copy");
  daemon_lists({conflict(3, m_root / "shortcut" / "x (conflict).txt", std::nullopt)});
  const auto kept = act(3, ConflictAction::KeepOriginal);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_FALSE(fs::exists(m_root / "docs" / "x (conflict).txt"));
}

TEST(CheckConflictPath, AcceptsPathsInsideTheRootUnchanged) {
  for (const auto& [root, path] : std::vector<std::pair<std::string, std::string>>{
           {"/home/ana/Sync", "/home/ana/Sync/a.txt"},
           {"/home/ana/Sync/", "/home/ana/Sync/docs/"},
           {"/home/ana/Sync", "/home/ana/Sync//./docs/a (1).txt"},
       }) {
    const auto checked = actions::check_conflict_path(root, path);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, path);
  }
}

TEST_F(Conflicts, KeepCopyNeedsTwoOfOneKindAndLeavesBothOtherwise) {
  const fs::path file = m_root / "plan.txt";
  const fs::path folder_copy = m_root / "plan (conflict).txt";
  const fs::path link_copy = m_root / "plan (conflict 2).txt";
  write_text(file, "plan");
  fs::create_directories(folder_copy);
  fs::create_symlink("plan.txt", link_copy);
  daemon_lists({conflict(1, folder_copy, file), conflict(2, link_copy, file),
                conflict(3, m_root / "plan (gone).txt", file)});
  for (const std::uint64_t seq : {1u, 2u, 3u}) {
    SCOPED_TRACE(seq);
    const auto outcome = act(seq, ConflictAction::KeepCopy);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), k_not_one_kind);
  }
  EXPECT_EQ(read_text(file), "plan");
  EXPECT_TRUE(fs::is_directory(folder_copy));
  EXPECT_TRUE(fs::is_symlink(link_copy));
  EXPECT_FALSE(trashed_from(file));
}

TEST_F(Conflicts, SomethingTakingTheOriginalsNameMeanwhileIsNeverReplaced) {
  const fs::path original = m_root / "song.mp3";
  const fs::path copy = m_root / "song (conflict).mp3";
  write_text(original, "first take");
  write_text(copy, "second take");
  const auto outcome = actions::keep_copy(copy.string(), original.string(), [](const fs::path& path) {
    auto moved = actions::move_to_trash(path);
    write_text(path, "newcomer");
    return moved;
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "the original is in the Trash, but the copy could not take its name (File exists "
            "(os error 17)): it is still at " +
                copy.string());
  EXPECT_EQ(read_text(original), "newcomer");
  EXPECT_EQ(read_text(copy), "second take");
  const auto trashed = trashed_from(original);
  ASSERT_TRUE(trashed);
  EXPECT_EQ(read_text(*trashed), "first take");
}

TEST_F(Conflicts, ABrokenLinkGoesToTheTrashAsTheLink) {
  const fs::path link = m_root / "shortcut (conflict)";
  fs::create_symlink("nowhere/at/all", link);
  daemon_lists({conflict(1, link, std::nullopt)});
  const auto outcome = act(1, ConflictAction::KeepOriginal);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  const auto trashed = trashed_from(link);
  ASSERT_TRUE(trashed);
  ASSERT_TRUE(fs::is_symlink(*trashed));
  EXPECT_EQ(fs::read_symlink(*trashed), "nowhere/at/all");
}

TEST_F(Conflicts, TheTrashRefusingIsReportedWithTheItemsPath) {
  const fs::path missing = m_root / "gone.txt";
  const auto outcome = actions::move_to_trash(missing);
  ASSERT_FALSE(outcome);
  const std::string prefix = "cannot move " + missing.string() + " to the Trash: ";
  EXPECT_TRUE(outcome.error().starts_with(prefix)) << outcome.error();
  EXPECT_GT(outcome.error().size(), prefix.size());
}

TEST_F(Conflicts, TheLookupAndTheListingComeBeforeAnything) {
  EXPECT_EQ(actions::resolve(m_hub, "root-2", 1, ConflictAction::Show, m_tools.paths).error(),
            "that root is no longer in the registry");

  const auto no_daemon = act(1, ConflictAction::KeepCopy);
  ASSERT_FALSE(no_daemon);
  EXPECT_EQ(no_daemon.error(), daemon_link::ask("root-1", protocol::request::Conflicts{}, 1s).error().text);

  daemon_lists({conflict(7, m_root / "x (conflict)", m_root / "x")});
  const auto settled = act(5, ConflictAction::KeepOriginal);
  ASSERT_FALSE(settled);
  EXPECT_EQ(settled.error(), "that conflict is no longer open: it was dealt with meanwhile");
  // The fresh listing is what the hub keeps now.
  const auto copy = m_hub.copy();
  ASSERT_EQ(copy.roots.size(), 1u);
  ASSERT_TRUE(copy.roots[0].conflicts.has_value());
  ASSERT_TRUE(copy.roots[0].conflicts->outcome.has_value());
  ASSERT_EQ(copy.roots[0].conflicts->outcome->size(), 1u);
  EXPECT_EQ(copy.roots[0].conflicts->outcome->front().seq, 7u);
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST(ConflictAction, OnlyTheFourNamesAreActions) {
  EXPECT_EQ(*actions::parse_conflict_action("show"), ConflictAction::Show);
  EXPECT_EQ(*actions::parse_conflict_action("open_both"), ConflictAction::OpenBoth);
  EXPECT_EQ(*actions::parse_conflict_action("keep_original"), ConflictAction::KeepOriginal);
  EXPECT_EQ(*actions::parse_conflict_action("keep_copy"), ConflictAction::KeepCopy);
  for (const std::string what : {"Show", "", "keep_both", "keep_copy "}) {
    EXPECT_EQ(actions::parse_conflict_action(what).error(), "no such action: " + what);
  }
}

} // namespace
