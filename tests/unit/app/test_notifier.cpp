#include "app/notifier.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace notifier_test {

// 2023-12-13 14:00 UTC.
constexpr protocol::Time k_start = 1702476000;

// Records what the notifier hands the service, as the service would number it.
class FakeClient final : public platform::NotificationClient {
public:
  explicit FakeClient(std::optional<std::vector<std::string>> capabilities)
      : m_capabilities(std::move(capabilities)) {}

  util::Result<std::uint32_t> notify(const platform::DesktopNotice& notice) override {
    if (!m_capabilities) {
      return util::fail("The name org.freedesktop.Notifications was not provided by any .service files");
    }
    told.push_back(notice.title + " | " + notice.body);
    replaced.push_back(notice.replaces);
    return static_cast<std::uint32_t>(told.size());
  }

  util::Result<std::vector<std::string>> capabilities() override {
    ++asked;
    if (!m_capabilities) {
      return util::fail("The name org.freedesktop.Notifications was not provided by any .service files");
    }
    return *m_capabilities;
  }

  std::vector<std::string> told;
  std::vector<std::uint32_t> replaced;
  int asked = 0;

private:
  std::optional<std::vector<std::string>> m_capabilities;
};

status::RootView root(const std::string& id, const std::string& state, const std::string& detail = "") {
  protocol::DaemonStatus status;
  status.state = state;
  status.last_synced = k_start - 3600;
  if (!detail.empty()) {
    status.detail = detail;
  }
  status::RootView view;
  view.entry.root_id = id;
  view.entry.path = "/home/ann/" + id;
  view.state = status::Answered{status};
  return view;
}

// A hub whose copies are given in turn, one a call, the last one for good.
struct ScriptedHub {
  std::vector<std::vector<status::RootView>> copies;
  std::size_t next = 0;
  status::HubCopy copy() {
    status::HubCopy out;
    out.roots = copies[std::min(next, copies.size() - 1)];
    out.generation = ++next;
    return out;
  }
};

struct Fixture {
  ScriptedHub hub;
  FakeClient client;
  std::vector<std::string> logged;
  protocol::Time now = k_start;
  app::Notifier notifier;

  Fixture(std::vector<std::vector<status::RootView>> copies,
          std::optional<std::vector<std::string>> capabilities,
          app::NotifierTimings timings = {std::chrono::milliseconds(5)})
      : hub{std::move(copies)}, client(std::move(capabilities)), notifier(client, deps(), timings) {}

  app::NotifierDeps deps() {
    app::NotifierDeps out;
    out.copy_hub = [this] { return hub.copy(); };
    out.now = [this] { return now; };
    out.notify_enabled = [] { return true; };
    out.update_waiting = [] { return std::nullopt; };
    out.log = [this](const std::string& line) { logged.push_back(line); };
    return out;
  }
};

TEST(Notifier, RootsFailingOneAfterAnotherAreToldInOneSummary) {
  // The second look's copy has Docs failed; Music and Work fail just after it was taken.
  Fixture fixture(
      {{root("Docs", "idle"), root("Music", "idle"), root("Work", "idle")},
       {root("Docs", "error", "full"), root("Music", "idle"), root("Work", "idle")},
       {root("Docs", "error", "full"), root("Music", "error", "full"), root("Work", "error", "full")}},
      std::vector<std::string>{"body"});
  for (int look = 0; look < 4; ++look) {
    static_cast<void>(fixture.notifier.look());
  }
  EXPECT_EQ(fixture.client.told, std::vector<std::string>{"3 folders need attention | Docs, Music, Work"});
}

TEST(Notifier, BodiesFollowTheServicesMarkup) {
  const std::string detail = "<a href='https://x.example/'>Tom & Jerry</a>";
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> capabilities;
    std::vector<std::string> told;
  } cases[] = {
      {"markup",
       std::vector<std::string>{"actions", "body", "body-markup"},
       {"Docs needs attention | sync failed: &lt;a href=&#39;https://x.example/&#39;&gt;Tom &amp; "
        "Jerry&lt;/a&gt;"}},
      {"plain",
       std::vector<std::string>{"actions", "body"},
       {"Docs needs attention | sync failed: <a href='https://x.example/'>Tom & Jerry</a>"}},
      {"no service", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture({{root("Docs", "idle")}, {root("Docs", "error", detail)}}, c.capabilities);
    for (int look = 0; look < 3; ++look) {
      static_cast<void>(fixture.notifier.look());
    }
    EXPECT_EQ(fixture.client.told, c.told);
    // Asked once when it answers; when it does not, again before telling, logged once.
    EXPECT_EQ(fixture.client.asked, c.capabilities ? 1 : 2);
    const std::vector<std::string> logged =
        c.capabilities ? std::vector<std::string>{}
                       : std::vector<std::string>{"no desktop notification service: The name "
                                                  "org.freedesktop.Notifications was not provided by any "
                                                  ".service files"};
    EXPECT_EQ(fixture.logged, logged);
  }
}

TEST(Notifier, WaitsForAConflictGapToEndWithoutAChange) {
  auto with_copies = [](const std::vector<std::string>& paths) {
    status::RootView view = root("Docs", "idle");
    auto& status = std::get<status::Answered>(view.state).status;
    for (const auto& path : paths) {
      status.recent.push_back(
          {k_start, protocol::Direction::Down, protocol::Change::Conflict, path, std::nullopt});
    }
    return std::vector<status::RootView>{view};
  };
  // A look that has something to tell takes a second copy after the gather.
  Fixture fixture({with_copies({}), with_copies({"a"}), with_copies({"a"}), with_copies({"b", "a"})},
                  std::vector<std::string>{});
  EXPECT_EQ(fixture.notifier.look().wait, std::chrono::hours(24));
  EXPECT_EQ(fixture.notifier.look().wait, std::chrono::hours(24));
  fixture.now += 2;
  EXPECT_EQ(fixture.notifier.look().wait, std::chrono::seconds(3));
  fixture.now += 3;
  static_cast<void>(fixture.notifier.look());
  EXPECT_EQ(fixture.client.told,
            (std::vector<std::string>{"A conflict in Docs | a", "A conflict in Docs | b"}));
  // The second replaces the first: one popup per root.
  EXPECT_EQ(fixture.client.replaced, (std::vector<std::uint32_t>{0, 1}));
}

} // namespace notifier_test
