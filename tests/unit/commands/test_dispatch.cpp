#include "actions/deleted.hpp"
#include "commands/call.hpp"
#include "commands/dispatch.hpp"
#include "files/write_atomic.hpp"
#include "protocol/codec.hpp"
#include "settings/settings.hpp"
#include "status/hub.hpp"
#include "support/fake_daemon.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"
#include "update/update_now.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::FakeDaemon;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::write_text;
using util::Json;

// What an answer reads as in a failure message: its JSON text, or the failure text.
std::string shown(const commands::Answer& answer) {
  return answer ? *answer : "failure: " + answer.error();
}

// A successful answer's JSON text read back; null (failing the test) when it is a failure or not JSON.
Json parsed(const commands::Answer& answer) {
  if (!answer) {
    ADD_FAILURE() << answer.error();
    return nullptr;
  }
  auto value = util::parse_json(*answer);
  if (!value) {
    ADD_FAILURE() << value.error() << " in " << *answer;
    return nullptr;
  }
  return std::move(*value);
}

std::string failure(const std::string& text) {
  return "failure: " + text;
}

TEST(WindowCall, RejectsUnknownNamesAndBadArgumentsBeforeAnyWork) {
  const struct {
    std::string name;
    std::string arguments;
    std::string error;
  } cases[] = {
      {"Snapshot", "{}", "no such command: Snapshot"},
      {"", "{}", "no such command: "},
      {"open\xff", "{}", "no such command: open\xef\xbf\xbd"},
      {"act", "[]", "invalid arguments for `act`: expected an object"},
      {"act", R"("pause")", "invalid arguments for `act`: expected an object"},
      {"act", R"({"rootId": "r"})", "missing argument `what`"},
      {"act", R"({"what": "pause"})", "missing argument `rootId`"},
      {"open_folder", "null", "missing argument `rootId`"},
      {"act", R"({"rootId": 7, "what": "pause"})", "invalid type for argument `rootId`: expected a string"},
      {"show_change", R"({"rootId": "r", "path": null})",
       "invalid type for argument `path`: expected a string"},
      {"conflict", R"({"rootId": "r", "what": "show"})", "missing argument `seq`"},
      {"conflict", R"({"rootId": "r", "seq": -1, "what": "show"})",
       "invalid type for argument `seq`: expected an unsigned 64-bit integer"},
      {"conflict", R"({"rootId": "r", "seq": 4.0, "what": "show"})",
       "invalid type for argument `seq`: expected an unsigned 64-bit integer"},
      {"conflict", R"({"rootId": "r", "seq": 18446744073709551616, "what": "show"})",
       "invalid type for argument `seq`: expected an unsigned 64-bit integer"},
      {"conflict", R"({"rootId": "r", "seq": "4", "what": "show"})",
       "invalid type for argument `seq`: expected an unsigned 64-bit integer"},
      {"deleted", R"({"rootId": "r", "days": 4294967296})",
       "invalid value for argument `days`: expected an unsigned 32-bit integer"},
      {"deleted", R"({"rootId": "r", "days": -30})",
       "invalid type for argument `days`: expected an unsigned 32-bit integer"},
      {"undelete", R"({"rootId": "r", "ids": "a"})",
       "invalid type for argument `ids`: expected a list of strings"},
      {"undelete", R"({"rootId": "r", "ids": ["a", 1]})",
       "invalid type for argument `ids`: expected a list of strings"},
      {"set_clock", R"({"clock": "24"})", R"(invalid value for argument `clock`: expected "24h" or "12h")"},
      {"set_clock", R"({"clock": 24})", R"(invalid type for argument `clock`: expected "24h" or "12h")"},
      {"set_clock", "{}", "missing argument `clock`"},
      {"set_login", R"({"on": "true"})", "invalid type for argument `on`: expected true or false"},
      {"set_notify", R"({"on": 1})", "invalid type for argument `on`: expected true or false"},
      {"set_notify", "{}", "missing argument `on`"},
      {"set_update_policy", R"({"policy": "Auto"})",
       R"(invalid value for argument `policy`: expected "auto", "notify" or "off")"},
  };
  // No hub and no tools: a call that got past the reader would fail differently or reach the system.
  const commands::CommandContext nothing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments);
    EXPECT_EQ(shown(commands::dispatch(c.name, Json::parse(c.arguments), nothing)), failure(c.error));
  }
}

