#include "actions/run_tool.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace actions {

util::Result<void> run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return run_tool(platform::ToolCall{program, arguments});
}

util::Result<void> run_tool(const platform::ToolCall& call) {
  const platform::ProgramOutcome outcome = platform::run_program(call);
  return judge_outcome(tool_name(call.program), outcome);
}

util::Result<void> judge_outcome(const std::string& name, const platform::ProgramOutcome& outcome) {
  if (outcome.start_error != 0) {
    // TRANSLATORS: {tool} is the program the tray runs, such as /usr/bin/xdg-open.
    return util::fail(i18n::fill(i18n::tr("cannot run {tool}: {reason}"),
                                 {{"tool", name}, {"reason", util::os_error_text(outcome.start_error)}}));
  }
  if (outcome.wait_error != 0) {
    // Not knowing how the tool ended is not taken for success.
    // TRANSLATORS: {tool} is the program the tray ran, such as /usr/bin/xdg-open.
    return util::fail(i18n::fill(i18n::tr("{tool} did not finish: {reason}"),
                                 {{"tool", name}, {"reason", util::os_error_text(outcome.wait_error)}}));
  }
  if (!outcome.succeeded) {
    // TRANSLATORS: {tool} is the program the tray ran; {reason} is what it wrote about its failure.
    return util::fail(i18n::fill(i18n::tr("{tool} failed: {reason}"),
                                 {{"tool", name}, {"reason", tool_error_text(outcome.error_output)}}));
  }
  return {};
}

std::string tool_name(const std::filesystem::path& program) {
  return util::utf8_lossy(program.native());
}

std::string tool_error_text(std::string_view error_output) {
  // Trimmed after decoding, so that a replacement character is never mistaken for white space.
  return std::string(util::trim_unicode_whitespace(util::utf8_lossy(error_output)));
}

} // namespace actions
