#include "app/probe.hpp"
#include "protocol/codec.hpp"
#include "status/time_words.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using testing_support::FakeDaemon;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

constexpr protocol::Time k_day_before = 1700000000; // 14 Nov 2023 22:13:20 UTC

class Probe : public ::testing::Test {
protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }

  std::string run(bool conflicts, int* status = nullptr,
                  std::chrono::milliseconds status_timeout = std::chrono::seconds(20)) {
    app::CapturedOutput out;
    app::ProbeOptions options;
    options.conflicts = conflicts;
    options.status_timeout = status_timeout;
    options.conflicts_timeout = std::chrono::seconds(20);
    const int exit_status = app::run_probe(options, out);
    if (status != nullptr) {
      *status = exit_status;
    }
    return out.joined();
  }

  void write_registry(const std::string& roots) {
    write_text(dir / "roots.json", "{\"roots\": [" + roots + "]}");
  }

  std::string root(const std::string& path, const std::string& id) {
    return R"({"path": ")" + path + R"(", "root_id": ")" + id + R"(", "server": "https://s", "added": 1})";
  }

  std::string make_root_folder(const std::string& name, const std::string& id) {
    write_text(dir / name / ".velto/root-id", id + "\n");
    return (dir / name).string();
  }

  TempDir dir;
  ScopedEnv user_dir{"VELTO_USER_DIR", dir.path().string()};
  ScopedEnv tz{"TZ", "UTC"};
};

protocol::DaemonStatus synced_status() {
  protocol::DaemonStatus status;
  status.pid = 42;
  status.state = "idle";
  status.last_synced = k_day_before;
  status.head = 7;
  status.syncs = 3;
  status.watched = 2;
  using protocol::Change;
  using protocol::Direction;
  const std::pair<Direction, Change> kinds[] = {
      {Direction::Up, Change::Moved},     {Direction::Down, Change::Added},
      {Direction::Up, Change::Conflict},  {Direction::Up, Change::Metadata},
      {Direction::Down, Change::Removed}, {Direction::Up, Change::Changed},
      {Direction::Up, Change::Added}};
  for (std::size_t index = 0; index < std::size(kinds); ++index) {
    protocol::Activity activity;
    activity.time = k_day_before - static_cast<protocol::Time>(index) * 60;
    activity.direction = kinds[index].first;
    activity.change = kinds[index].second;
    activity.path = "f" + std::to_string(index);
    if (activity.change == Change::Moved) {
      activity.to = "g0";
    }
    status.recent.push_back(activity);
  }
  return status;
}

TEST_F(Probe, ReportsAnAnsweringRootWithItsRecentChangesAndConflicts) {
  const std::string path = make_root_folder("Photos", "r-photos");
  write_registry(root(path, "r-photos"));

  protocol::reply::Conflicts open;
  open.open.push_back(
      {11, k_day_before, "laptop", "/p/a (conflict).txt", "/p/a.txt", "a (conflict).txt", "a.txt"});
  open.open.push_back(
      {12, k_day_before, "phone", std::nullopt, std::nullopt, "b (conflict).txt", std::nullopt});
  FakeDaemon daemon("r-photos",
                    {FakeDaemon::answer({protocol::write_reply(protocol::reply::Status{synced_status()})}),
                     FakeDaemon::answer({protocol::write_reply(open)})});

  int status = -1;
  const std::string report = run(true, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report,
            "registry: " + (dir / "roots.json").string() +
                ": 1 root\n"
                "\n" +
                path +
                "\n"
                "  root r-photos, server https://s\n"
                "  synced: synced at 14 Nov 22:13\n"
                "  daemon ? (process 42), at sequence 7, 3 syncs, 2 folders watched\n"
                "  recent, newest first, 7 kept:\n"
                "    14 Nov 22:13 sent moved f0 -> g0\n"
                "    14 Nov 22:12 came added f1\n"
                "    14 Nov 22:11 sent conflict copy made f2\n"
                "    14 Nov 22:10 sent metadata changed f3\n"
                "    14 Nov 22:09 came removed f4\n"
                "  problems: none\n"
                "  conflicts, 2 open:\n"
                "    11 14 Nov 22:13 from laptop: a (conflict).txt against a.txt\n"
                "    12 14 Nov 22:13 from phone: b (conflict).txt against what is since deleted (the copy is "
                "not here)\n"
                "tray icon: synced\n"
                "updates: auto, tray 0.1.21, never asked\n");
  EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"op":"status"})", R"({"op":"conflicts"})"}));
}

