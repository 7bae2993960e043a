#include "protocol/codec.hpp"
#include "status/root_state.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"
#include "update/policy.hpp"
#include "update/update_now.hpp"
#include "update/update_report.hpp"
#include "update/update_state.hpp"
#include "update/update_view.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace {

namespace fs = std::filesystem;
using protocol::Policy;
using testing_support::data_file;
using testing_support::FakeDaemon;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;
using update::UpdateView;

// 2024-03-05 14:07:09 UTC.
constexpr protocol::Time k_now = 1709647629;
const std::string k_move_away = "; move it away to use the defaults";

// A per-user directory of its own, in UTC so that times in words are fixed.
class UpdateFiles : public ::testing::Test {
protected:
  UpdateFiles() { ::tzset(); }
  ~UpdateFiles() override {
    m_zone.reset();
    ::tzset();
  }

  void put_settings(const char* data) { write_text(m_settings, data_file(data)); }
  void put_state(const char* data) { write_text(m_state, data_file(data)); }

  TempDir m_dir;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_dir.path().string()};
  std::optional<ScopedEnv> m_zone{std::in_place, "TZ", "UTC"};
  fs::path m_settings = m_dir / "update-settings.json";
  fs::path m_state = m_dir / "update-state.json";
};

std::string settings_parse_error(const fs::path& path, const char* data) {
  return "cannot read " + path.string() + ": " + util::parse_json(data_file(data)).error() +
         "; move it away to use the defaults";
}

std::string state_decode_error(const fs::path& path, const char* data) {
  return "cannot read " + path.string() + ": " + protocol::read_update_status(data_file(data)).error();
}

TEST_F(UpdateFiles, ReadPolicy) {
  struct Case {
    const char* data; // nullptr: no file
    std::optional<Policy> policy;
    std::string error;
  };
  const std::string unknown =
      "the update policy: unknown variant `sometimes` for field `policy`, expected one of "
      "`auto`, `notify`, `off`";
  const Case cases[] = {
      {nullptr, Policy::Auto, ""},
      {"update/state_empty.json", Policy::Auto, ""},
      {"update/settings_notify_kept.json", Policy::Notify, ""},
      {"update/settings_unknown_policy.json", std::nullopt, unknown},
      {"update/settings_policy_number.json", std::nullopt,
       "the update policy: invalid type for field `policy`: expected a string, found 2"},
      {"update/settings_not_json.txt", std::nullopt,
       settings_parse_error(m_settings, "update/settings_not_json.txt")},
      {"update/settings_list.json", std::nullopt,
       "cannot read " + m_settings.string() +
           ": invalid type: expected the update settings as a JSON object" + k_move_away},
      {"update/settings_repeated.json", std::nullopt,
       "cannot read " + m_settings.string() + ": duplicate field `policy`" + k_move_away},
  };
  for (const auto& c : cases) {
    fs::remove(m_settings);
    if (c.data != nullptr) {
      put_settings(c.data);
    }
    const auto policy = update::read_policy();
    const char* name = c.data != nullptr ? c.data : "no file";
    if (c.policy) {
      ASSERT_TRUE(policy.has_value()) << name << ": " << policy.error();
      EXPECT_EQ(*policy, *c.policy) << name;
    } else {
      ASSERT_FALSE(policy.has_value()) << name;
      EXPECT_EQ(policy.error(), c.error) << name;
    }
  }
  EXPECT_EQ(settings_parse_error(m_settings, "update/settings_not_json.txt")
                .rfind("cannot read " + m_settings.string() + ": parse error at line 1", 0),
            0U);

  fs::remove(m_settings);
  fs::create_directory(m_settings);
  EXPECT_EQ(update::read_policy().error(),
            "cannot read " + m_settings.string() + ": Is a directory (os error 21)");
}

TEST_F(UpdateFiles, SetPolicyWritesSortedPrettyJsonAndKeepsOtherKeys) {
  ASSERT_TRUE(update::set_policy(Policy::Notify).has_value());
  EXPECT_EQ(read_text(m_settings), "{\n  \"policy\": \"notify\"\n}");
  EXPECT_EQ(*update::read_policy(), Policy::Notify);

  put_settings("update/settings_notify_kept.json");
  ASSERT_TRUE(update::set_policy(Policy::Off).has_value());
  EXPECT_EQ(read_text(m_settings), R"({
  "Alpha": true,
  "policy": "off",
  "zeta": {
    "a": null,
    "b": [
      1,
      {
        "x": 1,
        "y": 2
      }
    ]
  }
})");

  // A policy the tray does not know is replaced; the rest stays.
  put_settings("update/settings_unknown_policy.json");
  ASSERT_TRUE(update::set_policy(Policy::Auto).has_value());
  EXPECT_EQ(read_text(m_settings), "{\n  \"kept\": 1,\n  \"policy\": \"auto\"\n}");
}

