// Start at login through the launchd agent on macOS: writing and removing the agent. Built only where
// launchd runs.

#include "platform/platform.hpp"
#include "settings/login.hpp"
#include "settings/macos/launch_agent_plist.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using platform::LoginAgentKind;
using settings::LoginChoice;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// A temporary home with XDG_CONFIG_HOME unset, as the autostart entry's tests have it.
class LaunchAgentFiles : public ::testing::Test {
protected:
  TempDir m_home;
  ScopedEnv m_home_env{"HOME", m_home.path().string()};
  ScopedEnv m_xdg_env{"XDG_CONFIG_HOME", std::nullopt};
  fs::path m_plist = m_home / "Library/LaunchAgents/com.velto.tray.plist";
};

TEST_F(LaunchAgentFiles, LaunchAgentMakesItsFolderAndNamesTheLog) {
  const auto program = platform::program_path();
  ASSERT_TRUE(program.has_value());
  ASSERT_EQ(settings::agent_path(LoginAgentKind::LaunchAgent), m_plist);
  ASSERT_TRUE(settings::set_login(LoginChoice::On, LoginAgentKind::LaunchAgent).has_value());
  EXPECT_EQ(read_text(m_plist), settings::launch_agent_plist(
                                    program->string(), (m_home / "Library/Logs/velto-tray.log").string()));
  EXPECT_TRUE(settings::login_enabled(LoginAgentKind::LaunchAgent));
  ASSERT_TRUE(settings::set_login(LoginChoice::Off, LoginAgentKind::LaunchAgent).has_value());
  EXPECT_FALSE(settings::login_enabled(LoginAgentKind::LaunchAgent));
}

TEST_F(LaunchAgentFiles, AHomeThatIsNotTextCannotNameTheLog) {
  // The agent's log path is written as text: a HOME that is not UTF-8 cannot name it.
  ScopedEnv not_text("HOME", (m_home / "caf\xE9").string());
  EXPECT_EQ(settings::set_login(LoginChoice::On, LoginAgentKind::LaunchAgent).error(), "HOME is not set");
}

} // namespace
