#pragma once
// Stand-ins for the desktop's tools: small shell scripts in a temporary folder that record each call
// in one shared log, write a chosen standard error and end with a chosen status.

#include "platform/tools.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace actions_testing {

class StandIns {
public:
  // Every tool of `paths` is a recorder that succeeds.
  StandIns();

  // Makes `name` a recorder: it appends "name|arg|arg…" to the log, reads its input to the end as the
  // real tools do (one that left early would refuse the clipboard's text), writes `error_output` to its
  // standard error and exits with `status`.
  std::filesystem::path recorder(const std::string& name, int status = 0,
                                 const std::string& error_output = "");
  // Makes `name` a script with this body after "#!/bin/sh".
  std::filesystem::path script(const std::string& name, const std::string& body);

  // The calls recorded so far, in order.
  std::vector<std::string> calls() const;

  std::filesystem::path folder() const { return m_dir.path(); }
  std::filesystem::path log() const { return m_dir / "calls.log"; }

  // The opener is "xdg-open", the message-bus tool "dbus-send", the clipboards "wl-copy" and "xclip",
  // all in folder().
  platform::ToolPaths paths;

private:
  testing_support::TempDir m_dir;
};

} // namespace actions_testing
