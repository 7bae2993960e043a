#include "tray/apply_model.hpp"
#include "tray/refresher.hpp"

#include "support/utc_settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using status::Light;

constexpr protocol::Time k_start = 1702476000;

// The refresher and the main thread's apply step against fakes of the hub, the program checks,
// the shell and a clock that moves only when a test moves it.
class TrayRefresh : public ::testing::Test {
protected:
  TrayRefresh()
      : m_refresher(tray::RefresherDeps{
                        [this](std::uint64_t seen, std::chrono::milliseconds limit) {
                          m_limits.push_back(limit);
                          return seen + 1;
                        },
                        [this] { return m_hub; }, [] { return std::optional<std::string>{}; },
                        [this] {
                          ++m_replaced_asked;
                          return m_replaced;
                        },
                        [this] {
                          ++m_restarts;
                          return std::string(
                              "cannot start /usr/bin/velto-tray: No such file or directory (os error 2)");
                        },
                        [this](const std::string& message) { m_log.push_back(message); },
                        [this](const std::string& text) { m_notices.push_back(text); },
                        [this](tray::MenuModel model) { m_sent.push_back(std::move(model)); },
                        [this] { return m_now; }},
                    m_state),
        m_applier(tray::StatusItemSinks{[this](const shell::Image&) { ++m_icons; },
                                        [this](const std::string& tooltip) { m_tooltips.push_back(tooltip); },
                                        [this](const std::vector<shell::MenuEntry>& entries) {
                                          m_menus.push_back(entries);
                                          return m_menu_failure;
                                        },
                                        [this](const std::string& message) { m_log.push_back(message); }},
                  m_state) {}

  // A model with one recent item, so that each menu remembers something to find.
  static tray::MenuModel model(Light light, const std::string& tooltip) {
    tray::MenuModel m;
    m.light = light;
    m.tooltip = tooltip;
    m.recent = {{"09:05  ↑ added  ·  " + tooltip, "/r", "/r/" + tooltip}};
    return m;
  }

  protocol::Time m_now = k_start;
  status::HubCopy m_hub;
  bool m_replaced = false;
  int m_replaced_asked = 0;
  int m_restarts = 0;
  std::vector<std::chrono::milliseconds> m_limits;
  std::vector<std::string> m_log;
  std::vector<std::string> m_notices;
  std::vector<tray::MenuModel> m_sent;
  int m_icons = 0;
  std::vector<std::string> m_tooltips;
  std::vector<std::vector<shell::MenuEntry>> m_menus;
  std::string m_menu_failure;

  tray::MenuState m_state;
  tray::Refresher m_refresher;
  tray::ModelApplier m_applier;
};

TEST_F(TrayRefresh, SendsChangedModelsOnlyWhileNoMenuIsOpen) {
  m_refresher.run_once();
  ASSERT_EQ(m_sent.size(), 1U);
  EXPECT_EQ(m_sent[0].tooltip, "Velto: no roots on this device");
  EXPECT_EQ(m_limits.front(), std::chrono::milliseconds(2000));

  m_refresher.run_once();
  EXPECT_EQ(m_sent.size(), 1U) << "an equal model is not sent again";

  m_state.menu_shown(m_now);
  m_hub.registry_error = "cannot read roots.json";
  m_refresher.run_once();
  m_now += 599;
  m_refresher.run_once();
  EXPECT_EQ(m_sent.size(), 1U) << "nothing is sent while the menu is open";

  m_now += 1;
  m_refresher.run_once();
  ASSERT_EQ(m_sent.size(), 2U) << "a menu open for 600 seconds no longer blocks";
  EXPECT_EQ(m_sent[1].registry_error, "cannot read roots.json");

  m_state.menu_hidden();
  m_state.menu_shown(m_now);
  m_hub.registry_error.reset();
  m_refresher.run_once();
  m_state.menu_hidden();
  m_refresher.run_once();
  EXPECT_EQ(m_sent.size(), 3U) << "the change waited for the menu to close";
}

