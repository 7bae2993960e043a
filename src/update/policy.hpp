#pragma once
// The person's update policy in update-settings.json, which the tray writes and the updater reads.

#include "protocol/messages.hpp"
#include "util/result.hpp"

namespace update {

// The update settings file in the user directory.
inline constexpr const char* k_update_settings_file = "update-settings.json";

// The stored policy; "auto" when the file or its "policy" key is missing. Failures:
// "no directory for the update settings", "cannot read {path}: {system error}",
// "cannot read {path}: {parser's error}; move it away to use the defaults",
// "the update policy: {decoder's error}".
util::Result<protocol::Policy> read_policy();

// Sets "policy" and keeps every other key, writing the keys in ascending byte order. A file that
// cannot be read or parsed is left alone and its failure returned; also
// "cannot make {folder}: …" and "cannot write {path}: …".
util::Result<void> set_policy(protocol::Policy policy);

} // namespace update