TEST(WindowCall, OnlyCommandsThatAskADaemonWaitOnDaemons) {
  for (const char* name : {"act", "conflict", "refresh_conflicts", "deleted", "undelete", "update_now"}) {
    EXPECT_TRUE(commands::waits_on_daemons(name)) << name;
  }
  for (const char* name :
       {"snapshot", "open_folder", "show_change", "copy_change_path", "forget", "set_clock", "set_login",
        "set_notify", "set_update_policy", "close_window", "no_such_command"}) {
    EXPECT_FALSE(commands::waits_on_daemons(name)) << name;
  }
}

TEST(WindowCall, ReadsEachArgumentToTheEndOfItsRangeAndIgnoresOtherKeys) {
  const auto conflict = commands::read_call(
      "conflict",
      Json::parse(R"({"what": "keep_copy", "seq": 18446744073709551615, "rootId": "r", "x": [1]})"));
  ASSERT_TRUE(conflict) << conflict.error();
  EXPECT_EQ(conflict->command, commands::Command::Conflict);
  EXPECT_EQ(conflict->root_id, "r");
  EXPECT_EQ(conflict->seq, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(conflict->what, "keep_copy");

  const auto deleted = commands::read_call("deleted", Json::parse(R"({"rootId": "r", "days": 4294967295})"));
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->days, std::numeric_limits<std::uint32_t>::max());

  const auto policy = commands::read_call("set_update_policy", Json::parse(R"({"policy": "notify"})"));
  ASSERT_TRUE(policy) << policy.error();
  EXPECT_EQ(policy->policy, protocol::Policy::Notify);

  const auto none = commands::read_call("undelete", Json::parse(R"({"rootId": "r", "ids": []})"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->ids.empty());

  EXPECT_TRUE(commands::read_call("snapshot", Json(nullptr)));
}

// A hub with three roots: root-1 answering (its folder holds it), root-2 whose daemon is not running
// and whose folder is gone, root-3 whose daemon is not running but whose folder still holds it.
// Daemons for root-1 come and go per case; the hub's subscribers found none and wait a minute.
class WindowDispatch : public ::testing::Test {
protected:
  WindowDispatch() {
    write_text(m_root / ".velto" / "root-id", "root-1\n");
    write_text(m_root / "docs" / "a.txt", "a");
    write_text(m_temp / "Here" / ".velto" / "root-id", "root-3\n");
    m_registry = R"({"roots": [)"
                 R"({"path": ")" +
                 m_root.string() +
                 R"(", "root_id": "root-1", "server": "https://sync.example", "added": 1}, )"
                 R"({"path": ")" +
                 (m_temp / "Gone").string() +
                 R"(", "root_id": "root-2", "server": "", "added": 2}, )"
                 R"({"path": ")" +
                 (m_temp / "Here").string() + R"(", "root_id": "root-3", "server": "", "added": 3}]})";
    EXPECT_TRUE(files::write_atomic(registry_path(), m_registry));
    m_hub.read_registry();
    EXPECT_TRUE(testing_support::eventually([this] {
      const auto copy = m_hub.copy();
      for (const auto& view : copy.roots) {
        if (!std::holds_alternative<status::NoDaemon>(view.state)) {
          return false;
        }
      }
      return copy.roots.size() == 3;
    }));
    protocol::DaemonStatus answering;
    answering.state = "idle";
    answering.last_synced = 1700000000;
    answering.version = "1.4.2";
    EXPECT_TRUE(m_hub.store_state(m_hub.copy().roots.at(0).keep_running, status::Answered{answering}));
  }

  fs::path registry_path() const { return m_temp / "roots.json"; }

  // The daemon of root-1 answers every request with this reply from now on.
  void daemon_replies(const protocol::Reply& reply) {
    m_daemon.reset();
    m_daemon = std::make_unique<FakeDaemon>(
        "root-1",
        std::vector<testing_support::FakeScript>{FakeDaemon::answer({protocol::write_reply(reply)})});
  }

  std::vector<std::string> requests() const {
    return m_daemon ? m_daemon->requests() : std::vector<std::string>{};
  }

  commands::Answer run(const std::string& name, const std::string& arguments) {
    return commands::dispatch(name, Json::parse(arguments), m_context);
  }

  testing_support::TempDir m_temp;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_temp.path().string()};
  ScopedEnv m_config{"XDG_CONFIG_HOME", (m_temp / "config").string()};
  ScopedEnv m_home{"HOME", (m_temp / "home").string()};
  ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
  fs::path m_root = m_temp / "Sync";
  std::string m_registry;
  actions_testing::StandIns m_tools;
  std::unique_ptr<FakeDaemon> m_daemon;
  status::Hub m_hub{{.first_retry = 60s, .longest_retry = 60s, .conflicts_timeout = 10s}};
  commands::CommandContext m_context{
      .hub = &m_hub, .tools = m_tools.paths, .close_window = {}, .act_timeout = 5s};
};

