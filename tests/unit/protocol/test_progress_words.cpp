#include "protocol/progress_words.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using protocol::Phase;
using protocol::Progress;

Progress in_phase(Phase phase, std::uint64_t done, std::uint64_t total) {
  Progress progress;
  progress.phase = phase;
  progress.done = done;
  progress.total = total;
  return progress;
}

Progress scanning(std::uint64_t entries, std::uint64_t known) {
  Progress progress;
  progress.phase = Phase::Scanning;
  progress.entries = entries;
  progress.entries_known = known;
  return progress;
}

// Every count is written in groups of three digits, the largest a daemon can send among them.
TEST(ProgressWords, GroupsDigitsInThrees) {
  struct Case {
    std::uint64_t number;
    const char* grouped;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1234, "1,234"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol::doing(scanning(c.number, 0)),
              std::string("looking at the tree, ") + c.grouped + " entries");
  }
}

TEST(ProgressWords, EveryPhaseWithAndWithoutItsCounts) {
  struct Case {
    Progress progress;
    const char* expected;
  };
  const Case cases[] = {
      {in_phase(Phase::Loading, 5, 9), "loading what this device knows"},
      {in_phase(Phase::Journal, 0, 9), "taking the server's journal"},
      {in_phase(Phase::Journal, 1, 0), "taking the server's journal, 1 operations"},
      {in_phase(Phase::Journal, 1234, 0), "taking the server's journal, 1,234 operations"},
      {in_phase(Phase::Deciding, 5, 9), "working out what to do"},
      {in_phase(Phase::Applying, 7, 0), "applying the server's changes here"},
      {in_phase(Phase::Applying, 1, 1), "applying the server's changes here, 1 of 1 steps"},
      {in_phase(Phase::Uploading, 3, 0), "uploading"},
      {in_phase(Phase::Uploading, 2, 4096), "uploading, 2 of 4,096 chunks"},
      {in_phase(Phase::Committing, 3, 0), "sending commits"},
      {in_phase(Phase::Committing, 3, 10), "sending commits, 3 of 10"},
      {in_phase(Phase::Recording, 5, 9), "recording what it did"},
      {in_phase(Phase::Other, 5, 9), "busy"},
      {scanning(0, 0), "looking at the tree, 0 entries"},
      {scanning(0, 5), "looking at the tree, 0 of about 5 entries"},
      {scanning(1, 0), "looking at the tree, 1 entry"},
      {scanning(1, 1), "looking at the tree, 1 of about 1 entries"},
      {scanning(12, 10), "looking at the tree, 12 entries"},
      {scanning(10, 10), "looking at the tree, 10 of about 10 entries"},
      {scanning(1500, 2000000), "looking at the tree, 1,500 of about 2,000,000 entries"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol::doing(c.progress), c.expected);
  }
}

TEST(ProgressWords, Span) {
  struct Case {
    std::int64_t seconds;
    const char* expected;
  };
  const Case cases[] = {
      {-5, "0 s"},
      {std::numeric_limits<std::int64_t>::min(), "0 s"},
      {0, "0 s"},
      {59, "59 s"},
      {60, "1 min 0 s"},
      {125, "2 min 5 s"},
      {3599, "59 min 59 s"},
      {3600, "1 h 0 min"},
      {3659, "1 h 0 min"},
      {90061, "25 h 1 min"},
      {93780, "26 h 3 min"},
      {std::numeric_limits<std::int64_t>::max(), "2562047788015215 h 30 min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol::span(c.seconds), c.expected) << c.seconds;
  }
}

TEST(ProgressWords, BriefAddsTheTimeSinceTheRoundStarted) {
  Progress progress = in_phase(Phase::Committing, 3, 10);
  progress.started = 1000;
  EXPECT_EQ(protocol::brief(progress, 1125), "sending commits, 3 of 10, for 2 min 5 s");
  EXPECT_EQ(protocol::brief(progress, 1000), "sending commits, 3 of 10, for 0 s");
  // A start later than now, and starts so far apart that the difference overflows.
  EXPECT_EQ(protocol::brief(progress, 999), "sending commits, 3 of 10, for 0 s");
  progress.started = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(protocol::brief(progress, std::numeric_limits<std::int64_t>::max()),
            "sending commits, 3 of 10, for 2562047788015215 h 30 min");
  progress.started = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(protocol::brief(progress, std::numeric_limits<std::int64_t>::min()),
            "sending commits, 3 of 10, for 0 s");
}

TEST(ProgressWords, ByteSizes) {
  struct Case {
    std::uint64_t bytes;
    const char* expected;
  };
  constexpr std::uint64_t k_tib = std::uint64_t{1} << 40;
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1280, "1.2 KiB"}, // 1.25: the half goes to the even digit
      {1792, "1.8 KiB"}, // 1.75
      {1536, "1.5 KiB"},
      {2304, "2.2 KiB"}, // 2.25
      {1075, "1.0 KiB"}, // 1.0498…
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {std::uint64_t{3} << 30, "3.0 GiB"},
      {k_tib, "1.0 TiB"},
      {2048 * k_tib, "2048.0 TiB"},
      {std::numeric_limits<std::uint64_t>::max(), "16777216.0 TiB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol::byte_size_text(c.bytes), c.expected) << c.bytes;
  }
}

TEST(ProgressWords, DeletedEntrySizes) {
  using protocol::EntryKind;
  EXPECT_EQ(protocol::entry_size_text(EntryKind::File, 12, 0), "12 bytes");
  EXPECT_EQ(protocol::entry_size_text(EntryKind::File, 1536, 7), "1.5 KiB");
  EXPECT_EQ(protocol::entry_size_text(EntryKind::Dir, 12, 1), "1 file, 12 bytes");
  EXPECT_EQ(protocol::entry_size_text(EntryKind::Dir, 1280, 3), "3 files, 1.2 KiB");
  EXPECT_EQ(protocol::entry_size_text(EntryKind::Dir, 0, 0), "0 files, 0 bytes");
  EXPECT_EQ(protocol::entry_size_text(EntryKind::Symlink, 40, 1), "a symlink");

  protocol::DeletedItem item;
  item.kind = EntryKind::Dir;
  item.bytes = 1048576;
  item.files = 1234;
  EXPECT_EQ(protocol::entry_size_text(item), "1234 files, 1.0 MiB");
}

} // namespace
