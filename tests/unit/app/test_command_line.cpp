#include "app/command_line.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::read_text;
using testing_support::run_command;
using testing_support::TempDir;
using testing_support::write_text;

const std::string k_usage = std::string(app::usage_text()) + "\n";

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the real program with the given shell-quoted arguments and environment settings.
ProgramRun run_program(const std::string& arguments, const std::string& environment = "") {
  TempDir dir;
  const auto err_file = dir / "stderr";
  const auto result = run_command("env " + environment + " " + VELTO_PROGRAM + " " + arguments + " 2>" +
                                  err_file.string() + " </dev/null");
  return {result.status, result.out, read_text(err_file)};
}

TEST(CommandLine, EveryFormAndItsExitStatus) {
  struct Case {
    const char* arguments;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"--version", 0, "velto-tray 0.1.21\n", ""},
      {"-h", 0, k_usage, ""},
      {"--help", 0, k_usage, ""},
      {"--open Status", 64, "", k_usage},
      {"--open=status", 64, "", k_usage},
      {"--open", 64, "", k_usage},
      {"--probe --probe", 64, "", k_usage},
      {"--conflicts --probe", 64, "", k_usage},
      {"--conflicts", 64, "", k_usage},
      {"--probe --conflicts extra", 64, "", k_usage},
      {"--login maybe", 64, "", k_usage},
      {"--version --version", 64, "", k_usage},
      {"-v", 64, "", k_usage},
      {"''", 64, "", k_usage},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
  }
}

TEST(CommandLine, ParsesTheAcceptedForms) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(std::holds_alternative<app::RunTray>(app::parse_command_line({})));
  for (const char* tab : {"status", "recent", "problems", "conflicts", "deleted", "settings"}) {
    const auto command = app::parse_command_line(Args{"--open", tab});
    ASSERT_TRUE(std::holds_alternative<app::RunTray>(command)) << tab;
    ASSERT_TRUE(std::get<app::RunTray>(command).tab.has_value()) << tab;
    EXPECT_EQ(protocol::tab_name(*std::get<app::RunTray>(command).tab), tab);
  }
  EXPECT_FALSE(std::get<app::RunTray>(app::parse_command_line({})).tab.has_value());
  EXPECT_FALSE(std::get<app::RunProbe>(app::parse_command_line(Args{"--probe"})).conflicts);
  EXPECT_TRUE(std::get<app::RunProbe>(app::parse_command_line(Args{"--probe", "--conflicts"})).conflicts);
  const auto off = std::get<app::SetLogin>(app::parse_command_line(Args{"--login", "off"}));
  EXPECT_FALSE(off.on);
  EXPECT_EQ(off.typed, "off");
  EXPECT_TRUE(std::get<app::SetLogin>(app::parse_command_line(Args{"--login", "on"})).on);
  EXPECT_TRUE(std::holds_alternative<app::QuitTray>(app::parse_command_line(Args{"--quit"})));
  EXPECT_TRUE(std::holds_alternative<app::BadUsage>(app::parse_command_line(Args{"--quit", "now"})));
}

// The usage's sentence about --open is written out, not made from the tabs' table: it names each tab.
TEST(CommandLine, TheUsageNamesEveryTab) {
  const std::string usage(app::usage_text());
  const std::string open_line =
      usage.substr(usage.find("--open TAB   "), usage.find("  --probe") - usage.find("--open TAB   "));
  for (const std::string_view name : protocol::k_tab_names) {
    EXPECT_NE(open_line.find(name), std::string::npos) << name;
  }
}

TEST(Probe, RegistryLineAndEachRoot) {
  TempDir dir;
  const std::string env = "VELTO_USER_DIR=" + dir.path().string();
  const std::string file = (dir / "roots.json").string();

  ProgramRun missing = run_program("--probe", env);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "registry: no roots on this device yet: " + file + " is not there\n");

  ProgramRun no_home = run_program("--probe", "-u VELTO_USER_DIR -u HOME");
  EXPECT_EQ(no_home.status, 2);
  EXPECT_EQ(no_home.out, "registry: no home directory to find it in\n");

  write_text(dir / "roots.json", "{\"roots\": [{\"path\": \"/p\"}]}");
  ProgramRun broken = run_program("--probe", env);
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.out, "registry: cannot read " + file + ": missing field `root_id`\n");

  write_text(dir / "roots.json", "{\"roots\": []}");
  EXPECT_EQ(
      run_program("--probe", env).out.substr(0, 36 + file.size()).find("registry: " + file + ": 0 roots\n"),
      0U);

  write_text(
      dir / "roots.json",
      R"({"roots": [{"path": "/home/ann/Photos", "root_id": "r1", "server": "https://a", "added": 1}]})");
  const ProgramRun one = run_program("--probe", env);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(
      one.out.rfind("registry: " + file + ": 1 root\n\n/home/ann/Photos\n  root r1, server https://a\n", 0),
      0U)
      << one.out;

  write_text(dir / "roots.json", R"({"roots": [{"path": "/a", "root_id": "r1", "server": "s", "added": 1},
                                              {"path": "/b", "root_id": "r2", "server": "t", "added": 2}]})");
  const ProgramRun two = run_program("--probe", env);
  EXPECT_EQ(two.out.rfind("registry: " + file + ": 2 roots\n\n/a\n  root r1, server s\n", 0), 0U) << two.out;
  EXPECT_NE(two.out.find("\n/b\n  root r2, server t\n"), std::string::npos) << two.out;
}

TEST(Probe, AClosedStandardOutputEndsItQuietly) {
  TempDir dir;
  write_text(dir / "roots.json",
             R"({"roots": [{"path": "/a", "root_id": "r1", "server": "s", "added": 1}]})");
  // The reader goes away at once; the probe must end with status 0, not die of SIGPIPE.
  const auto result = run_command("sh -c 'VELTO_USER_DIR=" + dir.path().string() + " " + VELTO_PROGRAM +
                                  " --probe 2>/dev/null | true; echo ${PIPESTATUS:-$?}' ; " +
                                  "(VELTO_USER_DIR=" + dir.path().string() + " " + VELTO_PROGRAM +
                                  " --probe >&- 2>/dev/null; echo $?)");
  EXPECT_NE(result.out.find("0\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "0\n") << result.out;
}

} // namespace
