// The tray at run time against a fake shell: what it asks the shell to show, and what each chosen
// menu item does.

#include "app/tray_runtime.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

// A shell that records what it is asked to show; posted tasks run when the test drains them, as the
// main thread's loop would.
struct FakeShell {
  shell::Api api;
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> events;
  std::vector<std::vector<shell::MenuEntry>> menus;
  std::string tooltip;
  std::optional<int> quit_status;
  bool tray_host = true;

  FakeShell() {
    api.post = [this](std::function<void()> task) {
      const std::lock_guard lock(mutex);
      posted.push_back(std::move(task));
    };
    api.create_status_item = [this](const shell::Image& icon, const std::string& text) {
      events.push_back("item " + std::to_string(icon.width) + "x" + std::to_string(icon.height) + " " + text);
      tooltip = text;
    };
    api.set_icon = [this](const shell::Image&) { events.emplace_back("icon"); };
    api.set_tooltip = [this](const std::string& text) { tooltip = text; };
    api.set_menu = [this](const std::vector<shell::MenuEntry>& entries) {
      menus.push_back(entries);
      return std::string();
    };
    api.tray_available = [this] { return tray_host; };
    api.quit = [this](int status) { quit_status = status; };
  }

  // Runs the posted tasks until `done` holds or `limit` passes.
  bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::deque<std::function<void()>> tasks;
      {
        const std::lock_guard lock(mutex);
        tasks.swap(posted);
      }
      for (auto& task : tasks) {
        task();
      }
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

class TrayRuntimeTest : public ::testing::Test {
protected:
  TrayRuntimeTest() {
    write_text(m_dir / "roots.json", R"({"roots": []})");
    m_hub.read_registry();
    m_deps.log = [this](const std::string& line) { record("log " + line); };
    m_deps.open_window = [this](std::optional<protocol::Tab> tab) {
      record("window " + std::string(tab ? protocol::tab_name(*tab) : ""));
    };
    m_deps.post_notice = [this](const std::string& text) { record("notice " + text); };
    m_deps.program_replaced = [] { return false; };
    m_deps.restart = [] { return std::string("not here"); };
    m_deps.read_available = [] { return std::optional<std::string>(); };
    m_deps.refresh_limit = 50ms;
    m_deps.ask_timeout = 2s;
  }

  void record(const std::string& line) {
    const std::lock_guard lock(m_mutex);
    m_said.push_back(line);
  }
  std::vector<std::string> said() {
    const std::lock_guard lock(m_mutex);
    return m_said;
  }
  bool eventually_said(const std::vector<std::string>& lines) {
    return m_shell.drain_until([&] { return said() == lines; });
  }

  TempDir m_dir;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_dir.path().string()};
  status::Hub m_hub;
  FakeShell m_shell;
  app::TrayRuntimeDeps m_deps;
  std::mutex m_mutex;
  std::vector<std::string> m_said;
};

TEST_F(TrayRuntimeTest, ReadyMakesTheItemThenTheRefresherFillsIt) {
  m_shell.tray_host = false;
  app::TrayRuntime runtime(m_shell.api, m_hub, m_deps);
  runtime.host(protocol::Tab::Conflicts).ready();
  EXPECT_EQ(m_shell.events.at(0), "item 64x64 Velto");
  ASSERT_TRUE(m_shell.drain_until([&] { return !m_shell.menus.empty(); }));
  EXPECT_EQ(m_shell.tooltip, "Velto: no roots on this device");
  EXPECT_EQ(m_shell.menus.back().back().id, "quit");
  EXPECT_EQ(said(),
            (std::vector<std::string>{"log no system tray is available yet; the icon appears when one starts",
                                      "window conflicts"}));
}

TEST_F(TrayRuntimeTest, ChosenItemsDoWhatTheirIdsSay) {
  app::TrayRuntime runtime(m_shell.api, m_hub, m_deps);
  shell::Host host = runtime.host(std::nullopt);
  host.ready();
  ASSERT_TRUE(m_shell.drain_until([&] { return !m_shell.menus.empty(); }));

  host.menu_chosen("deleted", false);
  host.menu_chosen("line:registry", false);
  host.menu_chosen("recent:1:0", false); // no recent items in this menu
  host.menu_chosen("recent:x", false);
  EXPECT_EQ(said(), std::vector<std::string>{"window deleted"});

  // No daemon runs for this root: the notice, then the window at the status tab.
  host.menu_chosen("pause:root-a", false);
  EXPECT_TRUE(eventually_said(
      {"window deleted", "notice The daemon did not take that: no daemon answers", "window status"}))
      << testing::PrintToString(said());
  host.menu_chosen("folder:root-gone", false);
  EXPECT_TRUE(
      eventually_said({"window deleted", "notice The daemon did not take that: no daemon answers",
                       "window status", "notice that root is no longer in the registry", "window status"}))
      << testing::PrintToString(said());

  EXPECT_FALSE(m_shell.quit_status);
  host.menu_chosen("quit", false);
  EXPECT_EQ(m_shell.quit_status, 0);
}

TEST_F(TrayRuntimeTest, WhileTheMenuIsOpenNothingChangesAndAfterwardsEverythingFollows) {
  app::TrayRuntime runtime(m_shell.api, m_hub, m_deps);
  shell::Host host = runtime.host(std::nullopt);
  host.ready();
  ASSERT_TRUE(m_shell.drain_until([&] { return !m_shell.menus.empty(); }));
  const std::size_t menus = m_shell.menus.size();

  host.menu_shown();
  write_text(m_dir / "roots.json",
             R"({"roots": [{"path": "/nowhere/Photos", "root_id": "p", "server": "", "added": 1}]})");
  m_hub.read_registry();
  // Several refresher passes go by without a word to the shell.
  EXPECT_FALSE(m_shell.drain_until(
      [&] { return m_shell.tooltip != "Velto: no roots on this device" || m_shell.menus.size() != menus; },
      500ms));

  host.menu_hidden();
  ASSERT_TRUE(m_shell.drain_until([&] { return m_shell.menus.size() > menus; }));
  EXPECT_EQ(m_shell.tooltip.rfind("Velto: Photos: ", 0), 0U) << m_shell.tooltip;
  bool has_photos_line = false;
  for (const auto& entry : m_shell.menus.back()) {
    has_photos_line = has_photos_line || entry.id == "line:p";
  }
  EXPECT_TRUE(has_photos_line);
}

} // namespace
