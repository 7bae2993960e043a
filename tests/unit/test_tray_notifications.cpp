#include "support/utc_settings.hpp"
#include "tray/notifications.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace notifications_test {

// 2023-12-13 14:00 UTC.
constexpr protocol::Time k_start = 1702476000;

class TrayNotifications : public testing_support::UtcSettingsTest {};

// A root's state in one pass, by a short word.
enum class S { Connecting, Synced, Error, Stopped };

status::RootState state_of(S s, const std::string& detail, std::vector<protocol::Activity> recent) {
  protocol::DaemonStatus status;
  status.last_synced = k_start - 3600;
  status.recent = std::move(recent);
  switch (s) {
  case S::Connecting:
    return status::Connecting{};
  case S::Synced:
    status.state = "idle";
    return status::Answered{status};
  case S::Error:
    status.state = "error";
    status.detail = detail;
    return status::Answered{status};
  case S::Stopped:
    return status::NoDaemon{k_start, "nobody answers"};
  }
  return status::Connecting{};
}

struct RootStep {
  std::string id;
  S state = S::Synced;
  std::string detail = "the disk is full";
  // Conflict copies in its recent activity: time and path.
  std::vector<std::pair<protocol::Time, std::string>> conflicts = {};
};

struct Step {
  // Seconds after the start.
  protocol::Time at = 0;
  std::vector<RootStep> roots;
  // "title | body" of each notification, in order.
  std::vector<std::string> told;
  bool enabled = true;
  std::optional<std::string> update = std::nullopt;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

status::HubCopy copy_of(const Step& step) {
  status::HubCopy copy;
  for (const auto& root : step.roots) {
    status::RootView view;
    view.entry.root_id = root.id;
    view.entry.path = "/home/ann/" + root.id;
    std::vector<protocol::Activity> recent;
    for (const auto& [time, path] : root.conflicts) {
      recent.push_back({time, protocol::Direction::Down, protocol::Change::Conflict, path, std::nullopt});
    }
    view.state = state_of(root.state, root.detail, std::move(recent));
    copy.roots.push_back(std::move(view));
  }
  return copy;
}

TEST_F(TrayNotifications, PassesTellWhatChanged) {
  const std::vector<Case> cases = {
      {"start-up is the baseline, also for the first answer after connecting",
       {{0, {{"Docs", S::Connecting}, {"Music", S::Error}, {"Work", S::Stopped}}, {}},
        {5, {{"Docs", S::Error}, {"Music", S::Error}, {"Work", S::Stopped}}, {}},
        {10, {{"Docs", S::Error}, {"Music", S::Error}, {"Work", S::Stopped}}, {}}}},
      {"a root turning to error, once per episode",
       {{0, {{"Docs", S::Synced}}, {}},
        {5, {{"Docs", S::Error}}, {"Docs needs attention | sync failed: the disk is full"}},
        {6, {{"Docs", S::Error, "still full"}}, {}},
        {7, {{"Docs", S::Synced}}, {}},
        {60, {{"Docs", S::Error}}, {}},
        {70, {{"Docs", S::Synced}}, {}},
        // Calm for two minutes: a new episode.
        {190, {{"Docs", S::Synced}}, {}},
        {200, {{"Docs", S::Error, "no space"}}, {"Docs needs attention | sync failed: no space"}}}},
      {"flapping within the rest stays quiet",
       {{0, {{"Docs", S::Synced}}, {}},
        {1, {{"Docs", S::Error}}, {"Docs needs attention | sync failed: the disk is full"}},
        {2, {{"Docs", S::Synced}}, {}},
        {100, {{"Docs", S::Error}}, {}},
        {101, {{"Docs", S::Synced}}, {}},
        {220, {{"Docs", S::Error}}, {}},
        {221, {{"Docs", S::Synced}}, {}},
        {341, {{"Docs", S::Error}}, {"Docs needs attention | sync failed: the disk is full"}}}},
      {"several roots at once become one summary",
       {{0, {{"Docs", S::Synced}, {"Music", S::Synced}, {"Work", S::Synced}}, {}},
        {5,
         {{"Docs", S::Error}, {"Music", S::Error}, {"Work", S::Error}},
         {"3 folders need attention | Docs, Music, Work"}},
        {9,
         {{"Docs", S::Stopped}, {"Music", S::Stopped}, {"Work", S::Error}},
         {"2 folders are not syncing | Docs, Music"}}}},
      {"a daemon that stops answering, and one that never answered",
       {{0, {{"Docs", S::Synced}, {"Music", S::Stopped}}, {}},
        {5,
         {{"Docs", S::Stopped}, {"Music", S::Stopped}},
         {"Docs is not syncing | not running, since 14:00"}},
        {6, {{"Docs", S::Connecting}, {"Music", S::Stopped}}, {}},
        {7, {{"Docs", S::Stopped}, {"Music", S::Stopped}}, {}},
        {8,
         {{"Docs", S::Error}, {"Music", S::Stopped}},
         {"Docs needs attention | sync failed: the disk is full"}}}},
      {"new conflict copies, one and several, not the old ones",
       {{0, {{"Docs", S::Synced, "", {{k_start - 50, "old.txt"}}}}, {}},
        {5,
         {{"Docs", S::Synced, "", {{k_start - 50, "old.txt"}, {k_start + 4, "notes/plan (conflict).txt"}}}},
         {"A conflict in Docs | plan (conflict).txt"}},
        {6, {{"Docs", S::Synced, "", {{k_start + 4, "notes/plan (conflict).txt"}}}}, {}},
        {9,
         {{"Docs", S::Synced, "", {{k_start + 8, "a (conflict).txt"}, {k_start + 9, "b (conflict).txt"}}}},
         {"2 conflicts in Docs | a (conflict).txt, b (conflict).txt"}}}},
      {"an update waiting, once per version",
       {{0,
         {{"Docs", S::Synced}},
         {"Velto 2.1.0 is available | Open the settings to install it"},
         true,
         "2.1.0"},
        {5, {{"Docs", S::Synced}}, {}, true, "2.1.0"},
        {6, {{"Docs", S::Synced}}, {}, true, std::nullopt},
        {7,
         {{"Docs", S::Synced}},
         {"Velto 2.2.0 is available | Open the settings to install it"},
         true,
         "2.2.0"}}},
      {"switched off, nothing is told and nothing is kept for later",
       {{0, {{"Docs", S::Synced}}, {}, false},
        {5, {{"Docs", S::Error}}, {}, false},
        {6, {{"Docs", S::Error}}, {}, true},
        {7, {{"Docs", S::Stopped}}, {"Docs is not syncing | not running, since 14:00"}, true}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tray::NotifyMemory memory;
    std::optional<status::HubCopy> previous;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("at +" + std::to_string(step.at));
      status::HubCopy current = copy_of(step);
      tray::NotifyInputs inputs{k_start + step.at, step.enabled, step.update};
      auto decision = tray::decide_notifications(previous ? &*previous : nullptr, current, memory, inputs);
      std::vector<std::string> told;
      for (const auto& one : decision.notifications) {
        told.push_back(one.title + " | " + one.body);
      }
      EXPECT_EQ(told, step.told);
      memory = std::move(decision.memory);
      previous = std::move(current);
    }
  }
}

TEST_F(TrayNotifications, EachKindOpensItsTabAndReplacesItsOwn) {
  status::HubCopy before;
  for (const char* id : {"Docs", "Work"}) {
    status::RootView view;
    view.entry.root_id = id;
    view.entry.path = std::string("/home/ann/") + id;
    view.state = state_of(S::Synced, "", {});
    before.roots.push_back(view);
  }
  auto first = tray::decide_notifications(nullptr, before, {}, {k_start, true, std::nullopt});
  ASSERT_TRUE(first.notifications.empty());

  status::HubCopy after = before;
  after.roots[0].state =
      state_of(S::Error, "the disk is full",
               {{k_start + 1, protocol::Direction::Down, protocol::Change::Conflict, "x.txt", std::nullopt}});
  after.roots[1].state = state_of(S::Stopped, "", {});
  const auto second = tray::decide_notifications(&before, after, first.memory, {k_start + 2, true, "3.0.0"});

  std::map<std::string, std::pair<std::string, status::Light>> seen;
  for (const auto& one : second.notifications) {
    seen[tray::replace_key(one)] = {one.tab, one.light};
  }
  const std::map<std::string, std::pair<std::string, status::Light>> expected = {
      {"attention:Docs", {"problems", status::Light::Error}},
      {"stopped:Work", {"status", status::Light::NotRunning}},
      {"conflict:Docs", {"conflicts", status::Light::Error}},
      {"update:", {"settings", status::Light::NotRunning}},
  };
  EXPECT_EQ(seen, expected);
}

} // namespace notifications_test
