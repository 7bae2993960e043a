// The program's entry: reads the arguments and runs exactly one mode.

#include "app/command_line.hpp"
#include "app/login_command.hpp"
#include "app/probe.hpp"
#include "app/program_identity.hpp"
#include "app/quit_command.hpp"
#include "app/tray_runtime.hpp"
#include "app/tray_start.hpp"
#include "i18n/translate.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

template <typename... Ts> struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

int run(const app::Command& command) {
  return std::visit(
      Overloaded{
          [](const app::RunTray& tray) {
            // The tray speaks the person's language; the probe, the log and the command line stay
            // English for scripts and reports.
            if (const auto& program = app::program_identity().path) {
              i18n::start_translating(i18n::locale_folder_for(*program));
            }
            return app::start_tray(tray, app::run_tray_shell);
          },
          [](const app::RunProbe& probe) {
            app::StandardOutput out;
            return app::run_probe(app::ProbeOptions{probe.conflicts}, out);
          },
          [](const app::SetLogin& login) { return app::run_login_command(login, std::cout, std::cerr); },
          [](const app::QuitTray&) { return app::run_quit_command(std::cout, std::cerr); },
          [](const app::ShowVersion&) {
            std::cout << app::k_version_text << '\n';
            return 0;
          },
          [](const app::ShowHelp&) {
            std::cout << app::usage_text() << '\n';
            return 0;
          },
          [](const app::BadUsage&) {
            std::cerr << app::usage_text() << '\n';
            return app::k_exit_usage;
          },
      },
      command);
}

} // namespace

// Only the standard library's own exceptions (out of memory) can come this far; ending is the answer.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
  // Writes to a daemon that went away, or to a closed standard output, must fail, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  // Before anything else: a later update may replace the file, and the tray must know what it started from.
  app::record_program_identity(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = run(app::parse_command_line(arguments));
  std::cout.flush();
  std::cerr.flush();
  // The probe may leave an ask's worker blocked on a hung daemon: end here, without running the
  // destructors of static objects while that thread still exists.
  std::_Exit(status);
}