TEST_F(WindowDispatch, DaemonCommandsSendOneRequestAndPassTheAnswerOn) {
  protocol::reply::Undeleted restored;
  restored.seqs = {7};
  restored.items = {{"x1", "docs/a.txt", "docs/a.txt", false, 1}};
  const struct {
    std::string name;
    std::string arguments;
    protocol::Reply reply;
    std::string answer;
    std::vector<std::string> requests;
  } cases[] = {
      {"act",
       R"({"rootId": "root-1", "what": "pause"})",
       protocol::reply::Done{},
       "null",
       {R"({"op":"pause"})"}},
      {"act",
       R"({"rootId": "root-1", "what": "sync_now"})",
       protocol::reply::Error{"it is busy"},
       failure("it is busy"),
       {R"({"op":"sync_now"})"}},
      {"act",
       R"({"rootId": "root-1", "what": "resume"})",
       protocol::reply::SignInLink{"https://x"},
       failure(R"(the daemon answered SignInLink { url: "https://x" })"),
       {R"({"op":"resume"})"}},
      {"act",
       R"({"rootId": "root-1", "what": "Pause"})",
       protocol::reply::Done{},
       failure("no such request: Pause"),
       {}},
      {"refresh_conflicts",
       R"({"rootId": "root-1"})",
       protocol::reply::Conflicts{},
       "null",
       {R"({"op":"conflicts"})"}},
      {"undelete",
       R"({"rootId": "root-1", "ids": ["x1"]})",
       restored,
       Json(actions::restore_message(restored)).dump(),
       {R"({"op":"undelete","ids":["x1"]})"}},
      {"update_now",
       "{}",
       protocol::reply::Done{},
       Json(update::k_update_asked).dump(),
       {R"({"op":"update_now"})"}},
      {"conflict",
       R"({"rootId": "root-1", "seq": 4, "what": "open"})",
       protocol::reply::Conflicts{},
       failure("no such action: open"),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments);
    daemon_replies(c.reply);
    EXPECT_EQ(shown(run(c.name, c.arguments)), c.answer);
    EXPECT_EQ(requests(), c.requests);
  }
  // The listing was stored in the hub as well.
  const auto copy = m_hub.copy();
  ASSERT_TRUE(copy.roots.at(0).conflicts.has_value());
  EXPECT_TRUE(copy.roots.at(0).conflicts->outcome.has_value());
}

TEST_F(WindowDispatch, DeletedListIsTheWindowsObject) {
  protocol::DeletedItem item;
  item.id = "x1";
  item.seq = 7;
  item.time = 1700000000;
  item.device_name = "laptop";
  item.path = "docs/old.txt";
  item.bytes = 2048;
  item.files = 1;
  daemon_replies(protocol::reply::Deleted{9, {item}});

  const Json answer = parsed(run("deleted", R"({"rootId": "root-1", "days": 30})"));
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"op":"deleted","days":30})"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "at_when", "head", "items"}));
  EXPECT_EQ(answer["head"], 9);
  ASSERT_EQ(answer["items"].size(), 1u);
  EXPECT_EQ(answer["items"][0]["id"], "x1");
  EXPECT_TRUE(answer["items"][0]["when"].is_string());
}

