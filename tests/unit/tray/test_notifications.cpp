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
  // Seconds after the start when the pass asks to look again without a change.
  std::optional<protocol::Time> look_again = std::nullopt;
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
        {19,
         {{"Docs", S::Synced, "", {{k_start + 18, "a (conflict).txt"}, {k_start + 19, "b (conflict).txt"}}}},
         {"2 conflicts in Docs | a (conflict).txt, b (conflict).txt"}}}},
      {"a copy stamped with the second of one already told is still told, each copy once",
       {{0, {{"Docs", S::Synced}}, {}},
        {5,
         {{"Docs", S::Synced, "", {{k_start + 4, "a (conflict).txt"}}}},
         {"A conflict in Docs | a (conflict).txt"}},
        {20,
         {{"Docs", S::Synced, "", {{k_start + 4, "b (conflict).txt"}, {k_start + 4, "a (conflict).txt"}}}},
         {"A conflict in Docs | b (conflict).txt"}},
        {21,
         {{"Docs", S::Synced, "", {{k_start + 4, "b (conflict).txt"}, {k_start + 4, "a (conflict).txt"}}}},
         {}}}},
      {"a copy every second: one notification per gap, the copies between told together",
       {{0, {{"Docs", S::Synced}}, {}},
        {1, {{"Docs", S::Synced, "", {{k_start + 1, "c1"}}}}, {"A conflict in Docs | c1"}},
        {2, {{"Docs", S::Synced, "", {{k_start + 2, "c2"}, {k_start + 1, "c1"}}}}, {}, true, std::nullopt, 6},
        {3,
         {{"Docs", S::Synced, "", {{k_start + 3, "c3"}, {k_start + 2, "c2"}, {k_start + 1, "c1"}}}},
         {},
         true,
         std::nullopt,
         6},
        // Its daemon gone meanwhile, the copies found before are still told.
        {6,
         {{"Docs", S::Stopped}},
         {"Docs is not syncing | not running, since 14:00", "2 conflicts in Docs | c2, c3"}},
        {7,
         {{"Docs", S::Synced, "", {{k_start + 7, "c4"}, {k_start + 3, "c3"}}}},
         {},
         true,
         std::nullopt,
         11},
        {11,
         {{"Docs", S::Synced, "", {{k_start + 7, "c4"}, {k_start + 3, "c3"}}}},
         {"A conflict in Docs | c4"}}}},
      {"an update waiting at start-up is not news; a new version is",
       {{0, {{"Docs", S::Synced}}, {}, true, "2.1.0"},
        {5, {{"Docs", S::Synced}}, {}, true, "2.1.0"},
        {6,
         {{"Docs", S::Synced}},
         {"Velto 2.2.0 is available | Open the settings to install it"},
         true,
         "2.2.0"}}},
      {"an update coming to wait, once per version",
       {{0, {{"Docs", S::Synced}}, {}},
        {1,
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
      const auto look_again = step.look_again ? std::optional(k_start + *step.look_again) : std::nullopt;
      EXPECT_EQ(decision.look_again_at, look_again);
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
    seen[tray::replace_key(one)] = {std::string(protocol::tab_name(one.tab)), one.light};
  }
  const std::map<std::string, std::pair<std::string, status::Light>> expected = {
      {"attention:Docs", {"problems", status::Light::Error}},
      {"stopped:Work", {"status", status::Light::NotRunning}},
      {"conflict:Docs", {"conflicts", status::Light::Error}},
      {"update:", {"settings", status::Light::NotRunning}},
  };
  EXPECT_EQ(seen, expected);
}

TEST(NotificationTexts, CutsKeepWholeCharactersWithinTheBound) {
  const struct {
    std::string text;
    std::size_t max_bytes;
    std::string cut;
  } cases[] = {
      {"abc", 3, "abc"}, {"abcdef", 5, "ab…"}, {"ééé", 6, "ééé"},  {"ééé", 5, "é…"},  {"aéé", 4, "a…"},
      {"aéé", 5, "aéé"}, {"😀😀", 6, "…"},     {"😀😀", 7, "😀…"}, {"abcdef", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.max_bytes));
    EXPECT_EQ(tray::cut_to_bytes(c.text, c.max_bytes), c.cut);
  }
}

