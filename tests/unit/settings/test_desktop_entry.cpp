#include "settings/desktop_entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

} // namespace
