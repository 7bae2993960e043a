// The Qt shell on a real display with a real tray host: the menu Qt holds, the events a person's
// clicks and keys send back, the icon docked in the tray, and pictures of what is shown.

#include "app/shell_loader.hpp"
#include "gui_session.hpp"
#include "platform/helper_process.hpp"
#include "x_display.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

namespace {

using gui_test::ShellSession;
using Kind = shell::MenuEntry::Kind;

shell::MenuEntry item(std::string label, std::string id, bool enabled = true) {
  return {Kind::Item, std::move(label), std::move(id), enabled, {}};
}

shell::MenuEntry separator() {
  return {Kind::Separator, "", "", true, {}};
}

shell::MenuEntry submenu(std::string label, std::string id, std::vector<shell::MenuEntry> children) {
  return {Kind::Submenu, std::move(label), std::move(id), true, std::move(children)};
}

// One line per entry, a submenu's entries indented under it: what a failure prints.
std::string describe(const std::vector<shell::MenuEntry>& entries, const std::string& indent = "") {
  std::string text;
  for (const shell::MenuEntry& entry : entries) {
    if (entry.kind == Kind::Separator) {
      text += indent + "----\n";
      continue;
    }
    text += indent + (entry.kind == Kind::Submenu ? "submenu " : "item ") + "[" + entry.id + "] \"" +
            entry.label + "\"" + (entry.enabled ? "" : " disabled") + "\n";
    text += describe(entry.children, indent + "    ");
  }
  return text;
}

shell::Image solid_icon(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  shell::Image image{64, 64, {}};
  for (int pixel = 0; pixel < 64 * 64; ++pixel) {
    image.rgba.insert(image.rgba.end(), {red, green, blue, 255});
  }
  return image;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk; {0, 0} when the file is no PNG.
std::pair<int, int> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || !bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto number = [&bytes](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(bytes[i]);
    }
    return value;
  };
  return {number(16), number(20)};
}

// The icon's window inside trayer, once it has docked and trayer has stopped moving it (its panel
// grows and moves when an icon arrives); a few seconds at most.
std::optional<gui_test::WindowPlace> wait_docked() {
  std::optional<gui_test::WindowPlace> last;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::optional<gui_test::WindowPlace> place = gui_test::docked_window(ShellSession::k_program_name);
    if (place && last && place->x == last->x && place->y == last->y && place->width == last->width &&
        place->height == last->height) {
      return place;
    }
    last = place;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// Clicks the middle of the docked icon where it is now.
bool click_icon(int button) {
  const std::optional<gui_test::WindowPlace> icon = wait_docked();
  return icon && gui_test::click_middle(*icon, button);
}

class ShellGui : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no display: run this under scripts/xvfb-tray.sh, which gives it one with a tray";
    }
    util::Result<VeltoShellRun> run = app::load_shell_near(VELTO_PROGRAM);
    ASSERT_TRUE(run.has_value()) << run.error();
    m_session.emplace(*run);
    char folder[] = "/tmp/velto-shell-gui-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    m_folder = folder;
  }

  void TearDown() override {
    if (!m_folder.empty()) {
      std::filesystem::remove_all(m_folder);
    }
  }

  // Runs the scenario with the shell's loop and checks that the loop ended well, with one ready.
  void run(const std::function<void(ShellSession&)>& scenario) {
    EXPECT_EQ(m_session->run(scenario), 0);
    EXPECT_EQ(m_session->ready_calls(), 1);
  }

  std::optional<ShellSession> m_session;
  std::filesystem::path m_folder;
};

TEST_F(ShellGui, MenuReadsBackAsBuiltAndIsReplacedWhole) {
  const std::vector<shell::MenuEntry> first{
      item("Settings…", "settings"),
      separator(),
      submenu("Recent activity", "recent",
              {item("16:52  ↑ changed  ·  Docs/R&&D/report.txt", "recent:1:0"),
               item("16:50  ↓ removed  ·  Photos/old.jpg", "recent:1:1")}),
      item("Problems (2)", "problems"),
      submenu("Docs", "", {item("Pause", "pause:a1", false), item("Open folder", "folder:a1")}),
      separator(),
      item("Docs: Up to date", "line:a1", false),
      separator(),
      item("Quit Velto", "quit"),
  };
  const std::vector<shell::MenuEntry> second{item("Settings…", "settings"), separator(),
                                             item("Quit Velto", "quit")};

  run([&](ShellSession& session) {
    shell::Api& api = session.api();
    EXPECT_EQ(session.on_main([&] { return api.set_menu(first); }), "there is no status item yet");
    EXPECT_EQ(session.on_main([&] { return describe(api.current_menu()); }), "");

    ASSERT_TRUE(session.on_main([&] {
      api.create_status_item(solid_icon(0x5C, 0x5C, 0x5C), "Velto");
      return true;
    }));
    EXPECT_EQ(session.on_main([&] { return api.tooltip(); }), "Velto");
    EXPECT_EQ(session.on_main([&] { return describe(api.current_menu()); }), "");

    EXPECT_EQ(session.on_main([&] { return api.set_menu(first); }), "");
    EXPECT_EQ(session.on_main([&] { return describe(api.current_menu()); }), describe(first));
    EXPECT_EQ(session.on_main([&] { return api.set_menu(second); }), "");
    EXPECT_EQ(session.on_main([&] { return describe(api.current_menu()); }), describe(second));

    session.on_main([&] {
      api.set_tooltip("Velto: 2 roots, syncing");
      return true;
    });
    EXPECT_EQ(session.on_main([&] { return api.tooltip(); }), "Velto: 2 roots, syncing");
  });
}

