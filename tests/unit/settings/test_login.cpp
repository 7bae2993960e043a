#include "app/login_command.hpp"
#include "platform/platform.hpp"
#include "settings/desktop_entry.hpp"
#include "settings/login.hpp"
#include "support/temp_dir.hpp"
#include "util/text.hpp"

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

// Undoes both layers of an Exec value the way a desktop launcher does: the string escapes first,
// then the quoting and the %% of the Exec rules. Returns the arguments.
std::vector<std::string> launcher_arguments(std::string_view value) {
  std::string line;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      line.push_back(next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next);
    } else {
      line.push_back(value[i]);
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        current.push_back(line[++i]);
      } else if (c == '"') {
        quoted = false;
      } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
        current.push_back(line[++i]);
      } else {
        current.push_back(c);
      }
    } else if (c == ' ') {
      if (in_argument) {
        arguments.push_back(current);
        current.clear();
        in_argument = false;
      }
    } else {
      in_argument = true;
      if (c == '"') {
        quoted = true;
      } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
        current.push_back(line[++i]);
      } else {
        current.push_back(c);
      }
    }
  }
  if (in_argument) {
    arguments.push_back(current);
  }
  return arguments;
}

TEST(DesktopEntry, ExecArgumentQuoting) {
  struct Case {
    std::string path;
    std::string value;
  };
  const Case cases[] = {
      {"/usr/bin/velto-tray", "/usr/bin/velto-tray"},
      {"/opt/My Apps/velto-tray", R"("/opt/My Apps/velto-tray")"},
      {R"(/opt/say "hi"/tray)", R"("/opt/say \\"hi\\"/tray")"},
      {"/opt/it's/tray", R"("/opt/it's/tray")"},
      {"/opt/a&b/tray", R"("/opt/a&b/tray")"},
      {"/opt/100%/tray", "/opt/100%%/tray"},
      {"/opt/100% sure/tray", R"("/opt/100%% sure/tray")"},
      {R"(/opt/back\slash/tray)", R"("/opt/back\\\\slash/tray")"},
      {"/opt/$HOME/`x`/tray", R"("/opt/\\$HOME/\\`x\\`/tray")"},
      {"/opt/Grüße/トレイ", "/opt/Grüße/トレイ"},
      {"/opt/line\nbreak\ttab", R"("/opt/line\nbreak\ttab")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    const std::string value = settings::desktop_exec_argument(c.path);
    EXPECT_EQ(value, c.value) << c.path;
    EXPECT_EQ(launcher_arguments(value), std::vector<std::string>{c.path}) << c.path;
  }
}

TEST(DesktopEntry, WholeEntry) {
  EXPECT_EQ(settings::desktop_entry_text("/opt/Velto Tray/velto-tray"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Velto\n"
            "Comment=See and act on the state of your synced folders\n"
            "Icon=com.velto.tray\n"
            "Exec=\"/opt/Velto Tray/velto-tray\"\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(DesktopEntry, WhereTheEntryGoes) {
  struct Case {
    std::optional<std::string_view> home;
    std::optional<std::string_view> xdg;
    std::optional<fs::path> path;
  };
  const Case cases[] = {
      {"/home/a", std::nullopt, "/home/a/.config/autostart/com.velto.tray.desktop"},
      {"/home/a", "", "/home/a/.config/autostart/com.velto.tray.desktop"},
      {"/home/a", "relative/config", "/home/a/.config/autostart/com.velto.tray.desktop"},
      {"/home/a", "/cfg", "/cfg/autostart/com.velto.tray.desktop"},
      {std::nullopt, "/cfg", "/cfg/autostart/com.velto.tray.desktop"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::autostart_entry_path(c.home, c.xdg), c.path)
        << c.home.value_or("(unset)") << " " << c.xdg.value_or("(unset)");
  }
}

TEST(Utf8Lossy, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"/opt/Grüße/トレイ/😀", "/opt/Grüße/トレイ/😀"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"a\xE2\x82", "a" + r},
      {"\xF0\x9F\x98x", r + "x"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::utf8_lossy(c.bytes), c.text);
  }
}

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