TEST(NotificationTexts, ListsAFewNamesAndHowManyMore) {
  const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
  const struct {
    std::vector<std::string> names;
    std::size_t total;
    std::string listed;
  } cases[] = {
      {{}, 0, ""},
      {{"a"}, 1, "a"},
      {{"a", "b", "c", "d", "e"}, 5, "a, b, c, d, e"},
      {six, 6, "a, b, c, d, e and 1 more"},
      {{"a", "b"}, 5001, "a, b and 4999 more"},
      {{std::string(400, 'x')}, 1, std::string(147, 'x') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_EQ(tray::listed_names(c.names, c.total), c.listed);
  }
}

TEST(NotificationTexts, BodiesAreEscapedOnlyForAServiceThatReadsMarkup) {
  const struct {
    std::vector<std::string> capabilities;
    std::string body;
    std::string sent;
  } cases[] = {
      {{"actions", "body", "body-markup"},
       "<a href='https://x.example/'>here</a>",
       "&lt;a href=&#39;https://x.example/&#39;&gt;here&lt;/a&gt;"},
      {{"body-markup"},
       "<img src=\"file:///etc/passwd\"/>",
       "&lt;img src=&quot;file:///etc/passwd&quot;/&gt;"},
      {{"body-markup"}, "Tom & Jerry <b>.txt, &amp;", "Tom &amp; Jerry &lt;b&gt;.txt, &amp;amp;"},
      {{"body-markup"}, "plain words, é", "plain words, é"},
      {{"actions", "body"}, "Tom & Jerry <b>.txt", "Tom & Jerry <b>.txt"},
      {{}, "<b>", "<b>"},
      {{"body-markup-extra"}, "<b>", "<b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(tray::body_for_service(c.body, tray::body_markup_of(c.capabilities)), c.sent);
  }
}

TEST_F(TrayNotifications, HugeNamesDetailsAndListsAreBounded) {
  const std::string long_name(10000, 'n');
  std::vector<protocol::Activity> copies;
  for (int index = 0; index < 5001; ++index) {
    copies.push_back({k_start + 1, protocol::Direction::Down, protocol::Change::Conflict,
                      "dir/copy " + std::to_string(index) + " (conflict).txt", std::nullopt});
  }
  status::HubCopy before;
  for (const std::string& id : {std::string("Docs"), long_name}) {
    status::RootView view;
    view.entry.root_id = id;
    view.entry.path = "/home/ann/" + id;
    view.state = state_of(S::Synced, "", {});
    before.roots.push_back(view);
  }
  const auto first = tray::decide_notifications(nullptr, before, {}, {k_start, true, std::nullopt});
  status::HubCopy after = before;
  after.roots[0].state = state_of(S::Synced, "", copies);
  after.roots[1].state = state_of(S::Error, std::string(340000, 'd'), {});
  const auto second =
      tray::decide_notifications(&before, after, first.memory, {k_start + 2, true, std::string(500, '9')});

  std::vector<std::string> titles;
  for (const auto& one : second.notifications) {
    SCOPED_TRACE(one.title.substr(0, 40));
    EXPECT_LE(one.title.size(), tray::k_title_bytes);
    EXPECT_LE(one.body.size(), tray::k_body_bytes);
    titles.push_back(one.title);
  }
  ASSERT_EQ(second.notifications.size(), 3U);
  // The root's name is cut, never the words that say what happened.
  EXPECT_EQ(titles[0], std::string(181, 'n') + "… needs attention");
  EXPECT_EQ(second.notifications[0].body, "sync failed: " + std::string(984, 'd') + "…");
  EXPECT_EQ(titles[1], "5001 conflicts in Docs");
  EXPECT_EQ(second.notifications[1].body,
            "copy 0 (conflict).txt, copy 1 (conflict).txt, copy 2 (conflict).txt, copy 3 (conflict).txt, "
            "copy 4 (conflict).txt and 4996 more");
  EXPECT_EQ(titles[2], "Velto " + std::string(178, '9') + "… is available");
}

} // namespace notifications_test