TEST_F(UpdateFiles, SetPolicyNeverOverwritesAnUnreadableFile) {
  for (const char* data : {"update/settings_not_json.txt", "update/settings_list.json"}) {
    put_settings(data);
    const auto set = update::set_policy(Policy::Off);
    ASSERT_FALSE(set.has_value()) << data;
    EXPECT_EQ(set.error(), update::read_policy().error()) << data;
    EXPECT_EQ(read_text(m_settings), data_file(data)) << data;
  }
}

TEST_F(UpdateFiles, WhereTheFilesCannotBe) {
  {
    ScopedEnv nested("VELTO_USER_DIR", (m_dir / "not/yet/there").string());
    ASSERT_TRUE(update::set_policy(Policy::Off).has_value());
    EXPECT_EQ(read_text(m_dir / "not/yet/there/update-settings.json"), "{\n  \"policy\": \"off\"\n}");
  }
  {
    write_text(m_dir / "a-file", "");
    ScopedEnv under_a_file("VELTO_USER_DIR", (m_dir / "a-file/velto").string());
    EXPECT_EQ(update::set_policy(Policy::Off).error(),
              "cannot make " + (m_dir / "a-file/velto").string() + ": Not a directory (os error 20)");
  }
  ScopedEnv no_dir("VELTO_USER_DIR", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(update::read_policy().error(), "no directory for the update settings");
  EXPECT_EQ(update::set_policy(Policy::Off).error(), "no directory for the update settings");
  EXPECT_EQ(update::read_update_state().error(), "no directory for the updater's state");
  EXPECT_EQ(update::update_view({}, k_now).problem, "no directory for the update settings");
}

TEST_F(UpdateFiles, ReadUpdateState) {
  const auto missing = update::read_update_state();
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  put_state("update/state_full.json");
  const auto full = update::read_update_state();
  ASSERT_TRUE(full.has_value()) << full.error();
  ASSERT_TRUE(full->has_value());
  EXPECT_EQ((*full)->policy, Policy::Notify);
  EXPECT_EQ((*full)->answered, "0.1.22");
  EXPECT_EQ((*full)->rejected, (std::vector<std::string>{"0.1.19", "0.1.20"}));

  put_state("update/state_repeated.json");
  EXPECT_EQ(update::read_update_state().error(),
            "cannot read " + m_state.string() + ": duplicate field `latest`");
}

// Both files as the tray finds them, and what the window and the probe then say.
TEST_F(UpdateFiles, ViewAndProbeLines) {
  struct Case {
    const char* settings; // nullptr: no file
    const char* state;    // nullptr: no file
    UpdateView view;
    std::vector<std::string> lines;
  };
  UpdateView nothing;
  nothing.policy = Policy::Auto;

  UpdateView full;
  full.policy = Policy::Notify;
  full.checked_when = "13:07";
  full.latest = "0.1.22";
  full.available = "0.1.22";
  full.waits = "waits until the tray quits";
  full.installed = "0.1.21";
  full.installed_when = "1 Mar 13:33";
  full.error = "the release server is down";
  full.error_when = "14:06";
  full.rejected = {"0.1.19", "0.1.20"};

  UpdateView unknown_times;
  unknown_times.policy = Policy::Auto;
  unknown_times.available = "0.1.22";
  unknown_times.error = "no space left for the download";

  const std::string bad_policy =
      "the update policy: unknown variant `sometimes` for field `policy`, expected one "
      "of `auto`, `notify`, `off`";
  UpdateView policy_unknown;
  policy_unknown.problem = bad_policy;

  const std::string settings_broken = settings_parse_error(m_settings, "update/settings_not_json.txt");
  const std::string state_broken = state_decode_error(m_state, "update/state_not_json.txt");
  UpdateView both_broken;
  both_broken.problem = settings_broken;
  UpdateView state_only_broken;
  state_only_broken.policy = Policy::Auto;
  state_only_broken.problem = state_broken;

  const Case cases[] = {
      {nullptr, nullptr, nothing, {"updates: auto, tray 0.1.21, never asked"}},
      {nullptr, "update/state_empty.json", nothing, {"updates: auto, tray 0.1.21, last asked never"}},
      {"update/settings_notify_kept.json",
       "update/state_full.json",
       full,
       {"updates: notify, tray 0.1.21, last asked 13:07, latest 0.1.22",
        "  0.1.22 is available: waits until the tray quits",
        "  could not update: the release server is down"}},
      {nullptr,
       "update/state_unknown_times.json",
       unknown_times,
       {"updates: auto, tray 0.1.21, last asked never", "  0.1.22 is available: not installed",
        "  could not update: no space left for the download"}},
      {"update/settings_unknown_policy.json",
       nullptr,
       policy_unknown,
       {"updates: " + bad_policy, "updates: auto, tray 0.1.21, never asked"}},
      {"update/settings_not_json.txt",
       "update/state_not_json.txt",
       both_broken,
       {"updates: " + settings_broken, "updates: " + state_broken}},
      {nullptr, "update/state_not_json.txt", state_only_broken, {"updates: " + state_broken}},
  };
  for (const auto& c : cases) {
    fs::remove(m_settings);
    fs::remove(m_state);
    if (c.settings != nullptr) {
      put_settings(c.settings);
    }
    if (c.state != nullptr) {
      put_state(c.state);
    }
    const std::string name =
        std::string(c.settings ? c.settings : "no settings") + " + " + (c.state ? c.state : "no state");
    EXPECT_EQ(update::update_view({}, k_now).to_json().dump(1), c.view.to_json().dump(1)) << name;
    EXPECT_EQ(update::update_report_lines(k_now), c.lines) << name;
  }
}

TEST(UpdateView, CanAskOnceADaemonHasAnswered) {
  TempDir dir;
  ScopedEnv user_dir("VELTO_USER_DIR", dir.path().string());
  EXPECT_FALSE(update::update_view({}, k_now).can_ask);
  EXPECT_FALSE(
      update::update_view({status::Connecting{}, status::NoDaemon{k_now, "no daemon answers"}}, k_now)
          .can_ask);
  EXPECT_TRUE(update::update_view({status::NoDaemon{}, status::Answered{}}, k_now).can_ask);
}

TEST(UpdateView, JsonKeysInOrderWithNulls) {
  UpdateView view;
  view.latest = "0.1.22";
  view.rejected = {"0.1.20"};
  view.can_ask = true;
  EXPECT_EQ(
      view.to_json().dump(),
      R"({"policy":null,"tray_version":"0.1.21","checked_when":null,"latest":"0.1.22","available":null,)"
      R"("waits":null,"installed":null,"installed_when":null,"error":null,"error_when":null,)"
      R"("rejected":["0.1.20"],"problem":null,"can_ask":true})");
  view.policy = Policy::Notify;
  EXPECT_EQ(view.to_json()["policy"], "notify");
}

// Daemons that answer update_now as a test tells them to.
class UpdateNow : public ::testing::Test {
protected:
  static std::string error_reply(const std::string& text) {
    return R"({"reply":"error","text":")" + text + R"("})";
  }

  TempDir m_dir;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_dir.path().string()};
  const std::vector<std::string> m_one_ask{R"({"op":"update_now"})"};
};

