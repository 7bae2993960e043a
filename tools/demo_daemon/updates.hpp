#pragma once
// What the demo does in place of the device's updater, and the sign-in link it hands out.

#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace demo {

// The updater's state in USER_DIR/update-state.json; none when the file is not there.
util::Result<std::optional<protocol::UpdateStatus>> read_update_state(const std::filesystem::path& user_dir);

// Records that `version` was installed at `now`, as the updater does after an install asked for
// whatever the policy: checked, latest, installed and installed_at are set; available, waits, error
// and error_since cleared; policy taken from update-settings.json when it names one; every other
// member kept. Nothing is installed and no program file is touched. The value is the new state.
util::Result<protocol::UpdateStatus> record_install(const std::filesystem::path& user_dir,
                                                    const std::string& version, protocol::Time now);

// A web address on `server` that signs the person in: the server's address with a path and a fresh
// one-time token, "https://demo.velto.example/sign-in?token=…".
std::string sign_in_link(const std::string& server);

} // namespace demo
