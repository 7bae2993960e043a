// The demo daemon's stand-in for the server: what a round sends up, what removal keeps, what
// restoring brings back, and how conflict copies are named and listed.

#include "demo_daemon/conflicts.hpp"
#include "demo_daemon/rounds.hpp"
#include "demo_daemon/state.hpp"
#include "demo_daemon/store.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace {

namespace fs = std::filesystem;
using protocol::EntryKind;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

protocol::Time now() {
  return static_cast<protocol::Time>(std::time(nullptr));
}

// A root folder, its store and a round runner that takes no time.
struct World {
  TempDir dir;
  fs::path root = dir / "root";
  fs::path store_folder = dir / "store";
  std::unique_ptr<demo::Store> store;
  demo::DaemonState state{demo::FixedReport{}};

  World() {
    fs::create_directories(root);
    open();
  }
  void open() {
    auto opened = demo::Store::open(store_folder);
    EXPECT_TRUE(opened.has_value()) << opened.error();
    store = std::move(*opened);
  }
  bool sync() {
    demo::Rounds rounds(state, *store, root, "desk",
                        demo::RoundTimings{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                           std::chrono::milliseconds(0)});
    return rounds.run_round();
  }
  std::vector<protocol::DeletedItem> deleted(std::uint32_t days = 30) {
    return store->deleted(root, days, now());
  }
};

TEST(DemoStore, ARoundSendsTheTreeUpAndCountsWhatItDid) {
  World world;
  write_text(world.root / "a.txt", "hello");
  write_text(world.root / "dir" / "b.txt", "12");
  fs::create_symlink("a.txt", world.root / "link");
  write_text(world.root / ".velto" / "root-id", "own folder, never sent");

  ASSERT_TRUE(world.sync());
  EXPECT_EQ(read_text(world.store_folder / "current" / "a.txt"), "hello");
  EXPECT_EQ(read_text(world.store_folder / "current" / "dir" / "b.txt"), "12");
  EXPECT_EQ(fs::read_symlink(world.store_folder / "current" / "link"), "a.txt");
  EXPECT_FALSE(fs::exists(world.store_folder / "current" / ".velto"));
  EXPECT_EQ(world.store->known_entries(), 4u);

  const auto status = world.state.status();
  EXPECT_EQ(status.syncs, 1u);
  EXPECT_GT(status.last_synced, 0);
  EXPECT_FALSE(status.syncing);
  EXPECT_FALSE(status.progress.has_value());
  EXPECT_EQ(status.head, 4u); // one per entry sent

  // Nothing changed: the next round sends nothing and the plan is empty.
  const auto plan = world.store->plan(demo::scan_tree(world.root));
  EXPECT_TRUE(plan.uploads.empty());
  EXPECT_TRUE(plan.removals.empty());
}

TEST(DemoStore, RemovedEntriesAreListedWithTheirSizeAndComeBack) {
  World world;
  write_text(world.root / "a.txt", "hello");
  write_text(world.root / "photos" / "one.jpg", "1234");
  write_text(world.root / "photos" / "two.jpg", "123456");
  write_text(world.root / "photos-old" / "keep.txt", "k"); // sorts between photos and photos/…
  ASSERT_TRUE(world.sync());

  fs::remove(world.root / "a.txt");
  fs::remove_all(world.root / "photos");
  ASSERT_TRUE(world.sync());

  const auto items = world.deleted();
  ASSERT_EQ(items.size(), 2u); // the folder once, not each file in it
  std::map<std::string, protocol::DeletedItem> by_path;
  for (const auto& item : items) {
    by_path[item.path] = item;
    EXPECT_EQ(item.device_name, "desk");
    EXPECT_GE(item.time, now() - 5);
    EXPECT_FALSE(item.folder_gone);
  }
  EXPECT_EQ(by_path["a.txt"].kind, EntryKind::File);
  EXPECT_EQ(by_path["a.txt"].bytes, 5u);
  EXPECT_EQ(by_path["a.txt"].files, 1u);
  EXPECT_EQ(by_path["photos"].kind, EntryKind::Dir);
  EXPECT_EQ(by_path["photos"].bytes, 10u);
  EXPECT_EQ(by_path["photos"].files, 2u);
  EXPECT_TRUE(fs::exists(world.store_folder / "current" / "photos-old" / "keep.txt"));

  // a.txt is taken by a new file meanwhile, so it comes back under another name.
  write_text(world.root / "a.txt", "new");
  auto restored = world.store->undelete(world.root, {by_path["photos"].id, by_path["a.txt"].id});
  ASSERT_TRUE(restored.has_value()) << restored.error();
  ASSERT_EQ(restored->items.size(), 2u);
  EXPECT_EQ(restored->items[0].path, "photos");
  EXPECT_FALSE(restored->items[0].renamed);
  EXPECT_EQ(restored->items[0].objects, 3u);
  EXPECT_EQ(restored->items[1].path, "a (restored).txt");
  EXPECT_EQ(restored->items[1].was, "a.txt");
  EXPECT_TRUE(restored->items[1].renamed);
  EXPECT_EQ(restored->seqs.size(), 2u);
  EXPECT_TRUE(restored->already.empty());
  EXPECT_EQ(read_text(world.root / "photos" / "two.jpg"), "123456");
  EXPECT_EQ(read_text(world.root / "a (restored).txt"), "hello");
  EXPECT_EQ(read_text(world.root / "a.txt"), "new");
  EXPECT_TRUE(world.deleted().empty());

  // Asked again (or for an id never given), nothing is brought back twice.
  auto again = world.store->undelete(world.root, {by_path["a.txt"].id, "del-999"});
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->items.empty());
  EXPECT_EQ(again->already, (std::vector<std::string>{"a.txt", "del-999 (not known to this server)"}));
}