TEST_F(ShellGui, IconDocksInTheTrayHostAndPicturesShowWhatQtShows) {
  run([&](ShellSession& session) {
    shell::Api& api = session.api();
    session.on_main([&] {
      api.create_status_item(solid_icon(0x2E, 0x9D, 0x4F), "Velto");
      return api.set_menu({item("Settings…", "settings"),
                           submenu("Recent activity", "recent", {item("a", "b")}),
                           item("Quit Velto", "quit")});
    });
    EXPECT_EQ(session.on_main([&] { return api.tray_available(); }), true);
    EXPECT_TRUE(wait_docked().has_value()) << "the icon did not dock into trayer:\n"
                                           << gui_test::run_tool("xwininfo -root -tree").value_or("");

    const std::filesystem::path green = m_folder / "green";
    const std::filesystem::path red = m_folder / "red";
    std::filesystem::create_directories(green);
    std::filesystem::create_directories(red);
    const auto saved = session.on_main([&] { return api.save_pictures(green.string()); });
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(saved->has_value()) << saved->error();
    EXPECT_EQ(**saved, (std::vector<std::string>{(green / "icon.png").string(), (green / "menu.png").string(),
                                                 (green / "menu-1.png").string()}));
    EXPECT_EQ(png_size(read_file(green / "icon.png")), std::make_pair(64, 64));
    EXPECT_GT(png_size(read_file(green / "menu.png")).second, 0);
    EXPECT_GT(png_size(read_file(green / "menu-1.png")).second, 0);
    // The picture of the menu opens it as a click would, and the program hears of it.
    EXPECT_EQ(session.wait_for_events(2), (std::vector<std::string>{"shown", "hidden"}));

    session.on_main([&] {
      api.set_icon(solid_icon(0xD6, 0x45, 0x41));
      return true;
    });
    const auto again = session.on_main([&] { return api.save_pictures(red.string()); });
    ASSERT_TRUE(again.has_value() && again->has_value());
    EXPECT_NE(read_file(red / "icon.png"), read_file(green / "icon.png"))
        << "the picture is not of the new icon";

    const auto nowhere = session.on_main([&] { return api.save_pictures((m_folder / "missing").string()); });
    ASSERT_TRUE(nowhere.has_value());
    ASSERT_FALSE(nowhere->has_value());
    EXPECT_EQ(nowhere->error(), "no folder " + (m_folder / "missing").string());
  });
}

