#pragma once
// The status of a busy root that the benchmarks decode and push: syncing, with progress and 100
// entries of recent activity (about 11 KB on the wire).

#include "protocol/messages.hpp"

#include <cstdint>
#include <string>

namespace bench_support {

inline protocol::DaemonStatus busy_status(std::uint32_t pid) {
  using namespace protocol;
  DaemonStatus status;
  status.pid = pid;
  status.state = "syncing";
  status.last_sync = 1'700'000'000;
  status.last_synced = 1'700'000'000;
  status.head = 987'654;
  status.syncs = 321;
  status.watched = 1200;
  status.syncing = true;
  status.progress = Progress{1'700'000'000,
                             12,
                             Phase::Uploading,
                             1'700'000'010,
                             5000,
                             4800,
                             40,
                             123456,
                             "Movies/holiday.mov",
                             1 << 30,
                             3,
                             10,
                             0,
                             0,
                             3,
                             10,
                             0};
  for (int index = 0; index < 100; ++index) {
    status.recent.push_back(Activity{1'700'000'000 - index, index % 2 == 0 ? Direction::Up : Direction::Down,
                                     Change::Changed, "Documents/notes/day-" + std::to_string(index) + ".md",
                                     std::nullopt});
  }
  status.root = "/home/ann/Velto";
  status.root_id = "0123456789abcdef0123";
  status.server = "https://velto.example";
  status.version = "1.4.2";
  return status;
}

} // namespace bench_support
