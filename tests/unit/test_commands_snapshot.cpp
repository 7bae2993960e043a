#include "commands/snapshot.hpp"
#include "protocol/codec.hpp"
#include "protocol/names.hpp"
#include "settings/settings.hpp"
#include "status/folder_check.hpp"
#include "status/hub.hpp"
#include "support/temp_dir.hpp"
#include "support/utc_settings.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::write_text;

// 2023-12-13 14:00 UTC, and 09:05 that morning.
constexpr protocol::Time k_now = 1702476000;
constexpr protocol::Time k_morning = 1702458300;
constexpr protocol::Time k_yesterday = k_morning - 86400;

// Times are read in UTC on the clock in force, which is the default 24-hour one.
class WindowSnapshot : public testing_support::UtcSettingsTest {
protected:
  // `text` with every "@" replaced by the temporary folder's path.
  std::string at_temp(std::string text) const {
    const std::string folder = m_dir.path().string();
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size())) {
      text.replace(at, 1, folder);
    }
    return text;
  }

  status::RootView root(const std::string& id, const std::string& folder, status::RootState state) const {
    status::RootView view;
    view.entry.path = (m_dir / folder).string();
    view.entry.root_id = id;
    view.entry.server = "https://sync.example.net";
    view.entry.added = 1;
    view.state = std::move(state);
    // As the hub stores it: the folder is looked at when the state is stored, not when it is drawn.
    view.folder_problem = status::folder_check_for(view.entry, view.state);
    return view;
  }

  commands::SnapshotInputs inputs() const {
    commands::SnapshotInputs in;
    in.now = k_now;
    in.settings_path = m_dir / "user" / "tray.json";
    in.file_manager = "the file manager";
    in.update.policy = protocol::Policy::Notify;
    in.update.tray_version = "0.9.0";
    in.update.checked_when = "09:05";
    in.update.latest = "1.5.0";
    in.update.rejected = {"1.4.9"};
    in.update.can_ask = true;
    return in;
  }
};

// The snapshot's text read back. Its text must be exactly the compact form of what it reads as.
util::Json written(const status::HubCopy& copy, const commands::SnapshotInputs& inputs) {
  const std::string text = commands::write_snapshot(copy, inputs);
  auto value = util::parse_json(text);
  if (!value) {
    ADD_FAILURE() << value.error();
    return nullptr;
  }
  EXPECT_EQ(value->dump(), text);
  return std::move(*value);
}

// A conflict list as the hub keeps it. Made member by member: gcc 12 takes the aggregate form of a
// Result inside it for uninitialised.
status::ConflictList listed(protocol::Time at, status::Hub::ConflictOutcome outcome) {
  status::ConflictList list;
  list.listed_at = at;
  list.outcome = std::move(outcome);
  return list;
}

protocol::OpenConflict open_conflict(std::uint64_t seq, std::string copy_display,
                                     std::optional<fs::path> copy, std::optional<fs::path> original) {
  protocol::OpenConflict open;
  open.seq = seq;
  open.time = k_yesterday;
  open.device_name = "laptop";
  open.copy_display = std::move(copy_display);
  if (copy) {
    open.copy = copy->string();
  }
  if (original) {
    open.original = original->string();
    open.original_display = original->filename().string();
  }
  return open;
}

