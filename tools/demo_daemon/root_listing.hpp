#pragma once
// How the daemon makes its root known: the id file in the folder and its entry in roots.json.

#include "registry/registry.hpp"
#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace demo {

// A fresh random root id: 16 lower-case hex digits, so that no two ids share a socket address.
std::string random_root_id();

// Random lower-case hex digits for one-time tokens and entry ids.
std::string random_hex(std::size_t digits);

// The id in FOLDER/.velto/root-id; when the file is missing, a fresh id written there first.
// An id file that holds nothing fails rather than being replaced.
util::Result<std::string> ensure_root_id(const std::filesystem::path& folder);

struct ListingTimings {
  std::chrono::milliseconds lock_patience{10'000};
  std::chrono::milliseconds lock_retry{10};
};

// Lists `entry` in the registry under roots.lock with atomic replacement: an entry with the same
// root_id gets the new path and server (keeping its `added` and unknown members); otherwise the
// entry is appended. Other entries and unknown members stay as found; a file that does not read
// as a list of roots is left alone and the listing fails.
util::Result<void> list_root(const std::filesystem::path& registry_path, const registry::RootEntry& entry,
                             ListingTimings timings = {});

} // namespace demo
