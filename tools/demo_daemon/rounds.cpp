#include "demo_daemon/rounds.hpp"
#include "demo_daemon/wall_clock.hpp"

#include <sys/stat.h>

#include <ctime>
#include <iostream>

namespace demo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int k_phases = 6;

// Publishes a round's progress: at once at a phase change, otherwise at most every `every`.
class Reporter {
public:
  Reporter(DaemonState& state, std::chrono::milliseconds every) : m_state(state), m_every(every) {}

  void phase(protocol::Progress& progress, protocol::Phase phase, std::uint64_t total) {
    progress.phase = phase;
    progress.phase_since = wall_now();
    progress.done = 0;
    progress.total = total;
    publish(progress);
  }

  void maybe(const protocol::Progress& progress) {
    if (Clock::now() - m_last >= m_every) {
      publish(progress);
    }
  }

  void publish(const protocol::Progress& progress) {
    m_last = Clock::now();
    m_state.set_progress(progress);
  }

private:
  DaemonState& m_state;
  std::chrono::milliseconds m_every;
  Clock::time_point m_last{};
};

} // namespace

void Rounds::run() {
  while (m_state.wait_for_round(m_timings.settle)) {
    run_round();
  }
}

bool Rounds::run_round() {
  const auto slot = m_timings.duration / k_phases;
  Reporter reporter(m_state, m_timings.report_every);
  protocol::Progress progress;
  progress.started = wall_now();
  progress.round = static_cast<std::uint32_t>(m_state.status().syncs + 1);
  progress.entries_known = m_store.known_entries();

  // Each phase takes at least its share of the round; a pause or a stop ends the round there.
  auto phase_start = Clock::now();
  const auto rest_of_phase = [&] {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - phase_start);
    const bool slept = spent >= slot || m_state.pause_round(slot - spent);
    phase_start = Clock::now();
    return slept;
  };
  m_state.begin_sending();
  const auto cut_short = [&] {
    m_state.not_sent();
    (void)m_store.commit();
    m_state.set_head(m_store.head());
    m_state.finish_round(wall_now(), false);
    return false;
  };

  reporter.phase(progress, protocol::Phase::Loading, 1);
  progress.done = 1;
  reporter.publish(progress);
  if (!rest_of_phase()) {
    return cut_short();
  }

  reporter.phase(progress, protocol::Phase::Scanning, 0);
  const Tree tree = scan_tree(m_root, [&] {
    ++progress.entries;
    progress.done = progress.entries;
    progress.total = progress.entries;
    reporter.maybe(progress);
  });
  reporter.publish(progress);
  if (!rest_of_phase()) {
    return cut_short();
  }

  reporter.phase(progress, protocol::Phase::Deciding, tree.entries.size());
  const Plan plan = m_store.plan(tree);
  progress.done = tree.entries.size();
  progress.to_upload = plan.removals.size() + plan.moves.size() + plan.uploads.size();
  reporter.publish(progress);
  if (!rest_of_phase()) {
    return cut_short();
  }

  if (m_state.hold() == Hold::ServerDown) {
    // What was found waits here until the server answers.
    m_state.set_scan_skips(tree.skips);
    return cut_short();
  }

  reporter.phase(progress, protocol::Phase::Uploading, progress.to_upload);
  std::vector<std::string> skips = tree.skips;
  const auto sent_one = [&] {
    ++progress.uploaded;
    ++progress.done;
    reporter.maybe(progress);
  };
  for (const auto& path : plan.removals) {
    if (auto removed = m_store.remove(path, wall_now(), m_device_name); !removed) {
      std::cerr << "velto-demo-daemon: " << removed.error() << "\n";
    }
    sent_one();
  }
  for (const auto& [from, to] : plan.moves) {
    if (auto moved = m_store.move(from, to); !moved) {
      std::cerr << "velto-demo-daemon: " << moved.error() << "\n";
    }
    ++progress.moved;
    sent_one();
  }
  for (const auto& path : plan.uploads) {
    if (m_state.stopping() || m_state.hold() == Hold::PausedByPerson) {
      m_state.set_scan_skips(skips);
      return cut_short();
    }
    const TreeEntry& entry = tree.entries.at(path);
    if (entry.kind == protocol::EntryKind::File) {
      progress.reading = path;
      progress.reading_size = entry.size;
      reporter.maybe(progress);
    }
    auto sent = m_store.upload(m_root, path, entry);
    if (sent) {
      if (entry.kind == protocol::EntryKind::File) {
        ++progress.files_read;
        progress.bytes_read += *sent;
      }
    } else {
      // Gone since the scan: the next round sees it removed. Anything else is reported.
      struct stat info{};
      if (::lstat((m_root / path).c_str(), &info) == 0) {
        skips.push_back(path + ": could not be read");
      }
    }
    sent_one();
  }
  progress.reading.reset();
  progress.reading_size = 0;
  reporter.publish(progress);
  m_state.set_scan_skips(skips);
  m_state.sent();
  if (!rest_of_phase()) {
    return cut_short();
  }

  reporter.phase(progress, protocol::Phase::Committing, 1);
  if (auto committed = m_store.commit(); !committed) {
    std::cerr << "velto-demo-daemon: " << committed.error() << "\n";
  }
  m_state.set_head(m_store.head());
  progress.done = 1;
  reporter.publish(progress);
  if (!rest_of_phase()) {
    return cut_short();
  }

  reporter.phase(progress, protocol::Phase::Recording, 1);
  progress.done = 1;
  reporter.publish(progress);
  if (!rest_of_phase()) {
    return cut_short();
  }
  m_state.finish_round(wall_now(), true);
  return true;
}

} // namespace demo