TEST_F(Probe, RootsThatDoNotAnswerAreJudgedByHowTheAskFailed) {
  const std::string busy = make_root_folder("Busy", "r-busy");
  const std::string odd = make_root_folder("Odd", "r-odd");
  const std::string gone = (dir / "Gone").string();
  write_registry(root(busy, "r-busy") + "," + root(odd, "r-odd") + "," + root(gone, "r-gone"));
  FakeDaemon busy_daemon("r-busy",
                         {FakeDaemon::answer({R"({"reply":"error","text":"the journal is locked"})"})});
  FakeDaemon odd_daemon("r-odd", {FakeDaemon::answer({R"({"reply":"done"})"})});

  const std::string report = run(true);
  EXPECT_NE(report.find("\n" + busy +
                        "\n  root r-busy, server https://s\n"
                        "  not running: not reached: the journal is locked\n"
                        "  problems:\n"
                        "    - Its daemon cannot be reached: the journal is locked\n"
                        "      The tray tries again by itself; if it stays, the daemon's log says more.\n\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n  not running: not reached: the daemon answered Done\n"), std::string::npos)
      << report;
  EXPECT_NE(
      report.find("\n" + gone + "\n  root r-gone, server https://s\n  not running: not running, since "),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("    - This folder is not there, or not a root: " + gone + "\n"), std::string::npos);
  // Conflicts are asked only of answering daemons: none of these gets a conflicts line.
  EXPECT_EQ(report.find("conflicts"), std::string::npos) << report;
  EXPECT_EQ(busy_daemon.requests(), std::vector<std::string>{R"({"op":"status"})"});
  EXPECT_NE(report.find("\ntray icon: not running\n"), std::string::npos);
}

TEST_F(Probe, ADaemonThatNeverAnswersCostsOnlyTheTimeOut) {
  const std::string slow = make_root_folder("Slow", "r-slow");
  write_registry(root(slow, "r-slow"));
  FakeDaemon daemon("r-slow", {{testing_support::read_request(), testing_support::hold_open()}});
  const std::string report = run(true, nullptr, std::chrono::milliseconds(200));
  EXPECT_NE(report.find("\n  not running: not reached: the daemon did not answer within 0.2 s\n"),
            std::string::npos)
      << report;
}

TEST_F(Probe, ControlCharactersInWhatItQuotesCannotForgeLinesOrReachTheTerminal) {
  const std::string folder = make_root_folder("Tricky", "r-tricky");
  write_registry(root(folder, "r-tricky"));
  const std::string forged = "refused\nroot FAKE\n  synced: all good\x1b[2J\a\r\xc2\x9b";
  FakeDaemon daemon("r-tricky",
                    {{testing_support::read_request(),
                      testing_support::write_line(protocol::write_reply(protocol::reply::Error{forged}))}});
  const std::string report = run(false);
  EXPECT_NE(report.find(": not reached: refused\\nroot FAKE\\n  synced: all good\\x1b[2J\\x07\\r\\u009b\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("\nroot FAKE"), std::string::npos) << report;
}

TEST_F(Probe, EmptyRegistryWithBrokenSettingsAndAnUpdateState) {
  write_registry("");
  write_text(dir / "tray.json", "[1, 2]");
  write_text(dir / "update-state.json", R"({"checked": 0, "latest": "0.2.0", "available": "0.2.0"})");
  int status = -1;
  const std::string report = run(false, &status);
  EXPECT_EQ(status, 0);
  const std::string file = (dir / "tray.json").string();
  EXPECT_EQ(report.substr(0, report.find('\n') + 1).rfind("settings: cannot read " + file + ": ", 0), 0U)
      << report;
  EXPECT_NE(report.find(": using the defaults\nregistry: " + (dir / "roots.json").string() +
                        ": 0 roots\ntray icon: not running\n"
                        "updates: auto, tray 0.1.21, last asked never, latest 0.2.0\n"
                        "  0.2.0 is available: not installed\n"),
            std::string::npos)
      << report;
}

} // namespace