TEST_F(TrayRefresh, RootsWaitingForOpenFilesAreLoggedOnceWhenItBeginsAndOnceWhenItEnds) {
  const std::string reason = "the tray has no open files to spare (its limit is 1024)";
  const auto set_states = [&](std::vector<status::RootState> states) {
    m_hub.roots.resize(states.size());
    for (std::size_t index = 0; index < states.size(); ++index) {
      m_hub.roots[index].entry.root_id = "r" + std::to_string(index);
      m_hub.roots[index].entry.path = "/r/" + std::to_string(index);
      m_hub.roots[index].state = std::move(states[index]);
    }
  };
  const status::RootState out_of_files = status::OutOfFiles{k_start, reason};
  const status::RootState connecting = status::Connecting{};
  const std::vector<std::vector<status::RootState>> passes = {
      {connecting, connecting},
      {out_of_files, connecting},
      // More roots, and the same ones again at their retries: the same spell.
      {out_of_files, out_of_files},
      {out_of_files, out_of_files},
      {connecting, out_of_files},
      {connecting, connecting},
      {connecting, connecting},
      {connecting, out_of_files},
  };
  for (const auto& pass : passes) {
    set_states(pass);
    m_refresher.run_once();
  }
  EXPECT_EQ(m_log, (std::vector<std::string>{
                       "roots wait for a connection to their daemon: " + reason +
                           "; they are tried again until files are free",
                       "no root waits for open files any more",
                       "roots wait for a connection to their daemon: " + reason +
                           "; they are tried again until files are free",
                   }));
}

TEST_F(TrayRefresh, AModelArrivingWhileTheMenuOpensIsAppliedAgainAfterItCloses) {
  m_refresher.run_once();
  m_state.menu_shown(m_now);
  m_applier.apply(m_sent.at(0), m_now);
  EXPECT_EQ(m_icons, 1);
  EXPECT_EQ(m_tooltips, std::vector<std::string>{"Velto: no roots on this device"});
  EXPECT_TRUE(m_menus.empty()) << "the open menu is left alone";

  m_state.menu_hidden();
  m_refresher.run_once();
  ASSERT_EQ(m_sent.size(), 2U) << "the same model goes out again";
  m_applier.apply(m_sent[1], m_now);
  EXPECT_EQ(m_menus.size(), 1U);
  EXPECT_EQ(m_icons, 1) << "the light did not change";

  m_refresher.run_once();
  EXPECT_EQ(m_sent.size(), 2U) << "the deferred rebuild was taken once";
}

TEST_F(TrayRefresh, IconRedrawnOnlyWhenTheLightChanges) {
  m_applier.apply(model(Light::Synced, "a"), m_now);
  m_applier.apply(model(Light::Synced, "b"), m_now);
  m_applier.apply(model(Light::Error, "c"), m_now);
  EXPECT_EQ(m_icons, 2);
  EXPECT_EQ(m_tooltips, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m_menus.size(), 3U);
}

TEST_F(TrayRefresh, OnlyTheLastTwoMenusResolveTheirRecentItems) {
  m_applier.apply(model(Light::Synced, "first"), m_now);
  m_applier.apply(model(Light::Synced, "second"), m_now);
  m_applier.apply(model(Light::Synced, "third"), m_now);
  EXPECT_EQ(m_menus.back()[2].children.at(0).id, "recent:3:0");

  EXPECT_FALSE(m_state.find(1, 0).has_value()) << "two rebuilds back";
  EXPECT_EQ(m_state.find(2, 0)->full_path, "/r/second");
  EXPECT_EQ(m_state.find(3, 0)->full_path, "/r/third");
  EXPECT_FALSE(m_state.find(3, 1).has_value());
  EXPECT_FALSE(m_state.find(4, 0).has_value());

  // A menu that cannot be set leaves the showing one, and its items, in place.
  m_menu_failure = "no status item";
  m_applier.apply(model(Light::Synced, "fourth"), m_now);
  m_applier.apply(model(Light::Synced, "fifth"), m_now);
  EXPECT_EQ(m_log.back(), "cannot set the menu: no status item");
  EXPECT_EQ(m_state.find(3, 0)->full_path, "/r/third");
}

TEST_F(TrayRefresh, AClosedMenuAlwaysCountsAsClosedAndAMissedCloseRunsOut) {
  tray::MenuState state(5);
  state.menu_shown(0);
  EXPECT_TRUE(state.is_open(0)) << "open since at least 1";
  // A D-Bus menu host says AboutToShow and then "opened" for one opening, and "closed" once.
  state.menu_shown(2);
  EXPECT_TRUE(state.is_open(3));
  EXPECT_FALSE(state.is_open(6)) << "open since the first, for the limit";
  state.menu_hidden();
  EXPECT_FALSE(state.is_open(3)) << "one close ends however many opens";
  state.menu_hidden();
  EXPECT_FALSE(state.is_open(3));
  state.menu_shown(10);
  EXPECT_TRUE(state.is_open(10)) << "an extra close did not leave a debt";
  state.menu_hidden();
  EXPECT_FALSE(state.is_open(10));
}

