#pragma once
// A Trash of the tests' own: HOME and XDG_DATA_HOME point into a temporary folder, made at the first
// call, before anything asks GLib for them (GLib reads both once per process and keeps them).

#include <filesystem>

namespace testing_support {

// The temporary home; its data folder ("data", where the Trash goes) is not made beforehand.
const std::filesystem::path& trash_home();

// The Trash folder itself, with "files" and "info" inside once something was trashed.
std::filesystem::path trash_folder();

} // namespace testing_support