TEST_F(ShellGui, ClicksOpenTheMenuAndTheChosenItemReachesTheProgram) {
  run([&](ShellSession& session) {
    shell::Api& api = session.api();
    session.on_main([&] {
      api.create_status_item(solid_icon(0x2F, 0x7F, 0xD8), "Velto");
      // Only the menu set last may answer: the replaced one's items must not report twice.
      (void)api.set_menu({item("Old", "old"), item("Quit Velto", "quit")});
      return api.set_menu({item("Nothing synced since the daemon started", "recent:none", false),
                           item("Settings…", "settings"), item("Quit Velto", "quit")});
    });
    ASSERT_TRUE(wait_docked().has_value()) << "the icon did not dock into trayer";
    ASSERT_TRUE(gui_test::run_tool("command -v xdotool"))
        << "xdotool is missing (scripts/setup.sh installs it)";

    // A left click opens the menu; Down goes to its first enabled item, Return chooses it.
    struct Case {
      std::string held;
      std::string chosen;
    };
    for (const Case& test : {Case{"", "chosen settings"}, Case{"ctrl", "chosen settings alternate"}}) {
      SCOPED_TRACE("held: " + test.held);
      session.clear_events();
      ASSERT_TRUE(click_icon(1));
      ASSERT_EQ(session.wait_for_events(1), std::vector<std::string>{"shown"});
      ASSERT_TRUE(gui_test::press_keys("Down Return", test.held));
      EXPECT_EQ(session.wait_for_events(3), (std::vector<std::string>{"shown", "hidden", test.chosen}));
    }

    // A right click opens the same menu; Escape closes it with nothing chosen.
    session.clear_events();
    ASSERT_TRUE(click_icon(3));
    ASSERT_EQ(session.wait_for_events(1), std::vector<std::string>{"shown"});
    ASSERT_TRUE(gui_test::press_keys("Escape", ""));
    EXPECT_EQ(session.wait_for_events(2), (std::vector<std::string>{"shown", "hidden"}));

    // A menu replaced while open closes and says so; the new one answers the next click.
    session.clear_events();
    ASSERT_TRUE(click_icon(1));
    ASSERT_EQ(session.wait_for_events(1), std::vector<std::string>{"shown"});
    EXPECT_EQ(session.on_main(
                  [&] { return api.set_menu({item("Pause", "pause:a1"), item("Quit Velto", "quit")}); }),
              "");
    EXPECT_EQ(session.wait_for_events(2), (std::vector<std::string>{"shown", "hidden"}));
    ASSERT_TRUE(click_icon(1));
    ASSERT_EQ(session.wait_for_events(3), (std::vector<std::string>{"shown", "hidden", "shown"}));
    ASSERT_TRUE(gui_test::press_keys("Down Return", ""));
    EXPECT_EQ(session.wait_for_events(5),
              (std::vector<std::string>{"shown", "hidden", "shown", "hidden", "chosen pause:a1"}));
  });
}

// Resident memory of this process in KiB, from /proc.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// The shell under a StatusNotifierItem host (tests/gui/sni_session.sh sets VELTO_SNI_HOST): Qt then
// exports the menu over D-Bus, and a host reads it again after each change.
class ShellSni : public ShellGui {
protected:
  void SetUp() override {
    // As the tray does at start: one allocation area, so that what the bus's thread frees is used again.
    platform::share_one_allocation_area();
    if (std::getenv("VELTO_SNI_HOST") == nullptr) {
      GTEST_SKIP() << "no StatusNotifierItem host: run this under tests/gui/sni_session.sh";
    }
    ShellGui::SetUp();
  }
};

TEST_F(ShellSni, MenuChangesKeepMemoryFlat) {
  // The tray's menu while a root syncs: the same entries, one line's words changing each time.
  const auto menu = [](int change) {
    return std::vector<shell::MenuEntry>{
        item("Settings…", "settings"),
        separator(),
        submenu("Recent activity", "recent",
                {item("16:52  ↑ changed  ·  Docs/report.txt", "recent:" + std::to_string(change) + ":0"),
                 item("16:50  ↓ removed  ·  Photos/old.jpg", "recent:" + std::to_string(change) + ":1")}),
        submenu("Docs", "", {item("Pause", "pause:a1"), item("Open folder", "folder:a1")}),
        separator(),
        item("Docs: syncing, " + std::to_string(change) + " of 90000 files", "line:a1", false),
        separator(),
        item("Quit Velto", "quit"),
    };
  };
  run([&](ShellSession& session) {
    shell::Api& api = session.api();
    ASSERT_TRUE(session.on_main([&] {
      api.create_status_item(solid_icon(0x5C, 0x5C, 0x5C), "Velto");
      return true;
    }));
    int change = 0;
    const auto changes = [&](int count) {
      for (int done = 0; done < count; done += 50) {
        ASSERT_TRUE(session.on_main([&] {
          for (int i = 0; i < 50; ++i) {
            api.set_menu(menu(++change));
          }
          return true;
        }));
        // About 2,000 changes a second, ten times what a busy daemon pushes: the bus keeps up, so
        // what stays is what the menu keeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    };
    // What the host has yet to read is held until it does: memory is read once the bus is quiet.
    const auto settled_kib = [&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      session.on_main([] { return true; });
      return resident_kib();
    };
    changes(2'000); // what Qt and the bus keep once, whatever the number of changes
    const long before = settled_kib();
    changes(20'000);
    const long after = settled_kib();
    EXPECT_EQ(describe(*session.on_main([&] { return api.current_menu(); })), describe(menu(change)));
    std::cout << "resident memory after 2,000 menu changes " << before << " KiB, after 20,000 more " << after
              << " KiB\n";
    EXPECT_LT(after - before, 2048) << "KiB: " << before << " -> " << after;
  });
}

} // namespace
