#include "actions/copy_path.hpp"

#include "actions/paths.hpp"
#include "actions/root_lookup.hpp"
#include "actions/run_tool.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

#include <cerrno>

namespace actions {

util::Result<std::string> copy_change_path(const status::RootView& root, std::string_view relative,
                                           const platform::ToolPaths& tools) {
  const auto full_path = change_path_for_action(root.entry.path, relative);
  if (!full_path) {
    return full_path.failure();
  }
  return copy_full_path(*full_path, tools);
}

util::Result<std::string> copy_change_path(const status::Hub& hub, std::string_view root_id,
                                           std::string_view relative, const platform::ToolPaths& tools) {
  const auto root = find_root(hub, root_id);
  if (!root) {
    return root.failure();
  }
  return copy_change_path(*root, relative, tools);
}

util::Result<std::string> copy_full_path(const std::filesystem::path& full_path,
                                         const platform::ToolPaths& tools) {
  const std::string text = util::utf8_lossy(full_path.native());
  const platform::ToolCall call = platform::clipboard_call(tools);
  const std::string name = tool_name(call.program);
  // The clipboard tools read their input in the character set LC_CTYPE names; without it a name
  // outside ASCII could arrive changed.
  const platform::ProgramOutcome outcome = platform::run_program(call, text, {{"LC_CTYPE", "UTF-8"}});
  if (auto ended = judge_outcome(name, outcome); !ended) {
    return ended.failure();
  }
  // A tool that closed its input before taking a single byte took none of the text.
  if (outcome.input_error == EPIPE && outcome.input_written == 0) {
    // TRANSLATORS: {tool} is the clipboard program, such as /usr/bin/xclip.
    return util::fail(i18n::fill(i18n::tr("{tool} took no input"), {{"tool", name}}));
  }
  if (outcome.input_error != 0) {
    // TRANSLATORS: {tool} is the clipboard program, such as /usr/bin/xclip.
    return util::fail(i18n::fill(i18n::tr("cannot write to {tool}: {reason}"),
                                 {{"tool", name}, {"reason", util::os_error_text(outcome.input_error)}}));
  }
  // TRANSLATORS: told after a path was put on the clipboard.
  return i18n::fill(i18n::tr("Copied {path}"), {{"path", text}});
}

} // namespace actions