TEST_F(WindowDispatch, RootsTheHubDoesNotHoldAreRefused) {
  const std::string gone = failure("that root is no longer in the registry");
  const struct {
    std::string name;
    std::string arguments;
    std::string answer;
  } cases[] = {
      {"open_folder", R"({"rootId": "nobody"})", gone},
      {"open_server", R"({"rootId": "nobody"})", gone},
      {"show_change", R"({"rootId": "nobody", "path": "docs/a.txt"})", gone},
      {"copy_change_path", R"({"rootId": "nobody", "path": "docs/a.txt"})", gone},
      {"forget", R"({"rootId": "nobody"})", gone},
      {"conflict", R"({"rootId": "nobody", "seq": 1, "what": "show"})", gone},
      // Only the daemon is asked, at the address the id gives, where nothing listens.
      {"act", R"({"rootId": "nobody", "what": "pause"})", failure("no daemon answers")},
      {"refresh_conflicts", R"({"rootId": "nobody"})", failure("no daemon answers")},
      // A root id is matched exactly.
      {"open_folder", R"({"rootId": "ROOT-1"})", gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments);
    EXPECT_EQ(shown(run(c.name, c.arguments)), c.answer);
  }
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST_F(WindowDispatch, ToolCommandsRunTheDesktopsTools) {
  const std::string file = (m_root / "docs" / "a.txt").string();
  EXPECT_EQ(shown(run("open_folder", R"({"rootId": "root-1"})")), "null");
  EXPECT_EQ(shown(run("show_change", R"({"rootId": "root-1", "path": "docs/a.txt"})")), "null");
  EXPECT_EQ(shown(run("copy_change_path", R"({"rootId": "root-1", "path": "docs/a.txt"})")),
            Json("Copied " + file).dump());
  EXPECT_EQ(shown(run("show_change", R"({"rootId": "root-1", "path": "../x"})")),
            failure("../x is not a path inside the root"));

  daemon_replies(protocol::reply::SignInLink{"https://sync.example/s/abc"});
  EXPECT_EQ(shown(run("open_server", R"({"rootId": "root-1"})")), "null");
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"op":"sign_in_link"})"});

  const auto calls = m_tools.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "xdg-open|" + m_root.string());
  EXPECT_TRUE(calls[1].starts_with("dbus-send|")) << calls[1];
  EXPECT_EQ(calls[2], "xclip|-selection|clipboard|-in");
  EXPECT_EQ(calls[3], "xdg-open|https://sync.example/s/abc");
}

TEST_F(WindowDispatch, ConflictIsSettledAgainstAFreshListing) {
  protocol::OpenConflict open;
  open.seq = 4;
  open.time = 1700000000;
  open.device_name = "laptop";
  open.copy = (m_root / "docs" / "a (conflict).txt").string();
  open.copy_display = "docs/a (conflict).txt";
  open.original = (m_root / "docs" / "a.txt").string();
  open.original_display = "docs/a.txt";
  write_text(*open.copy, "theirs");
  daemon_replies(protocol::reply::Conflicts{{open}});

  EXPECT_EQ(shown(run("conflict", R"({"rootId": "root-1", "seq": 4, "what": "show"})")), R"("")");
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"op":"conflicts"})"});
  EXPECT_EQ(m_tools.calls().size(), 1u);
  EXPECT_EQ(shown(run("conflict", R"({"rootId": "root-1", "seq": 5, "what": "show"})")),
            failure("that conflict is no longer open: it was dealt with meanwhile"));
}

TEST_F(WindowDispatch, ForgetTakesOffOnlyARootShownAsGone) {
  const std::string kept = " is not shown as gone, so it stays on the list; `velto forget --even-if-present` "
                           "takes off one still there";
  EXPECT_EQ(shown(run("forget", R"({"rootId": "root-1"})")), failure(m_root.string() + kept));
  EXPECT_EQ(shown(run("forget", R"({"rootId": "root-3"})")), failure((m_temp / "Here").string() + kept));
  EXPECT_EQ(read_text(registry_path()), m_registry);

  {
    ScopedEnv no_user_dir{"VELTO_USER_DIR", std::nullopt};
    ScopedEnv no_home{"HOME", std::nullopt};
    EXPECT_EQ(shown(run("forget", R"({"rootId": "root-2"})")),
              failure("no home directory to find the registry in"));
  }
  EXPECT_EQ(read_text(registry_path()), m_registry);

  const Json forgotten = parsed(run("forget", R"({"rootId": "root-2"})"));
  ASSERT_TRUE(forgotten.is_string()) << forgotten.dump();
  EXPECT_TRUE(forgotten.get<std::string>().starts_with((m_temp / "Gone").string() +
                                                       " is off this device's list of roots"))
      << forgotten.dump();
  const std::string after = read_text(registry_path());
  EXPECT_EQ(after.find("root-2"), std::string::npos);
  EXPECT_NE(after.find("root-3"), std::string::npos);
}

