#include "settings/settings.hpp"
#include "status/condition.hpp"
#include "status/folder_check.hpp"
#include "support/temp_dir.hpp"
#include "support/utc_settings.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>

namespace {

using protocol::DaemonStatus;
using status::Light;
using status::Problem;
using status::RootState;

// Times in these tests are read on the 24-hour clock in UTC.
class Condition : public testing_support::UtcSettingsTest {
protected:
  // A root whose folder holds its id file, as a healthy root does.
  registry::RootEntry root_with_folder(const std::string& id_file_text) {
    registry::RootEntry entry;
    entry.path = (m_dir / "Documents").string();
    entry.root_id = "r1";
    testing_support::write_text(m_dir / "Documents" / ".velto" / "root-id", id_file_text);
    return entry;
  }
};

// 2023-12-13 14:00 UTC, and 09:05 that morning.
constexpr protocol::Time k_now = 1702476000;
constexpr protocol::Time k_morning = 1702458300;
constexpr protocol::Time k_yesterday = k_morning - 86400;

// A daemon that has synced and has nothing to say.
DaemonStatus synced_status() {
  DaemonStatus status;
  status.state = "idle";
  status.last_synced = k_morning;
  return status;
}

RootState answered(const std::function<void(DaemonStatus&)>& change) {
  DaemonStatus status = synced_status();
  change(status);
  return status::Answered{std::move(status)};
}

const std::string k_paused_itself_todo = "It waits for a person: deal with the reason, and it goes on; "
                                         "`velto status` in the folder says what it would "
                                         "do.";
const std::string k_sync_failed_todo =
    "The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log says more.";
const std::string k_feed_down_todo =
    "Changes here are kept and wait, and go up once it answers: check the network or the server.";
const std::string k_not_applied_todo =
    "The server keeps it, so nothing is lost; this filesystem refused it here.";
const std::string k_missing_folder_todo =
    "If its disk is not mounted, mount it: a daemon pauses rather than taking "
    "a missing folder for deletes. If it is gone for good, Forget takes it off "
    "this list.";
const std::string k_no_daemon_todo = "Its changes are kept and wait until one runs: start the service that "
                                     "runs `velto daemon` here, or run it.";

TEST_F(Condition, LightRulesInOrder) {
  struct Case {
    const char* name;
    RootState state;
    Light light;
  };
  const Case cases[] = {
      {"connecting", status::Connecting{}, Light::NotRunning},
      {"no daemon", status::NoDaemon{k_morning, "the daemon stopped"}, Light::NotRunning},
      {"untrusted", status::Untrusted{k_morning, "a program of user 7"}, Light::NotRunning},
      {"unreachable", status::Unreachable{k_morning, "late"}, Light::NotRunning},
      {"out of open files", status::OutOfFiles{k_morning, "the tray has no open files to spare"},
       Light::NotRunning},
      {"error", answered([](DaemonStatus& s) { s.state = "error"; }), Light::Error},
      {"feed down outranks a pause by you", answered([](DaemonStatus& s) {
         s.feed_down = "offline";
         s.paused_since = k_morning;
       }),
       Light::Error},
      {"paused by the daemon itself", answered([](DaemonStatus& s) { s.state = "paused"; }), Light::Error},
      {"paused by you", answered([](DaemonStatus& s) {
         s.state = "paused";
         s.paused_since = k_morning;
       }),
       Light::Paused},
      {"paused_since with another state", answered([](DaemonStatus& s) {
         s.paused_since = k_morning;
         s.syncing = true;
       }),
       Light::Paused},
      {"syncing", answered([](DaemonStatus& s) { s.syncing = true; }), Light::Syncing},
      {"starting", answered([](DaemonStatus& s) { s.state = ""; }), Light::Syncing},
      {"partial while syncing", answered([](DaemonStatus& s) {
         s.state = "partial";
         s.syncing = true;
       }),
       Light::Syncing},
      {"partial", answered([](DaemonStatus& s) { s.state = "partial"; }), Light::Waiting},
      {"waiting", answered([](DaemonStatus& s) { s.waiting = protocol::Waiting{k_now + 60, "quota"}; }),
       Light::Waiting},
      {"unwatched folders", answered([](DaemonStatus& s) { s.unwatched = 1; }), Light::Waiting},
      {"synced", answered([](DaemonStatus&) {}), Light::Synced},
      {"skips and not-applied entries alone stay synced", answered([](DaemonStatus& s) {
         s.skips = {"a: could not be read"};
         s.not_applied_count = 4;
       }),
       Light::Synced},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::light_of(c.state), c.light) << c.name;
  }
}