TEST_F(WindowSnapshot, EveryKindOfRootInFieldOrder) {
  // Folders: "there" holds its root; "photos" is missing, so that root is gone.
  write_text(m_dir / "there" / ".velto" / "root-id", "root-u\n");
  write_text(m_dir / "notes" / ".velto" / "root-id", "root-a\n");
  write_text(m_dir / "notes" / "plan.txt", "original");
  fs::create_directories(m_dir / "notes" / "plan (conflict from laptop).txt");

  protocol::DaemonStatus status;
  status.state = "paused";
  status.last_synced = k_morning;
  status.paused_since = k_morning;
  status.version = "1.4.2";
  status.recent = {
      {k_morning, protocol::Direction::Down, protocol::Change::Moved, "a.txt", "b.txt"},
      {k_yesterday, protocol::Direction::Up, protocol::Change::Added, "docs/new.md", std::nullopt},
  };

  status::HubCopy copy;
  copy.roots.push_back(root("root-c", "waiting", status::Connecting{}));
  copy.roots.push_back(root("root-n", "photos", status::NoDaemon{k_morning, "nobody listens"}));
  copy.roots.push_back(
      root("root-u", "there", status::Unreachable{k_yesterday, "the daemon stopped answering"}));
  copy.roots.back().conflicts = listed(k_morning, util::fail("the daemon did not answer within 60 s"));
  copy.roots.push_back(root("root-a", "notes", status::Answered{status}));
  const fs::path notes = m_dir / "notes";
  copy.roots.back().conflicts =
      listed(k_now, std::vector<protocol::OpenConflict>{
                        open_conflict(3, "old (conflict).txt", notes / "old (conflict).txt", std::nullopt),
                        open_conflict(4, "plan (conflict from laptop).txt",
                                      notes / "plan (conflict from laptop).txt", notes / "plan.txt"),
                        open_conflict(5, "elsewhere (conflict).txt", notes / "elsewhere (conflict).txt",
                                      notes / "plan.txt"),
                    });
  copy.tab = {2, "conflicts"};
  copy.notice = {1, "The daemon did not take that: no daemon answers"};
  copy.registry_path = m_dir / "user" / "roots.json";

  const std::string expected = at_temp(R"json({
  "now": 1702476000,
  "light": "not_running",
  "light_word": "not running",
  "registry": "@/user/roots.json",
  "registry_error": null,
  "tab": [2, "conflicts"],
  "notice": [1, "The daemon did not take that: no daemon answers"],
  "clock": "24h",
  "settings_error": null,
  "settings_path": "@/user/tray.json",
  "login": false,
  "notify": true,
  "file_manager": "the file manager",
  "update": {"policy": "notify", "tray_version": "0.9.0", "checked_when": "09:05", "latest": "1.5.0",
    "available": null, "waits": null, "installed": null, "installed_when": null, "error": null,
    "error_when": null, "rejected": ["1.4.9"], "problem": null, "can_ask": true},
  "roots": [
    {"root_id": "root-c", "name": "waiting", "path": "@/waiting", "server": "https://sync.example.net",
     "light": "not_running", "light_word": "not running", "headline": "connecting to its daemon", "up": false,
     "gone": false, "paused_by_you": false, "version": "", "problems": [], "recent": [], "conflicts": null},
    {"root_id": "root-n", "name": "photos", "path": "@/photos", "server": "https://sync.example.net",
     "light": "not_running", "light_word": "not running", "headline": "not running, since 09:05",
     "up": false, "gone": true, "paused_by_you": false, "version": "",
     "problems": [
       {"what": "This folder is not there, or not a root: @/photos",
        "todo": "If its disk is not mounted, mount it: a daemon pauses rather than taking a missing folder for deletes. If it is gone for good, Forget takes it off this list."},
       {"what": "No daemon answers for this folder, since 09:05",
        "todo": "Its changes are kept and wait until one runs: start the service that runs `velto daemon` here, or run it."}],
     "recent": [], "conflicts": null},
    {"root_id": "root-u", "name": "there", "path": "@/there", "server": "https://sync.example.net",
     "light": "not_running", "light_word": "not running", "headline": "not reached: the daemon stopped answering",
     "up": false, "gone": false, "paused_by_you": false, "version": "",
     "problems": [
       {"what": "Its daemon cannot be reached: the daemon stopped answering",
        "todo": "The tray tries again by itself; if it stays, the daemon's log says more."}],
     "recent": [],
     "conflicts": {"at": 1702458300, "at_when": "09:05", "error": "the daemon did not answer within 60 s", "open": []}},
    {"root_id": "root-a", "name": "notes", "path": "@/notes", "server": "https://sync.example.net",
     "light": "paused", "light_word": "paused", "headline": "paused by you since 09:05", "up": true,
     "gone": false, "paused_by_you": true, "version": "1.4.2",
     "problems": [
       {"what": "Paused by you since 09:05",
        "todo": "Resume from the menu: what changed meanwhile is kept, and syncs then."}],
     "recent": [
       {"time": 1702458300, "direction": "down", "change": "moved", "path": "a.txt", "to": "b.txt", "when": "09:05",
        "where": "a.txt → b.txt"},
       {"time": 1702371900, "direction": "up", "change": "added", "path": "docs/new.md", "to": null, "when": "12 Dec 09:05",
        "where": "docs/new.md"}],
     "conflicts": {"at": 1702476000, "at_when": "14:00", "error": null, "open": [
       {"seq": 3, "time": 1702371900, "when": "12 Dec 09:05", "device_name": "laptop",
        "copy_display": "old (conflict).txt", "original_display": null,
        "copy_here": false, "original_here": false, "can_swap": false},
       {"seq": 4, "time": 1702371900, "when": "12 Dec 09:05", "device_name": "laptop",
        "copy_display": "plan (conflict from laptop).txt", "original_display": "plan.txt",
        "copy_here": true, "original_here": true, "can_swap": false},
       {"seq": 5, "time": 1702371900, "when": "12 Dec 09:05", "device_name": "laptop",
        "copy_display": "elsewhere (conflict).txt", "original_display": "plan.txt",
        "copy_here": false, "original_here": true, "can_swap": false}]}}
  ]
})json");

  // ordered_json keeps the order of the text, so equal dumps mean equal fields in equal order.
  EXPECT_EQ(written(copy, inputs()).dump(2), util::Json::parse(expected).dump(2));
}

