#pragma once
// The device's list of roots (roots.json), a root folder's own id, and taking a root off the list.

#include "util/json.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

struct RootEntry {
  std::string path;
  std::string root_id;
  std::string server;
  std::int64_t added = 0;
  // Members a newer daemon wrote that this program does not know; written back after the known ones.
  util::Json unknown = util::Json::object();

  // Paths equal as paths; root_id, server and added equal byte for byte. Unknown members do not count.
  bool operator==(const RootEntry& other) const;
};

struct Registry {
  std::vector<RootEntry> roots;
  util::Json unknown = util::Json::object();
};

// True when two paths name the same place component by component: "/a//b/" equals "/a/b".
bool same_path(std::string_view left, std::string_view right);

// The registry from its text; the failure is the JSON reader's text ("missing field `added`", …).
util::Result<Registry> parse_registry(std::string_view text);

// The pretty form this program writes: known members in order, then the unknown ones as found.
util::Result<std::string> write_registry(const Registry& registry);

// Reads and parses the registry file. Failures: "no roots on this device yet: {path} is not there",
// "cannot read {path}: {system error}", "cannot read {path}: {JSON reader's error}".
util::Result<Registry> load(const std::filesystem::path& registry_path);

// The id in {root}/.velto/root-id with Unicode white space trimmed; the failure is the system error.
util::Result<std::string> read_root_id(const std::filesystem::path& root);

struct ForgetTimings {
  std::chrono::milliseconds lock_patience{10'000};
  std::chrono::milliseconds lock_retry{10};
};

// Takes `shown` (the entry as the tray last showed it) off the list under roots.lock.
// The value is the success sentence (also when the root was already off); the error a refusal
// or failure sentence. Either is meant for the person unchanged.
util::Result<std::string> forget(const std::filesystem::path& registry_path, const RootEntry& shown,
                                 ForgetTimings timings = {});

} // namespace registry
