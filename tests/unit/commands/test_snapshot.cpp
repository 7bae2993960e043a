#include "commands/snapshot.hpp"
#include "protocol/codec.hpp"
#include "protocol/names.hpp"
#include "settings/settings.hpp"
#include "status/folder_check.hpp"
#include "status/hub.hpp"
#include "support/temp_dir.hpp"
#include "support/utc_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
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

// The golden snapshot, tests/data/snapshot/window.json: the snapshot of a fixed world with every
// kind of root, in the pretty form of util::write_pretty_json and a newline. The page tests draw
// the same file (tests/page/support.mjs), so a change of the snapshot's shape shows in both. The
// world's folder is a temporary one, written in the file as /home/ann; its clock is the page tests'
// (2024-05-01 12:00 UTC). With VELTO_UPDATE_GOLDEN=1 in the environment the file is written anew
// instead of compared: look at the difference before keeping it.
TEST_F(WindowSnapshot, EveryKindOfRootAsTheGoldenFileHasIt) {
  constexpr protocol::Time now = 1714564800;
  constexpr protocol::Time minute = 60;
  constexpr protocol::Time day = 86400;
  const std::string server = "https://velto.example";
  const fs::path share = m_dir / ".local" / "share" / "Velto";
  // "notes" holds its root, a conflict copy beside its original (files alike: they can swap) and
  // no copy of the other conflict; "music" holds its root; "photos" is missing, so it is gone.
  const fs::path notes = m_dir / "notes";
  write_text(notes / ".velto" / "root-id", "root-notes\n");
  write_text(notes / "notes.txt", "original");
  write_text(notes / "notes (conflict 1).txt", "copy");
  write_text(m_dir / "music" / ".velto" / "root-id", "root-music\n");

  protocol::DaemonStatus synced;
  synced.state = "idle";
  synced.last_synced = now - 2 * minute;
  synced.version = "1.4.0";
  protocol::DaemonStatus paused = synced;
  paused.state = "paused";
  paused.paused_since = now - 3 * 60 * minute;
  paused.recent = {
      {now - 5 * minute, protocol::Direction::Down, protocol::Change::Moved, "a.txt", "b.txt"},
      {now - day, protocol::Direction::Up, protocol::Change::Added, "docs/new.md", std::nullopt},
  };

  const auto with_server = [&](status::RootView view) {
    view.entry.server = server;
    return view;
  };
  status::HubCopy copy;
  copy.roots.push_back(with_server(root("root-docs", "Documents", status::Answered{synced})));
  copy.roots.push_back(with_server(root("root-notes", "notes", status::Answered{paused})));
  std::vector<protocol::OpenConflict> open = {
      open_conflict(1, "notes (conflict 1).txt", notes / "notes (conflict 1).txt", notes / "notes.txt"),
      open_conflict(2, "old (conflict).txt", notes / "old (conflict).txt", std::nullopt),
  };
  open[0].time = now - 800;
  open[1].time = now - day - 60 * minute;
  copy.roots.back().conflicts = listed(now - 10, std::move(open));
  copy.roots.push_back(
      with_server(root("root-photos", "photos", status::NoDaemon{now - 3 * 60 * minute, "nobody listens"})));
  copy.roots.push_back(with_server(
      root("root-music", "music", status::Unreachable{now - day, "the daemon stopped answering"})));
  copy.roots.back().conflicts = listed(now - day, util::fail("the daemon did not answer within 60 s"));
  copy.roots.push_back(with_server(root("root-waiting", "waiting", status::Connecting{})));
  copy.tab = {2, "conflicts"};
  copy.notice = {1, "The daemon did not take that: no daemon answers"};
  copy.registry_path = share / "roots.json";

  commands::SnapshotInputs in;
  in.now = now;
  in.settings_path = share / "tray.json";
  in.file_manager = "the file manager";
  in.update.policy = protocol::Policy::Notify;
  in.update.tray_version = "1.4.0";
  in.update.can_ask = true;

  // written() checks that the text is the compact form of what it reads as: the pretty form then
  // says every byte of it.
  std::string text = written(copy, in).dump();
  const std::string folder = m_dir.path().string();
  for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.replace(at, folder.size(), "/home/ann");
  }
  const auto pretty = util::write_pretty_json(util::Json::parse(text));
  ASSERT_TRUE(pretty) << pretty.error();
  const std::string produced = *pretty + "\n";

  const fs::path golden = fs::path(VELTO_TEST_DATA) / "snapshot" / "window.json";
  if (const char* update = std::getenv("VELTO_UPDATE_GOLDEN");
      update != nullptr && std::string(update) == "1") {
    write_text(golden, produced);
    std::cout << "wrote " << golden.string() << "\n";
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run this test with VELTO_UPDATE_GOLDEN=1";
  EXPECT_EQ(produced, testing_support::read_text(golden))
      << "the snapshot is not the golden one: if the change is meant, run this test with "
         "VELTO_UPDATE_GOLDEN=1, "
         "look at the difference of "
      << golden.string() << " and keep it, and make the page and its tests (tests/page) follow it";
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
  in.language = "ar";
  in.clock = settings::Clock::H12;
  in.settings_error = "cannot read @/tray.json: it is not JSON";
  in.login = true;
  in.file_manager = "the file manager";

  const util::Json expected = util::Json::parse(R"({
  "now": 1702476000, "language": "ar", "light": "not_running", "light_word": "not running", "registry": null,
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