TEST_F(WindowSnapshot, AFailedRootShowsItsStoredFolderCheckWhateverTheFolderHoldsNow) {
  // The page is drawn every second: it shows what the hub found when it stored the state, and a
  // folder that changed since shows once the hub looks again (a new state, a registry read).
  struct Case {
    const char* name;
    bool held_when_stored;
    bool gone;
    std::size_t problems;
  };
  const Case cases[] = {
      {"removed after the check", true, false, 1},
      {"made after the check", false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = m_dir / "photos";
    fs::remove_all(folder);
    if (c.held_when_stored) {
      write_text(folder / ".velto" / "root-id", "root-n\n");
    }
    status::HubCopy copy;
    copy.roots.push_back(root("root-n", "photos", status::NoDaemon{k_morning, "nobody listens"}));
    if (c.held_when_stored) {
      fs::remove_all(folder);
    } else {
      write_text(folder / ".velto" / "root-id", "root-n\n");
    }
    const util::Json shown = written(copy, inputs())["roots"][0];
    EXPECT_EQ(shown["gone"], c.gone);
    EXPECT_EQ(shown["problems"].size(), c.problems);
  }
}

TEST_F(WindowSnapshot, NoRoots) {
  commands::SnapshotInputs in;
  in.now = k_now;
  in.clock = settings::Clock::H12;
  in.settings_error = "cannot read @/tray.json: it is not JSON";
  in.login = true;
  in.file_manager = "the file manager";

  const util::Json expected = util::Json::parse(R"({
  "now": 1702476000, "light": "not_running", "light_word": "not running", "registry": null,
  "registry_error": "no roots on this device yet", "tab": [0, ""], "notice": [0, ""], "clock": "12h",
  "settings_error": "cannot read @/tray.json: it is not JSON", "settings_path": null, "login": true,
  "notify": true, "file_manager": "the file manager",
  "update": {"policy": null, "tray_version": "0.9.0", "checked_when": null, "latest": null, "available": null,
    "waits": null, "installed": null, "installed_when": null, "error": null, "error_when": null,
    "rejected": [], "problem": null, "can_ask": false},
  "roots": []})");

  status::HubCopy copy;
  copy.registry_error = "no roots on this device yet";
  in.update.tray_version = "0.9.0";
  EXPECT_EQ(written(copy, in).dump(), expected.dump());
}

