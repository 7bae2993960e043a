#include "actions/copy_path.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using actions_testing::StandIns;
using testing_support::read_text;
using testing_support::ScopedEnv;

class CopyPath : public ::testing::Test {
protected:
  CopyPath() : m_wayland("WAYLAND_DISPLAY", std::nullopt) {}

  // Makes the X11 clipboard a script that keeps its input and environment, then runs `body`.
  void keeping_clipboard(const std::string& body = "") {
    m_tools.paths.x11_clipboard = m_tools.script(
        "xclip", "cat > '" + (m_tools.folder() / "clip").string() + "'\nprintf '%s' \"$LC_CTYPE\" > '" +
                     (m_tools.folder() / "ctype").string() + "'\n" + body);
  }

  ScopedEnv m_wayland;
  StandIns m_tools;
};

TEST_F(CopyPath, CopiesTheFullPathWithoutLineEndInUtf8) {
  keeping_clipboard();
  const std::string path = "/home/ana/Grüße/naïve 文件.txt";
  const auto copied = actions::copy_full_path(path, m_tools.paths);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "Copied " + path);
  EXPECT_EQ(read_text(m_tools.folder() / "clip"), path);
  EXPECT_EQ(read_text(m_tools.folder() / "ctype"), "UTF-8");
}

TEST_F(CopyPath, InvalidBytesInThePathReachTheClipboardAsReplacements) {
  keeping_clipboard();
  const auto copied = actions::copy_full_path("/data/a\xff"
                                              "b",
                                              m_tools.paths);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "Copied /data/a\uFFFDb");
  EXPECT_EQ(read_text(m_tools.folder() / "clip"), "/data/a\uFFFDb");
}

TEST_F(CopyPath, ReturnsWhenTheToolEndsThoughItsChildKeepsStandardError) {
  // Like the real clipboard tools: a child stays behind serving the clipboard with the streams open.
  const auto child_pid = m_tools.folder() / "child.pid";
  keeping_clipboard("sleep 300 &\necho $! > '" + child_pid.string() + "'\n");
  const auto copied = actions::copy_full_path("/home/ana/a.txt", m_tools.paths);
  ASSERT_TRUE(copied) << copied.error();
  const pid_t child = std::stoi(read_text(child_pid));
  EXPECT_EQ(::kill(child, 0), 0) << "the child was expected to outlive the call";
  ::kill(child, SIGKILL);
}

TEST_F(CopyPath, FailureTextsOfTheClipboardTool) {
  const auto xclip = (m_tools.folder() / "xclip").string();
  {
    SCOPED_TRACE("missing");
    std::filesystem::remove(xclip);
    const auto copied = actions::copy_full_path("/a", m_tools.paths);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "cannot run " + xclip + ": No such file or directory (os error 2)");
  }
  {
    SCOPED_TRACE("complains");
    m_tools.recorder("xclip", 1, "Error: Can't open display: (null)\n");
    const auto copied = actions::copy_full_path("/a", m_tools.paths);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), xclip + " failed: Error: Can't open display: (null)");
  }
  {
    SCOPED_TRACE("leaves without reading a text longer than a pipe holds");
    // It takes a first byte before it leaves, so that the write fails midway whatever the timing.
    m_tools.script("xclip", "head -c 1 >/dev/null\nexit 0\n");
    const auto copied = actions::copy_full_path("/" + std::string(200000, 'a'), m_tools.paths);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "cannot write to " + xclip + ": Broken pipe (os error 32)");
  }
  {
    SCOPED_TRACE("cannot be waited for");
    keeping_clipboard();
    // With children ignored, the system reaps them itself and waiting finds none.
    const auto old_handler = std::signal(SIGCHLD, SIG_IGN);
    const auto copied = actions::copy_full_path("/a", m_tools.paths);
    std::signal(SIGCHLD, old_handler);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), xclip + " did not finish: No child processes (os error 10)");
  }
}

// Run by ctest on a display of its own (scripts/xvfb-tray.sh); xclip is among the set-up's packages.
TEST(OnDisplay, X11ClipboardHoldsTheCopiedPath) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display != nullptr && *display != '\0') << "xclip needs an X display";
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const std::string path = "/home/ana/Grüße/文件.txt";
  const auto copied = actions::copy_full_path(path);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "Copied " + path);
  const auto pasted = testing_support::run_command("/usr/bin/xclip -selection clipboard -out");
  EXPECT_EQ(pasted.status, 0);
  EXPECT_EQ(pasted.out, path);
}

} // namespace
