#include "actions/server.hpp"
#include "status/hub.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using actions_testing::StandIns;
using testing_support::FakeDaemon;
using testing_support::ScopedEnv;

const std::string k_notice = "The server's page opened without signing in, so it asks for a token: ";

// The notice posted on the hub, none when nothing was posted.
std::optional<std::string> notice_of(const status::Hub& hub) {
  const auto copy = hub.copy();
  return copy.notice.sequence == 0 ? std::nullopt : std::optional<std::string>(copy.notice.text);
}

class OpenServer : public ::testing::Test {
protected:
  OpenServer() : m_user_dir("VELTO_USER_DIR", m_temp.path().string()) {
    m_root.entry.root_id = "root-1";
    m_root.entry.path = (m_temp / "Sync").string();
    m_root.entry.server = "https://sync.example/ana";
  }

  std::optional<std::string> notice() const { return notice_of(m_hub); }

  testing_support::TempDir m_temp;
  ScopedEnv m_user_dir;
  status::Hub m_hub;
  status::RootView m_root;
  StandIns m_tools;
};

TEST_F(OpenServer, DaemonsAnswerDecidesBetweenTheLinkAndThePlainPageWithANotice) {
  const struct {
    std::string reply;
    std::string opened;
    std::optional<std::string> notice;
  } cases[] = {
      {R"({"reply":"sign_in_link","url":"https://sync.example/ana?token=t1"})",
       "https://sync.example/ana?token=t1", std::nullopt},
      {R"({"reply":"error","text":"signing in is turned off"})", "https://sync.example/ana",
       k_notice + "signing in is turned off"},
      {R"({"reply":"done"})", "https://sync.example/ana", k_notice + "the daemon answered Done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    std::filesystem::remove(m_tools.log());
    status::Hub hub;
    FakeDaemon daemon("root-1", {FakeDaemon::answer({c.reply})});
    const auto outcome = actions::open_server(m_root, hub, m_tools.paths);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"op":"sign_in_link"})"});
    EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|" + c.opened});
    EXPECT_EQ(notice_of(hub), c.notice);
  }
}

TEST_F(OpenServer, NoDaemonMeansThePlainPageWithTheLinksReason) {
  m_root.entry.server.clear();
  protocol::DaemonStatus status;
  status.server = "http://daemon.example";
  m_root.state = status::Answered{status};
  ASSERT_TRUE(actions::open_server(m_root, m_hub, m_tools.paths));
  EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|http://daemon.example"});
  ASSERT_TRUE(notice().has_value());
  EXPECT_TRUE(notice()->starts_with(k_notice)) << *notice();
  EXPECT_GT(notice()->size(), k_notice.size());
}

TEST_F(OpenServer, NoServerNamedFailsWithoutAskingOrNotice) {
  FakeDaemon daemon("root-1", {FakeDaemon::answer({R"({"reply":"sign_in_link","url":"https://x"})"})});
  m_root.entry.server.clear();
  m_root.state = status::NoDaemon{12, "nobody listens"};
  const auto outcome = actions::open_server(m_root, m_hub, m_tools.paths);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "this root names no server");
  EXPECT_EQ(daemon.connections(), 0u);
  EXPECT_EQ(notice(), std::nullopt);
  EXPECT_TRUE(m_tools.calls().empty());
}

TEST_F(OpenServer, AddressesOtherThanTheWebAreRefused) {
  {
    SCOPED_TRACE("link");
    FakeDaemon daemon("root-1",
                      {FakeDaemon::answer({R"({"reply":"sign_in_link","url":"ftp://sync.example"})"})});
    const auto outcome = actions::open_server(m_root, m_hub, m_tools.paths);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "not a web address: ftp://sync.example");
  }
  {
    SCOPED_TRACE("fallback; the notice stays");
    m_root.entry.server = "sync.example";
    FakeDaemon daemon("root-1", {FakeDaemon::answer({R"({"reply":"error","text":"no account"})"})});
    const auto outcome = actions::open_server(m_root, m_hub, m_tools.paths);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "not a web address: sync.example");
    EXPECT_EQ(notice(), k_notice + "no account");
  }
  for (const std::string address : {"HTTPS://sync.example", "https:/sync.example", " https://sync.example"}) {
    EXPECT_EQ(actions::open_web_address(address, m_tools.paths).error(), "not a web address: " + address);
  }
  EXPECT_TRUE(m_tools.calls().empty());
  ASSERT_TRUE(actions::open_web_address("http://sync.example", m_tools.paths));
  EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|http://sync.example"});
}

TEST_F(OpenServer, SlowDaemonCountsAsNoLink) {
  FakeDaemon daemon("root-1", {{testing_support::read_request(), testing_support::hold_open()}});
  ASSERT_TRUE(actions::open_server(m_root, m_hub, m_tools.paths, 100ms));
  EXPECT_EQ(m_tools.calls(), std::vector<std::string>{"xdg-open|https://sync.example/ana"});
  EXPECT_EQ(notice(), k_notice + "the daemon did not answer within 0.1 s");
}

} // namespace