TEST(DemoStore, AFileWhoseFolderWentTooBringsTheFolderBack) {
  World world;
  write_text(world.root / "docs" / "plan.txt", "plan");
  write_text(world.root / "docs" / "other.txt", "o");
  ASSERT_TRUE(world.sync());
  fs::remove(world.root / "docs" / "plan.txt");
  ASSERT_TRUE(world.sync());
  fs::remove_all(world.root / "docs");
  ASSERT_TRUE(world.sync());

  const auto items = world.deleted();
  ASSERT_EQ(items.size(), 2u);
  const auto plan =
      std::find_if(items.begin(), items.end(), [](const auto& item) { return item.path == "docs/plan.txt"; });
  ASSERT_NE(plan, items.end());
  EXPECT_TRUE(plan->folder_gone);

  auto restored = world.store->undelete(world.root, {plan->id});
  ASSERT_TRUE(restored.has_value()) << restored.error();
  ASSERT_EQ(restored->items.size(), 1u);
  EXPECT_EQ(restored->items[0].objects, 2u); // the folder and the file
  EXPECT_EQ(read_text(world.root / "docs" / "plan.txt"), "plan");
}

TEST(DemoStore, TheListingKeepsToTheDaysAskedFor) {
  World world;
  write_text(world.root / "a.txt", "a");
  ASSERT_TRUE(world.sync());
  fs::remove(world.root / "a.txt");
  ASSERT_TRUE(world.store->remove("a.txt", now() - 10 * 86'400, "desk").has_value());
  EXPECT_TRUE(world.store->deleted(world.root, 7, now()).empty());
  EXPECT_EQ(world.store->deleted(world.root, 30, now()).size(), 1u);
  EXPECT_EQ(world.store->deleted(world.root, std::nullopt, now()).size(), 1u); // the daemon's own period
}

TEST(DemoStore, AMoveIsARenameOnTheServerNotADeletion) {
  World world;
  write_text(world.root / "album" / "one.jpg", "1");
  write_text(world.root / "album" / "two.jpg", "22");
  write_text(world.root / "note.txt", "n");
  ASSERT_TRUE(world.sync());
  fs::rename(world.root / "album", world.root / "holiday");
  fs::create_directories(world.root / "sub");
  fs::rename(world.root / "note.txt", world.root / "sub" / "note.txt");

  const auto plan = world.store->plan(demo::scan_tree(world.root));
  EXPECT_TRUE(plan.removals.empty());
  EXPECT_EQ(plan.moves, (std::vector<std::pair<std::string, std::string>>{{"album", "holiday"},
                                                                          {"note.txt", "sub/note.txt"}}));
  EXPECT_EQ(plan.uploads, std::vector<std::string>{"sub"});

  ASSERT_TRUE(world.sync());
  EXPECT_TRUE(world.deleted().empty());
  EXPECT_EQ(read_text(world.store_folder / "current" / "holiday" / "two.jpg"), "22");
  EXPECT_EQ(read_text(world.store_folder / "current" / "sub" / "note.txt"), "n");
  EXPECT_FALSE(fs::exists(world.store_folder / "current" / "album"));
}

TEST(DemoStore, TheJournalOutlivesTheProcessAndABrokenOneIsLeftAlone) {
  World world;
  write_text(world.root / "a.txt", "a");
  ASSERT_TRUE(world.sync());
  fs::remove(world.root / "a.txt");
  ASSERT_TRUE(world.sync());
  const auto head = world.store->head();
  const auto items = world.deleted();

  world.open();
  EXPECT_EQ(world.store->head(), head);
  EXPECT_EQ(world.deleted(), items);
  EXPECT_EQ(world.store->known_entries(), 0u);

  write_text(world.store_folder / "journal.json", "{\"head\": 1, \"deleted\": [{\"id\": \"x\"}]}");
  auto broken = demo::Store::open(world.store_folder);
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("cannot read " + (world.store_folder / "journal.json").string() +
                                ": missing field `seq`"),
            std::string::npos)
      << broken.error();
  EXPECT_EQ(read_text(world.store_folder / "journal.json"), "{\"head\": 1, \"deleted\": [{\"id\": \"x\"}]}");
}

TEST(DemoStore, RestoredNames) {
  struct Case {
    const char* path;
    int attempt;
    const char* expected;
  };
  for (const auto& test : std::vector<Case>{{"a/report.txt", 1, "a/report (restored).txt"},
                                            {"a/report.txt", 2, "a/report (restored 2).txt"},
                                            {"photos", 1, "photos (restored)"},
                                            {".profile", 1, ".profile (restored)"},
                                            {"x/archive.tar.gz", 1, "x/archive.tar (restored).gz"}}) {
    EXPECT_EQ(demo::restored_name(test.path, test.attempt), test.expected) << test.path;
  }
}

TEST(ConflictNames, MadeAndReadBack) {
  struct Case {
    const char* original;
    const char* copy;
  };
  for (const auto& test : std::vector<Case>{
           {"report.txt", "report (conflict from laptop 2025-03-01).txt"},
           {"Makefile", "Makefile (conflict from laptop 2025-03-01)"},
           {".profile", ".profile (conflict from laptop 2025-03-01)"},
           {"archive.tar.gz", "archive.tar (conflict from laptop 2025-03-01).gz"},
           {"notes (draft).md", "notes (draft) (conflict from laptop 2025-03-01).md"},
       }) {
    EXPECT_EQ(demo::conflict_copy_name(test.original, "laptop", "2025-03-01"), test.copy);
    const auto parsed = demo::parse_conflict_name(test.copy);
    ASSERT_TRUE(parsed.has_value()) << test.copy;
    EXPECT_EQ(*parsed, (demo::ConflictName{test.original, "laptop", "2025-03-01"}));
  }
  // A device name with spaces is read whole.
  EXPECT_EQ(demo::parse_conflict_name("a (conflict from Ann's phone 2024-12-31).txt"),
            (demo::ConflictName{"a.txt", "Ann's phone", "2024-12-31"}));
  for (const char* other :
       {"report.txt", "report (conflict from  2025-03-01).txt", "report (conflict from x 2025-13-01).txt",
        "report (conflict from x 2025-3-01).txt", "report (conflict from x 2025-03-01).a.b",
        " (conflict from x 2025-03-01).txt", "report (conflict from x 2025-03-01)txt",
        "report (conflict from 2025-03-01).txt"}) {
    EXPECT_FALSE(demo::parse_conflict_name(other).has_value()) << other;
  }
}

TEST(ConflictNames, OpenConflictsPairCopiesWithTheirOriginals) {
  TempDir dir;
  write_text(dir / "docs" / "plan.txt", "mine");
  write_text(dir / "docs" / "plan (conflict from laptop 2025-03-01).txt", "theirs");
  write_text(dir / "gone (conflict from phone 2025-02-01).md", "orphan");
  std::map<std::string, std::uint64_t> seqs{{"gone (conflict from phone 2025-02-01).md", 3},
                                            {"docs/plan (conflict from laptop 2025-03-01).txt", 7}};
  const auto open = demo::list_conflicts(dir.path(), demo::scan_tree(dir.path()),
                                         [&](const std::string& copy) { return seqs.at(copy); });
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].seq, 3u);
  EXPECT_EQ(open[0].device_name, "phone");
  EXPECT_EQ(open[0].copy, (dir / "gone (conflict from phone 2025-02-01).md").string());
  EXPECT_EQ(open[0].copy_display, "gone (conflict from phone 2025-02-01).md");
  EXPECT_FALSE(open[0].original.has_value());
  EXPECT_FALSE(open[0].original_display.has_value());
  EXPECT_EQ(open[1].seq, 7u);
  EXPECT_EQ(open[1].device_name, "laptop");
  EXPECT_EQ(open[1].original, (dir / "docs" / "plan.txt").string());
  EXPECT_EQ(open[1].original_display, "docs/plan.txt");
  EXPECT_GT(open[1].time, 0);
}

TEST(DemoStore, ConflictNumbersLast) {
  World world;
  const auto first = world.store->conflict_seq("a (conflict from x 2025-01-01).txt");
  EXPECT_EQ(world.store->conflict_seq("a (conflict from x 2025-01-01).txt"), first);
  EXPECT_NE(world.store->conflict_seq("b (conflict from x 2025-01-01).txt"), first);
  ASSERT_TRUE(world.store->commit().has_value());
  world.open();
  EXPECT_EQ(world.store->conflict_seq("a (conflict from x 2025-01-01).txt"), first);
}

} // namespace