TEST_F(UpdateNow, TheFirstDaemonToTakeItIsEnough) {
  FakeDaemon refusing("root-a", {FakeDaemon::answer({error_reply("an update is already running")})});
  FakeDaemon taking("root-b", {FakeDaemon::answer({R"({"reply":"done"})"})});
  FakeDaemon after("root-c", {FakeDaemon::answer({R"({"reply":"done"})"})});
  const auto asked = update::update_now(
      {{"root-a", status::Answered{}}, {"root-b", status::Answered{}}, {"root-c", status::Answered{}}});
  ASSERT_TRUE(asked.has_value()) << asked.error();
  EXPECT_EQ(*asked,
            "Asked: the daemons and the tray restart into a new version as it is installed, and this tab "
            "says how it went");
  EXPECT_EQ(refusing.requests(), m_one_ask);
  EXPECT_EQ(taking.requests(), m_one_ask);
  EXPECT_EQ(after.connections(), 0U);
}

TEST_F(UpdateNow, EveryDaemonFailing) {
  FakeDaemon first("root-a", {FakeDaemon::answer({error_reply("an update is already running")})});
  FakeDaemon quiet("root-q", {FakeDaemon::answer({R"({"reply":"done"})"})});
  FakeDaemon second("root-b", {FakeDaemon::answer({error_reply("the updater is off")})});
  const auto failed = update::update_now({{"root-a", status::Answered{}},
                                          {"root-q", status::Unreachable{k_now, "the daemon did not answer"}},
                                          {"root-b", status::Answered{}}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no daemon took it: the updater is off");
  EXPECT_EQ(first.requests(), m_one_ask);
  EXPECT_EQ(second.requests(), m_one_ask);
  // Only daemons that have answered are asked.
  EXPECT_EQ(quiet.connections(), 0U);

  const auto gone = update::update_now({{"root-a", status::Answered{}}, {"root-gone", status::Answered{}}});
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "no daemon took it: no daemon answers");
}

TEST_F(UpdateNow, NoDaemonHasAnswered) {
  for (const auto& roots : std::vector<std::vector<update::RootAndState>>{
           {},
           {{"root-a", status::Connecting{}}, {"root-b", status::NoDaemon{k_now, "no daemon answers"}}}}) {
    const auto none = update::update_now(roots);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "no daemon is running here to update from: `velto update now` does it");
  }
}

} // namespace