TEST_F(Condition, LightWordsNamesAndTheOverallLight) {
  struct Case {
    Light light;
    const char* word;
    const char* name;
  };
  const Case cases[] = {
      {Light::Synced, "synced", "synced"},        {Light::Syncing, "syncing", "syncing"},
      {Light::Waiting, "waiting", "waiting"},     {Light::Paused, "paused", "paused"},
      {Light::Error, "needs attention", "error"}, {Light::NotRunning, "not running", "not_running"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::light_word(c.light), c.word);
    EXPECT_EQ(status::light_name(c.light), c.name);
  }

  const std::vector<Light> mixed = {Light::Synced, Light::Paused, Light::Syncing};
  EXPECT_EQ(status::overall_light(mixed), Light::Paused);
  EXPECT_EQ(status::overall_light(std::vector<Light>{Light::Synced, Light::NotRunning}), Light::NotRunning);
  EXPECT_EQ(status::overall_light(std::vector<Light>{Light::Error, Light::Waiting}), Light::Error);
  EXPECT_EQ(status::overall_light(std::vector<Light>{Light::Synced}), Light::Synced);
  EXPECT_EQ(status::overall_light(std::vector<Light>{}), Light::NotRunning);

  // Over views that hold a state, as the hub keeps them.
  struct View {
    RootState state;
  };
  std::vector<View> views;
  EXPECT_EQ(status::overall_light(views), Light::NotRunning);
  views.push_back({answered([](DaemonStatus&) {})});
  EXPECT_EQ(status::overall_light(views), Light::Synced);
  views.push_back({answered([](DaemonStatus& s) { s.syncing = true; })});
  EXPECT_EQ(status::overall_light(views), Light::Syncing);
  views.push_back({status::Connecting{}});
  EXPECT_EQ(status::overall_light(views), Light::NotRunning);
}

