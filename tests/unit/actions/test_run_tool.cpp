#include "actions/run_tool.hpp"
#include "platform/tools.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_stand_ins.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using actions_testing::StandIns;
using testing_support::read_text;

TEST(RunTool, PassesArgumentsAsGivenWithoutAShell) {
  StandIns tools;
  const std::vector<std::string> arguments{"a b", "$HOME; echo no", "", "*"};
  ASSERT_TRUE(actions::run_tool(tools.paths.opener, arguments));
  EXPECT_EQ(tools.calls(), std::vector<std::string>{"xdg-open|a b|$HOME; echo no||*"});
}

TEST(RunTool, StandardInputIsEmptyAndOnlyStandardStreamsPassOn) {
  StandIns tools;
  // A descriptor this process opened without close-on-exec must not reach the tool.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  const auto report = tools.folder() / "report";
  const auto tool =
      tools.script("probe", "cat > '" + report.string() + ".in'\n[ -e /proc/self/fd/" +
                                std::to_string(leaked) + " ] && echo open > '" + report.string() +
                                "' || echo closed > '" + report.string() + "'\n");
  const auto outcome = actions::run_tool(tool, {});
  ::close(leaked);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(read_text(report.string() + ".in"), "");
  EXPECT_EQ(read_text(report), "closed\n");
}

TEST(RunTool, FailureTextsNameTheToolAndWhatItSaid) {
  StandIns tools;
  const auto missing = tools.folder() / "missing";
  const auto not_executable = tools.folder() / "plain";
  testing_support::write_text(not_executable, "#!/bin/sh\n");
  const auto complaining = tools.recorder("complaining", 3, " \n\u3000 cannot open: \xff here\n\t");
  const auto silent = tools.recorder("silent", 1);
  const auto killed = tools.script("killed", "kill -KILL $$\n");

  const struct {
    std::filesystem::path program;
    std::string error;
  } cases[] = {
      {missing, "cannot run " + missing.string() + ": No such file or directory (os error 2)"},
      {not_executable, "cannot run " + not_executable.string() + ": Permission denied (os error 13)"},
      {complaining, complaining.string() + " failed: cannot open: \uFFFD here"},
      {silent, silent.string() + " failed: "},
      {killed, killed.string() + " failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string());
    const auto outcome = actions::run_tool(c.program, {});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
  }
}

TEST(RealTools, OpenerFailsOnAMissingFolderWithItsOwnWords) {
  if (!std::filesystem::exists("/usr/bin/xdg-open")) {
    GTEST_SKIP() << "/usr/bin/xdg-open is not installed";
  }
  testing_support::TempDir temp;
  const auto gone = temp / "gone";
  const auto outcome = actions::run_tool(platform::open_item_call(platform::ToolPaths{}, gone));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "/usr/bin/xdg-open failed: xdg-open: file '" + gone.string() + "' does not exist");
}

} // namespace
