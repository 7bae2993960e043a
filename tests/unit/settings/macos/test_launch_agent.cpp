// The launchd agent that starts the tray at login on macOS: its exact bytes, and start at login
// writing and removing it. Built only where launchd runs.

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

TEST(LaunchAgent, EscapesAmpersandFirstAndLeavesQuotes) {
  EXPECT_EQ(settings::xml_escape(R"(a&b<c>d"e'f&lt;)"), R"(a&amp;b&lt;c&gt;d"e'f&amp;lt;)");
}

TEST(LaunchAgent, ExactBytes) {
  const std::string plist = settings::launch_agent_plist(R"(/Apps/R&D <"new">/Velto's Tray)",
                                                         "/Users/a&b/Library/Logs/velto-tray.log");
  EXPECT_EQ(plist,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "    <key>Label</key><string>com.velto.tray</string>\n"
            "    <key>ProgramArguments</key><array><string>/Apps/R&amp;D &lt;\"new\"&gt;/Velto's "
            "Tray</string></array>\n"
            "    <key>AssociatedBundleIdentifiers</key><array><string>com.velto.tray</string></array>\n"
            "    <key>RunAtLoad</key><true/>\n"
            "    <key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>\n"
            "    <key>LimitLoadToSessionType</key><string>Aqua</string>\n"
            "    <key>ProcessType</key><string>Interactive</string>\n"
            "    <key>StandardOutPath</key><string>/Users/a&amp;b/Library/Logs/velto-tray.log</string>\n"
            "    <key>StandardErrorPath</key><string>/Users/a&amp;b/Library/Logs/velto-tray.log</string>\n"
            "</dict>\n"
            "</plist>\n");
}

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