TEST_F(WindowDispatch, SettingsAreKeptAndRefusedValuesTouchNothing) {
  const fs::path tray_json = m_temp / "tray.json";
  const fs::path policy_json = m_temp / "update-settings.json";
  const fs::path agent = m_temp / "config" / "autostart" / "com.velto.tray.desktop";
  write_text(tray_json, R"({"clock": "24h", "kept": 1})");
  write_text(policy_json, R"({"policy": "auto"})");

  EXPECT_EQ(shown(run("set_clock", R"({"clock": "24"})")),
            failure(R"(invalid value for argument `clock`: expected "24h" or "12h")"));
  EXPECT_EQ(shown(run("set_update_policy", R"({"policy": "never"})")),
            failure(R"(invalid value for argument `policy`: expected "auto", "notify" or "off")"));
  EXPECT_EQ(read_text(tray_json), R"({"clock": "24h", "kept": 1})");
  EXPECT_EQ(read_text(policy_json), R"({"policy": "auto"})");

  EXPECT_EQ(shown(run("set_clock", R"({"clock": "12h"})")), "null");
  EXPECT_EQ(settings::current_clock(), settings::Clock::H12);
  EXPECT_EQ(Json::parse(read_text(tray_json))["clock"], "12h");
  EXPECT_EQ(shown(run("set_clock", R"({"clock": "24h"})")), "null");

  EXPECT_EQ(shown(run("set_update_policy", R"({"policy": "off"})")), "null");
  EXPECT_EQ(Json::parse(read_text(policy_json))["policy"], "off");

  EXPECT_EQ(shown(run("set_login", R"({"on": true})")), "null");
  EXPECT_TRUE(fs::exists(agent));
  EXPECT_EQ(parsed(run("snapshot", "{}"))["login"], true);
  EXPECT_EQ(shown(run("set_login", R"({"on": false})")), "null");
  EXPECT_FALSE(fs::exists(agent));

  EXPECT_EQ(parsed(run("snapshot", "{}"))["notify"], true);
  EXPECT_EQ(shown(run("set_notify", R"({"on": false})")), "null");
  EXPECT_EQ(Json::parse(read_text(tray_json))["notify"], false);
  EXPECT_EQ(parsed(run("snapshot", "{}"))["notify"], false);
  EXPECT_EQ(shown(run("set_notify", R"({"on": true})")), "null");
  EXPECT_EQ(Json::parse(read_text(tray_json))["notify"], true);
}

TEST_F(WindowDispatch, SnapshotComesFromTheHub) {
  m_hub.set_tab("settings");
  const Json answer = parsed(run("snapshot", "null"));
  EXPECT_EQ(answer["tab"], Json::parse(R"([1, "settings"])"));
  EXPECT_EQ(answer["registry"], registry_path().string());
  EXPECT_EQ(answer["file_manager"], "the file manager");
  EXPECT_EQ(answer["update"]["can_ask"], true);
  const Json& roots = answer["roots"];
  ASSERT_EQ(roots.size(), 3u);
  const struct {
    const char* root_id;
    bool up;
    bool gone;
  } expected[] = {{"root-1", true, false}, {"root-2", false, true}, {"root-3", false, false}};
  for (std::size_t i = 0; i < roots.size(); ++i) {
    EXPECT_EQ(roots[i]["root_id"], expected[i].root_id);
    EXPECT_EQ(roots[i]["up"], expected[i].up);
    EXPECT_EQ(roots[i]["gone"], expected[i].gone);
  }
}

TEST(WindowClose, ClosesThroughTheShellAndWordsItsFailure) {
  int closed = 0;
  commands::CommandContext context;
  context.close_window = [&closed]() -> util::Result<void> {
    ++closed;
    return {};
  };
  EXPECT_EQ(shown(commands::dispatch("close_window", Json::object(), context)), "null");
  EXPECT_EQ(closed, 1);

  context.close_window = []() -> util::Result<void> { return util::fail("the window is gone"); };
  EXPECT_EQ(shown(commands::dispatch("close_window", Json::object(), context)),
            failure("cannot close the window: the window is gone"));
}

} // namespace