TEST_F(Condition, Headlines) {
  protocol::Progress progress;
  progress.phase = protocol::Phase::Committing;
  progress.done = 3;
  progress.total = 10;
  progress.started = k_now - 125;
  struct Case {
    const char* name;
    RootState state;
    const char* headline;
  };
  const Case cases[] = {
      {"connecting", status::Connecting{}, "connecting to its daemon"},
      {"no daemon", status::NoDaemon{k_morning, "the daemon stopped"}, "not running, since 09:05"},
      {"no daemon since yesterday", status::NoDaemon{k_yesterday, ""}, "not running, since 12 Dec 09:05"},
      {"untrusted", status::Untrusted{k_morning, "a program of user 7, not this one, answers"},
       "not reached: a program of user 7, not this one, answers"},
      {"unreachable", status::Unreachable{k_morning, "the daemon did not answer within 5 s"},
       "not reached: the daemon did not answer within 5 s"},
      {"out of open files",
       status::OutOfFiles{k_morning, "the tray has no open files to spare (its limit is 1024)"},
       "not reached: the tray has no open files to spare (its limit is 1024)"},
      {"feed down first", answered([](DaemonStatus& s) {
         s.state = "error";
         s.feed_down = "connection refused";
       }),
       "cannot reach the server: connection refused"},
      {"paused by you", answered([](DaemonStatus& s) {
         s.state = "paused";
         s.paused_since = k_yesterday;
       }),
       "paused by you since 12 Dec 09:05"},
      {"paused itself", answered([](DaemonStatus& s) { s.state = "paused"; }),
       "paused: it waits for a person"},
      {"paused itself with a reason", answered([](DaemonStatus& s) {
         s.state = "paused";
         s.detail = "the folder is missing";
       }),
       "paused: the folder is missing"},
      {"error", answered([](DaemonStatus& s) { s.state = "error"; }), "sync failed: see its log"},
      {"error with a reason", answered([](DaemonStatus& s) {
         s.state = "error";
         s.detail = "disk full";
       }),
       "sync failed: disk full"},
      {"starting", answered([](DaemonStatus& s) { s.state = ""; }), "starting"},
      {"syncing with progress", answered([&](DaemonStatus& s) {
         s.state = "syncing";
         s.syncing = true;
         s.progress = progress;
       }),
       "syncing: sending commits, 3 of 10, for 2 min 5 s"},
      {"syncing without progress", answered([](DaemonStatus& s) {
         s.state = "syncing";
         s.syncing = true;
       }),
       "syncing"},
      {"progress without syncing still reads synced",
       answered([&](DaemonStatus& s) { s.progress = progress; }), "synced at 09:05"},
      {"partial while syncing", answered([&](DaemonStatus& s) {
         s.state = "partial";
         s.detail = "2 files wait";
         s.syncing = true;
         s.progress = progress;
       }),
       "syncing: sending commits, 3 of 10, for 2 min 5 s"},
      {"partial", answered([](DaemonStatus& s) { s.state = "partial"; }), "partly synced: some changes wait"},
      {"partial with a reason", answered([](DaemonStatus& s) {
         s.state = "partial";
         s.detail = "2 files wait";
       }),
       "partly synced: 2 files wait"},
      {"waiting", answered([](DaemonStatus& s) {
         s.waiting = protocol::Waiting{k_now + 3600, "the server asked to wait"};
       }),
       "changes wait until 15:00: the server asked to wait"},
      {"never synced", answered([](DaemonStatus& s) { s.last_synced = 0; }), "not fully synced yet"},
      {"synced", answered([](DaemonStatus&) {}), "synced at 09:05"},
      {"synced yesterday", answered([](DaemonStatus& s) { s.last_synced = k_yesterday; }),
       "synced at 12 Dec 09:05"},
      // A pause by you under another state is not a paused headline: the first that applies after it.
      {"paused_since, partial", answered([](DaemonStatus& s) {
         s.paused_since = k_morning;
         s.state = "partial";
       }),
       "partly synced: some changes wait"},
      {"paused_since, waiting", answered([](DaemonStatus& s) {
         s.paused_since = k_morning;
         s.waiting = protocol::Waiting{k_now + 60, "quota"};
       }),
       "changes wait until 14:01: quota"},
      {"paused_since, never synced", answered([](DaemonStatus& s) {
         s.paused_since = k_morning;
         s.last_synced = 0;
       }),
       "not fully synced yet"},
      {"paused_since, syncing", answered([](DaemonStatus& s) {
         s.paused_since = k_morning;
         s.syncing = true;
       }),
       "synced at 09:05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::headline(c.state, k_now), c.headline) << c.name;
  }
}

TEST_F(Condition, HeadlineFollowsTheClockSetting) {
  ASSERT_TRUE(settings::set_clock(settings::Clock::H12).has_value());
  EXPECT_EQ(status::headline(answered([](DaemonStatus&) {}), k_now), "synced at 9:05 AM");
  EXPECT_EQ(status::headline(status::NoDaemon{k_yesterday, ""}, k_now), "not running, since 12 Dec 9:05 AM");
}

TEST_F(Condition, ProblemsOfAnAnsweringRootInOrder) {
  const RootState state = answered([](DaemonStatus& s) {
    s.state = "partial";
    s.paused_since = k_yesterday;
    s.feed_down = "no route to host";
    s.waiting = protocol::Waiting{k_now + 60, "the server is busy"};
    s.unwatched = 3;
    s.watch_limit_reached = true;
    s.skips = {"a/fifo: named pipes are not synced", "b: no known reason"};
    s.not_applied = {{"c/d", "name too long", k_morning}, {"e", "read-only file system", k_yesterday}};
    s.not_applied_count = 5;
  });
  const std::vector<Problem> expected = {
      {"Some changes did not sync: see below", "The daemon retries them; below is why each waits."},
      {"Paused by you since 12 Dec 09:05",
       "Resume from the menu: what changed meanwhile is kept, and syncs then."},
      {"The server cannot be reached: no route to host", k_feed_down_todo},
      {"Changes wait until 14:01: the server is busy", "Nothing to do: the daemon goes on by itself then."},
      {"3 folders are not watched, so changes in them wait for a full sync",
       "Raise fs.inotify.max_user_watches."},
      {"a/fifo: named pipes are not synced", "move it out of the sync root to stop this report"},
      {"b: no known reason", ""},
      {"Not applied here: c/d: name too long (since 09:05)", k_not_applied_todo},
      {"Not applied here: e: read-only file system (since 12 Dec 09:05)", k_not_applied_todo},
      {"And 3 more not applied here", "`velto status` in the folder lists them."},
  };
  EXPECT_EQ(status::problems(state, std::nullopt, k_now), expected);
}

TEST_F(Condition, ProblemsStepByStep) {
  struct Case {
    const char* name;
    RootState state;
    std::vector<Problem> expected;
  };
  const Case cases[] = {
      {"synced", answered([](DaemonStatus&) {}), {}},
      {"paused itself, no reason",
       answered([](DaemonStatus& s) { s.state = "paused"; }),
       {{"Sync paused itself: no reason given", k_paused_itself_todo}}},
      {"paused itself, a reason",
       answered([](DaemonStatus& s) {
         s.state = "paused";
         s.detail = "the disk is gone";
       }),
       {{"Sync paused itself: the disk is gone", k_paused_itself_todo}}},
      {"paused by you: no step-one problem",
       answered([](DaemonStatus& s) {
         s.state = "paused";
         s.paused_since = k_morning;
       }),
       {{"Paused by you since 09:05",
         "Resume from the menu: what changed meanwhile is kept, and syncs then."}}},
      {"partial with a reason",
       answered([](DaemonStatus& s) {
         s.state = "partial";
         s.detail = "2 wait";
       }),
       {{"Some changes did not sync: 2 wait", "The daemon retries them; below is why each waits."}}},
      {"error then feed down",
       answered([](DaemonStatus& s) {
         s.state = "error";
         s.feed_down = "timed out";
       }),
       {{"Sync failed: no reason given", k_sync_failed_todo},
        {"The server cannot be reached: timed out", k_feed_down_todo}}},
      {"error with a reason",
       answered([](DaemonStatus& s) {
         s.state = "error";
         s.detail = "disk full";
       }),
       {{"Sync failed: disk full", k_sync_failed_todo}}},
      {"one unwatched folder below the limit",
       answered([](DaemonStatus& s) { s.unwatched = 1; }),
       {{"1 folders are not watched, so changes in them wait for a full sync",
         "The full sync the daemon runs regularly finds them."}}},
      {"not applied count equal to the list",
       answered([](DaemonStatus& s) {
         s.not_applied = {{"x", "bad name", k_morning}, {"y", "bad name", k_morning}};
         s.not_applied_count = 2;
       }),
       {{"Not applied here: x: bad name (since 09:05)", k_not_applied_todo},
        {"Not applied here: y: bad name (since 09:05)", k_not_applied_todo}}},
      {"not applied count below the list",
       answered([](DaemonStatus& s) {
         s.not_applied = {{"x", "bad name", k_morning}};
         s.not_applied_count = 0;
       }),
       {{"Not applied here: x: bad name (since 09:05)", k_not_applied_todo}}},
      {"only a count",
       answered([](DaemonStatus& s) { s.not_applied_count = 1234; }),
       {{"And 1234 more not applied here", "`velto status` in the folder lists them."}}},
      {"connecting", status::Connecting{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::problems(c.state, std::nullopt, k_now), c.expected) << c.name;
  }
}

TEST_F(Condition, SkipReasonsGiveTheirToDos) {
  const std::string move_out = "move it out of the sync root to stop this report";
  struct Case {
    std::string line;
    std::string todo;
  };
  const Case cases[] = {
      {"a: named pipes are not synced", move_out},
      {"a: sockets are not synced", move_out},
      {"a: character devices are not synced", move_out},
      {"a: block devices are not synced", move_out},
      {"mnt: another filesystem is mounted here; sync does not cross mounts",
       "sync that filesystem as its own root"},
      {"a: waiting for permission", "give this user access to it, or let the program that blocks it allow "
                                    "it; it is tried again by itself, and "
                                    "until then it stays as it was, never taken for deleted"},
      {"a: file keeps changing", "sync again once it has stopped changing"},
      {"a: vanished while being scanned", "sync again"},
      {"a: destination cannot represent this", "the server keeps the data; read it with `velto export`"},
      {"a: this filesystem cannot hold this name", "the server and other devices keep it, and it comes here "
                                                   "once renamed there or the name in its way here is "
                                                   "gone; read it with `velto export`"},
      {"a: something this device excludes is at that name",
       "move what is here, and the server's comes; or bring it in, by `velto include --merge` for a copy "
       "`velto "
       "status` lists as left here, or by changing the rule"},
      {"a: could not be read", "check the disk, then sync again"},
      {"a: this kind of entry is not synced here", move_out},
      {"A.txt: the server has this name in another form, which this filesystem takes for the same name",
       "rename it here to the server's form, and the two merge; until then it does not go up, nor the "
       "server's come "
       "down"},
      {"shared/x: this folder is read-only for you, so a change made here is not uploaded",
       "it stays here as it is; to keep it, move it out of the sync root, and the server's version comes "
       "back; or "
       "ask a manager of the folder for write access, and it goes up"},
      // The reason may stand anywhere after its ": ", with more text after it.
      {"dir/a: b: file keeps changing (3 times)", "sync again once it has stopped changing"},
      // Two reasons: the earlier in the table wins, wherever each stands in the line.
      {"a: could not be read: sockets are not synced", move_out},
      {"a: file keeps changing; then: vanished while being scanned",
       "sync again once it has stopped changing"},
      // Without ": " right before it, a reason does not count.
      {"named pipes are not synced", ""},
      {"a - named pipes are not synced", ""},
      {"a:named pipes are not synced", ""},
      {"a:  named pipes are not synced", ""},
      {"a: Named pipes are not synced", ""},
      {"a: something new", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::skip_todo(c.line), c.todo) << c.line;
  }
}

TEST_F(Condition, FailedRootsCheckTheirFolderFirst) {
  registry::RootEntry missing;
  missing.path = (m_dir / "gone").string();
  missing.root_id = "r1";
  const Problem missing_problem{"This folder is not there, or not a root: " + missing.path,
                                k_missing_folder_todo};
  const Problem no_daemon{"No daemon answers for this folder, since 09:05", k_no_daemon_todo};

  // The folder check as the hub makes it when it stores a state.
  const auto problems = [](const registry::RootEntry& entry, const RootState& state, protocol::Time now) {
    return status::problems(state, status::folder_check_for(entry, state), now);
  };
  const auto is_gone = [](const registry::RootEntry& entry, const RootState& state) {
    return status::is_gone(state, status::folder_check_for(entry, state));
  };

  using Problems = std::vector<Problem>;
  EXPECT_EQ(problems(missing, status::NoDaemon{k_morning, "note"}, k_now),
            (Problems{missing_problem, no_daemon}));
  EXPECT_EQ(problems(missing, status::Untrusted{k_morning, "a program of user 7 answers"}, k_now),
            (Problems{missing_problem,
                      {"Its daemon's address is not to be trusted: a program of user 7 answers",
                       "Find what holds it: this user's daemon cannot answer there while it does."}}));
  EXPECT_EQ(problems(missing, status::Unreachable{k_morning, "the daemon closed without an answer"}, k_now),
            (Problems{missing_problem,
                      {"Its daemon cannot be reached: the daemon closed without an answer",
                       "The tray tries again by itself; if it stays, the daemon's log says more."}}));
  // The tray's own limit is not blamed on the daemon, and says what lifts it.
  EXPECT_EQ(
      problems(missing,
               status::OutOfFiles{k_morning, "the tray has no open files to spare (its limit is 1024)"},
               k_now),
      (Problems{missing_problem,
                {"Its daemon is not reached: the tray has no open files to spare (its limit is 1024)",
                 "The daemon is not at fault, and the tray tries again by itself. To follow every root at "
                 "once, raise the tray's limit on open files (the session's LimitNOFILE=, or `nofile` in "
                 "/etc/security/limits.conf) and start the tray again."}}));
  // Connecting and answering roots are not checked.
  EXPECT_EQ(problems(missing, status::Connecting{}, k_now), Problems{});
  EXPECT_EQ(problems(missing, answered([](DaemonStatus&) {}), k_now), Problems{});
  EXPECT_TRUE(is_gone(missing, status::NoDaemon{k_morning, ""}));
  EXPECT_FALSE(is_gone(missing, status::Connecting{}));
  EXPECT_FALSE(is_gone(missing, answered([](DaemonStatus&) {})));

  // The folder still holds this root (white space around the id does not count).
  const registry::RootEntry here = root_with_folder("\n r1 \t\n");
  EXPECT_EQ(problems(here, status::NoDaemon{k_morning, "note"}, k_now), Problems{no_daemon});
  EXPECT_FALSE(is_gone(here, status::NoDaemon{k_morning, ""}));
}

TEST_F(Condition, FolderCheck) {
  registry::RootEntry entry;
  entry.root_id = "r1";
  struct Case {
    const char* name;
    std::optional<std::string> folder_file; // none: no folder at all
    std::optional<std::string> what;        // none: no problem
  };
  const std::string path = (m_dir / "Documents").string();
  const std::string not_there = "This folder is not there, or not a root: " + path;
  const Case cases[] = {
      {"no folder", std::nullopt, not_there},
      {"same id", std::string("r1\n"), std::nullopt},
      {"another id", std::string("r2"), "Another root is at " + path + " now"},
      {"an empty id file", std::string(""), "Another root is at " + path + " now"},
      {"not text", std::string("r1\xFF"), not_there},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(m_dir / "Documents");
    entry.path = path;
    if (c.folder_file) {
      testing_support::write_text(m_dir / "Documents" / ".velto" / "root-id", *c.folder_file);
    }
    const auto problem = status::folder_check(entry);
    ASSERT_EQ(problem.has_value(), c.what.has_value()) << c.name;
    if (problem) {
      EXPECT_EQ(problem->what, *c.what) << c.name;
    }
  }
  std::filesystem::remove_all(m_dir / "Documents");
  std::filesystem::create_directories(m_dir / "Documents");
  EXPECT_EQ(status::folder_check(entry)->what, not_there) << "a folder without the id file";
  const auto other = status::folder_check(root_with_folder("r2"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->todo,
            "This one may have moved: `velto status` in the folder says which it is. If it is gone "
            "for good, Forget takes it off this list.");
}

TEST_F(Condition, ConditionOfARootAgreesWithThePieces) {
  registry::RootEntry missing;
  missing.path = (m_dir / "gone").string();
  missing.root_id = "r1";
  const RootState states[] = {
      status::Connecting{},
      status::NoDaemon{k_morning, "x"},
      answered([](DaemonStatus& s) {
        s.state = "error";
        s.skips = {"a: could not be read"};
      }),
  };
  for (const RootState& state : states) {
    const std::optional<Problem> folder = status::folder_check_for(missing, state);
    const auto condition = status::condition_of(state, folder, k_now);
    EXPECT_EQ(condition.light, status::light_of(state));
    EXPECT_EQ(condition.headline, status::headline(state, k_now));
    EXPECT_EQ(condition.problems, status::problems(state, folder, k_now));
    EXPECT_EQ(condition.gone, status::is_gone(state, folder));
  }
}

TEST(RootName, LastOrdinaryComponentOrTheWholePath) {
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"/Users/ann/Documents", "Documents"},
      {"/Users/ann/Documents/", "Documents"},
      {"/Users/ann/Documents//", "Documents"},
      {"/Users/ann/Documents/.", "Documents"},
      {"Documents", "Documents"},
      {"./Documents", "Documents"},
      {"/Users/ann/My Files", "My Files"},
      {"/Users/ann/.hidden", ".hidden"},
      {"/Users/ann/..", "/Users/ann/.."},
      {"/", "/"},
      {"//", "//"},
      {".", "."},
      {"./", "./"},
      {"", ""},
      {"/Users/ann/caf\xC3\xA9", "caf\xC3\xA9"},
      {"/Users/ann/bad\xFFname", "bad\xEF\xBF\xBDname"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status::root_name(c.path), c.name) << c.path;
  }
}

} // namespace