TEST_F(WindowSnapshot, ConflictPathsAreLookedAtWithoutFollowingAFinalLink) {
  // A link that leads nowhere is still there; a link against a plain file is not of one kind.
  const fs::path folder = m_dir / "root";
  write_text(folder / "plan.txt", "original");
  write_text(folder / "other.txt", "other");
  fs::create_symlink(folder / "nothing", folder / "dangling link");
  fs::create_symlink(folder / "other.txt", folder / "file link");
  write_text(folder / "plan (copy).txt", "copy");

  status::HubCopy copy;
  copy.roots.push_back(root("root-a", "root", status::Connecting{}));
  copy.roots.back().conflicts =
      listed(k_now, std::vector<protocol::OpenConflict>{
                        open_conflict(1, "dangling", folder / "dangling link", folder / "plan.txt"),
                        open_conflict(2, "file link", folder / "file link", folder / "plan.txt"),
                        open_conflict(3, "plain", folder / "plan (copy).txt", folder / "plan.txt"),
                    });
  const util::Json snapshot = written(copy, inputs());
  const util::Json& rows = snapshot["roots"][0]["conflicts"]["open"];
  struct Flags {
    bool copy_here;
    bool original_here;
    bool can_swap;
  };
  const Flags expected[] = {{true, true, false}, {true, true, false}, {true, true, true}};
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]["copy_display"].get<std::string>());
    EXPECT_EQ(rows[i]["copy_here"], expected[i].copy_here);
    EXPECT_EQ(rows[i]["original_here"], expected[i].original_here);
    EXPECT_EQ(rows[i]["can_swap"], expected[i].can_swap);
  }
}

TEST_F(WindowSnapshot, TextsThatAreNotUtf8AreWrittenWithReplacements) {
  status::HubCopy copy;
  copy.roots.push_back(root("root-n", "caf\xe9", status::NoDaemon{k_morning, "nobody listens"}));
  copy.notice = {1, "cannot open caf\xe9"};
  copy.registry_error = "cannot read \xff";

  const util::Json snapshot = written(copy, inputs());
  EXPECT_EQ(snapshot["notice"][1], "cannot open caf\xef\xbf\xbd");
  EXPECT_EQ(snapshot["roots"][0]["name"], "caf\xef\xbf\xbd");
  EXPECT_EQ(snapshot["roots"][0]["path"], (m_dir / "caf\xef\xbf\xbd").string());
}

TEST_F(WindowSnapshot, ShownTextsFromOutsideKeepToTheirLineAndOrder) {
  status::HubCopy copy;
  copy.roots.push_back(root("root-c", "Docs\nFAKE\u202E", status::NoDaemon{k_morning, "nobody listens"}));
  copy.notice = {1, "the daemon said: \x1b[31mno\r"};
  copy.registry_error = "cannot read \u2028roots.json";

  const util::Json snapshot = written(copy, inputs());
  EXPECT_EQ(snapshot["notice"][1], "the daemon said: \\x1b[31mno\\r");
  EXPECT_EQ(snapshot["registry_error"], "cannot read \\u2028roots.json");
  EXPECT_EQ(snapshot["roots"][0]["name"], "Docs\\nFAKE\\u202e");
  EXPECT_EQ(snapshot["roots"][0]["path"], (m_dir / "Docs\\nFAKE\\u202e").string());
  EXPECT_EQ(snapshot["roots"][0]["root_id"], "root-c") << "what the page sends back is kept";
}

TEST_F(WindowSnapshot, RecentRowsAreTheProtocolsActivityFollowedByWhenAndWhere) {
  protocol::DaemonStatus status;
  status.state = "idle";
  for (const auto direction : {protocol::Direction::Up, protocol::Direction::Down}) {
    for (std::size_t change = 0; change < protocol::EnumNames<protocol::Change>::names.size(); ++change) {
      for (const auto& to : {std::optional<std::string>(), std::optional<std::string>("to \"q\"\n.txt")}) {
        status.recent.push_back(
            {k_morning, direction, static_cast<protocol::Change>(change), "dir/a \xe9.txt", to});
      }
    }
  }
  status::HubCopy copy;
  copy.roots.push_back(root("root-a", "notes", status::Answered{status}));

  const util::Json rows = written(copy, inputs())["roots"][0]["recent"];
  ASSERT_EQ(rows.size(), status.recent.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    util::Json expected = protocol::write_activity(status.recent[i]);
    expected["path"] = "dir/a \xef\xbf\xbd.txt";
    expected["when"] = "09:05";
    expected["where"] =
        status.recent[i].to ? "dir/a \xef\xbf\xbd.txt → to \"q\"\\n.txt" : "dir/a \xef\xbf\xbd.txt";
    EXPECT_EQ(rows[i].dump(), expected.dump());
  }
}

} // namespace
