#pragma once
// The per-user directory holds the names of the person's folders and files: made by us, it is the
// owner's alone.

#include <filesystem>
#include <system_error>

namespace util {

// Makes folder, and any parent that is missing, as create_directories does; the folder itself, when it
// has to be made, with mode 0700. An existing folder keeps the mode its owner gave it.
std::error_code make_private_folder(const std::filesystem::path& folder);

} // namespace util
