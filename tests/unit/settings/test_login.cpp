#include "app/login_command.hpp"
#include "platform/platform.hpp"
#include "settings/desktop_entry.hpp"
#include "settings/login.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::LoginAgentKind;
using settings::LoginChoice;
using testing_support::read_text;
using testing_support::run_command;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

// The temporary files::write_atomic writes beside `path` before renaming it into place.
std::string temporary_of(const fs::path& path) {
  return path.string() + "." + std::to_string(::getpid()) + ".new";
}

// A temporary home with XDG_CONFIG_HOME unset, so the entry goes to HOME/.config.
class LoginFiles : public ::testing::Test {
protected:
  TempDir m_home;
  ScopedEnv m_home_env{"HOME", m_home.path().string()};
  ScopedEnv m_xdg_env{"XDG_CONFIG_HOME", std::nullopt};
  fs::path m_entry = m_home / ".config/autostart/com.velto.tray.desktop";
};

TEST_F(LoginFiles, OnWritesTheEntryOffRemovesItTwice) {
  const auto program = platform::program_path();
  ASSERT_TRUE(program.has_value()) << program.error();
  EXPECT_EQ(*program, fs::canonical("/proc/self/exe"));
  ASSERT_EQ(settings::agent_path(), m_entry);
  EXPECT_FALSE(settings::login_enabled());

  ASSERT_TRUE(settings::set_login(LoginChoice::On).has_value());
  EXPECT_EQ(read_text(m_entry), settings::desktop_entry_text(program->string()));
  EXPECT_FALSE(fs::exists(temporary_of(m_entry)));
  EXPECT_TRUE(settings::login_enabled());

  // Again when on: the file is written anew.
  write_text(m_entry, "stale");
  ASSERT_TRUE(settings::set_login(LoginChoice::On).has_value());
  EXPECT_EQ(read_text(m_entry), settings::desktop_entry_text(program->string()));

  ASSERT_TRUE(settings::set_login(LoginChoice::Off).has_value());
  EXPECT_FALSE(fs::exists(m_entry));
  EXPECT_FALSE(settings::login_enabled());
  EXPECT_TRUE(settings::set_login(LoginChoice::Off).has_value());
}

TEST_F(LoginFiles, XdgConfigHomeWins) {
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  ASSERT_TRUE(settings::set_login(LoginChoice::On).has_value());
  EXPECT_TRUE(fs::exists(config / "autostart/com.velto.tray.desktop"));
  EXPECT_FALSE(fs::exists(m_entry));
}

TEST_F(LoginFiles, WithoutHomeBothDirectionsFail) {
  ScopedEnv no_home("HOME", std::nullopt);
  for (const auto kind : {LoginAgentKind::AutostartEntry, LoginAgentKind::LaunchAgent}) {
    EXPECT_EQ(settings::agent_path(kind), std::nullopt);
    EXPECT_FALSE(settings::login_enabled(kind));
    for (const auto choice : {LoginChoice::On, LoginChoice::Off}) {
      const auto done = settings::set_login(choice, kind);
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), "HOME is not set");
    }
  }
  ScopedEnv empty_home("HOME", "");
  EXPECT_EQ(settings::set_login(LoginChoice::On).error(), "HOME is not set");
}

TEST_F(LoginFiles, ADirectoryInTheWay) {
  fs::create_directories(m_entry / "inside");
  EXPECT_TRUE(settings::login_enabled());
  const auto off = settings::set_login(LoginChoice::Off);
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error(), "cannot remove " + m_entry.string() + ": Is a directory (os error 21)");

  // The rename over it fails too, and the temporary written before it is removed.
  const auto on = settings::set_login(LoginChoice::On);
  ASSERT_FALSE(on.has_value());
  EXPECT_EQ(on.error(), "cannot write " + m_entry.string() + ": Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(temporary_of(m_entry)));
  EXPECT_TRUE(fs::is_directory(m_entry / "inside"));
}

TEST_F(LoginFiles, FolderAndTemporaryFailures) {
  const fs::path folder = m_entry.parent_path();
  write_text(folder, "a file where the folder goes");
  const auto blocked = settings::set_login(LoginChoice::On);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "cannot make " + folder.string() + ": Not a directory (os error 20)");

  fs::remove(folder);
  fs::create_directories(temporary_of(m_entry));
  const auto temporary = settings::set_login(LoginChoice::On);
  ASSERT_FALSE(temporary.has_value());
  EXPECT_EQ(temporary.error(), "cannot write " + m_entry.string() + ": Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(m_entry));
}

TEST_F(LoginFiles, CommandLineSwitchReports) {
  struct Case {
    bool on;
    const char* typed;
    bool with_home;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {true, "on", true, 0, "start at login: on\n", ""},
      {false, "off", true, 0, "start at login: off\n", ""},
      {false, "off", true, 0, "start at login: off\n", ""},
      {true, "on", false, 1, "", "velto-tray: HOME is not set\n"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.with_home ? std::optional<std::string>(m_home.path().string()) : std::nullopt);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(app::run_login_command(app::SetLogin{c.on, c.typed}, out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST_F(LoginFiles, TheProgramNamesItself) {
  const std::string env = "env HOME='" + m_home.path().string() + "' XDG_CONFIG_HOME= ";
  const auto on = run_command(env + VELTO_PROGRAM + " --login on");
  EXPECT_EQ(on.status, 0);
  EXPECT_EQ(on.out, "start at login: on\n");
  EXPECT_EQ(read_text(m_entry), settings::desktop_entry_text(fs::canonical(VELTO_PROGRAM).string()));
  const auto off = run_command(env + VELTO_PROGRAM + " --login off");
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out, "start at login: off\n");
  EXPECT_FALSE(fs::exists(m_entry));
}

} // namespace