TEST_F(TrayRefresh, AReplacedProgramRestartsAndAFailedRestartIsToldOnce) {
  m_refresher.run_once();
  EXPECT_EQ(m_replaced_asked, 1);
  EXPECT_EQ(m_restarts, 0);

  m_replaced = true;
  m_refresher.run_once();
  m_refresher.run_once();
  EXPECT_EQ(m_replaced_asked, 2) << "no more checks after the notice";
  EXPECT_EQ(m_restarts, 1);
  EXPECT_EQ(m_log, (std::vector<std::string>{
                       "this tray's program has been replaced, by an update or by hand: starting the new one",
                       "cannot start /usr/bin/velto-tray: No such file or directory (os error 2)"}));
  EXPECT_EQ(m_notices,
            std::vector<std::string>{"A new version of the tray is installed, and cannot start "
                                     "/usr/bin/velto-tray: No such file or directory (os error 2): "
                                     "quit and start it again"});
  EXPECT_EQ(m_sent.size(), 1U) << "the menu keeps being refreshed";
}

// The refresher against a hub that does not change and a clock, in UTC, that each wait moves on to
// its limit, as it would when nothing wakes the refresher earlier.
class TrayRefreshByTheClock : public testing_support::UtcSettingsTest {
protected:
  tray::Refresher refresher(std::chrono::milliseconds limit) {
    return tray::Refresher(
        tray::RefresherDeps{[this](std::uint64_t seen, std::chrono::milliseconds wait) {
                              m_limits.push_back(wait);
                              m_now += std::chrono::duration_cast<std::chrono::seconds>(wait).count();
                              return seen;
                            },
                            [this] { return m_hub; }, [] { return std::optional<std::string>{}; },
                            [] { return false; }, [] { return std::string(); }, [](const std::string&) {},
                            [](const std::string&) {},
                            [this](tray::MenuModel model) { m_lines.push_back(model.roots.at(0).line); },
                            [this] { return m_now; }},
        m_state, limit);
  }

  // Idle, last synced at 09:05 on the fixture's day.
  static protocol::DaemonStatus synced_at_0905() {
    protocol::DaemonStatus synced;
    synced.state = "idle";
    synced.last_synced = 1702458300;
    return synced;
  }

  void show(status::RootState state) {
    m_hub.roots.resize(1);
    m_hub.roots[0].entry.path = "/home/u/r";
    m_hub.roots[0].entry.root_id = "r";
    m_hub.roots[0].state = std::move(state);
  }

  // 2023-12-13 23:58:30 UTC.
  protocol::Time m_now = 1702511910;
  status::HubCopy m_hub;
  std::vector<std::chrono::milliseconds> m_limits;
  std::vector<std::string> m_lines;
  tray::MenuState m_state;
};

TEST_F(TrayRefreshByTheClock, WakesWhenAShownTextChangesByTimeAlone) {
  using std::chrono::milliseconds;
  const protocol::DaemonStatus synced = synced_at_0905();
  show(status::Answered{synced});
  tray::Refresher pass = refresher(std::chrono::minutes(1));

  pass.run_once(); // at 23:59:30
  pass.run_once(); // at midnight, not a minute later
  pass.run_once(); // the date reads the same tomorrow: the full limit
  protocol::DaemonStatus syncing = synced;
  syncing.syncing = true;
  syncing.progress = protocol::Progress{};
  syncing.progress->started = m_now - 12;
  show(status::Answered{syncing});
  pass.run_once(); // a minute on, "for 1 min 12 s"
  pass.run_once(); // the span counts seconds
  EXPECT_EQ(m_limits,
            (std::vector<milliseconds>{milliseconds(60000), milliseconds(30000), milliseconds(60000),
                                       milliseconds(60000), milliseconds(1000)}));
  EXPECT_EQ(m_lines,
            (std::vector<std::string>{"r: synced at 09:05", "r: synced at 13 Dec 09:05",
                                      "r: syncing: loading what this device knows, for 1 min 12 s",
                                      "r: syncing: loading what this device knows, for 1 min 13 s"}));
}

TEST_F(TrayRefreshByTheClock, AMenuThatNeverReportsClosingHoldsTheMenuBackOnlyUntilItStopsCountingAsOpen) {
  using std::chrono::milliseconds;
  show(status::Answered{synced_at_0905()});
  m_now = 1702468800; // noon: no text changes by time before midnight
  tray::Refresher pass = refresher(std::chrono::hours(1));

  m_state.menu_shown(m_now);
  pass.run_once(); // the menu's open limit, not the hour
  pass.run_once();
  EXPECT_EQ(m_limits,
            (std::vector<milliseconds>{milliseconds(tray::k_menu_open_limit * 1000), milliseconds(3600000)}));
  EXPECT_EQ(m_lines, std::vector<std::string>{"r: synced at 09:05"});
}

} // namespace
