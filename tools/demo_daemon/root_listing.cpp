#include "demo_daemon/root_listing.hpp"

#include "files/file_lock.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "util/os_error.hpp"

#include <random>
#include <system_error>

namespace demo {
namespace fs = std::filesystem;

std::string random_hex(std::size_t digits) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::random_device device;
  std::string text;
  text.reserve(digits);
  while (text.size() < digits) {
    auto bits = device();
    for (int nibble = 0; nibble < 8 && text.size() < digits; ++nibble) {
      text.push_back(k_digits[bits & 0xFU]);
      bits >>= 4;
    }
  }
  return text;
}

std::string random_root_id() {
  return random_hex(16);
}

util::Result<std::string> ensure_root_id(const fs::path& folder) {
  const fs::path id_file = folder / ".velto" / "root-id";
  std::error_code error;
  if (!fs::exists(fs::symlink_status(id_file, error))) {
    fs::create_directories(id_file.parent_path(), error);
    if (error) {
      return util::fail("cannot make " + id_file.parent_path().string() + ": " +
                        util::os_error_text(error.value()));
    }
    std::string id = random_root_id();
    if (auto written = files::write_atomic(id_file, id + "\n"); !written) {
      return util::fail("cannot write " + id_file.string() + ": " + written.error());
    }
    return id;
  }
  auto id = registry::read_root_id(folder);
  if (!id) {
    return util::fail("cannot read " + id_file.string() + ": " + id.error());
  }
  if (id->empty()) {
    return util::fail(id_file.string() + " holds no root id");
  }
  return id;
}

util::Result<void> list_root(const fs::path& registry_path, const registry::RootEntry& entry,
                             ListingTimings timings) {
  const fs::path folder = registry_path.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return util::fail("cannot make " + folder.string() + ": " + util::os_error_text(error.value()));
  }
  const fs::path lock_path = folder / "roots.lock";
  auto lock = files::FileLock::open(lock_path);
  if (!lock) {
    return util::fail("cannot open " + lock_path.string() + ": " + lock.error());
  }
  auto locked = lock->lock_within(timings.lock_patience, timings.lock_retry);
  if (!locked) {
    return util::fail("cannot lock " + lock_path.string() + ": " + locked.error());
  }
  if (*locked == files::FileLock::Outcome::Busy) {
    return util::fail("another program has held " + lock_path.string() + " for " +
                      std::to_string(timings.lock_patience.count() / 1000) + " seconds");
  }

  files::remove_dead_temporaries(registry_path);
  registry::Registry roots;
  if (fs::exists(fs::symlink_status(registry_path, error))) {
    auto text = files::read_file(registry_path);
    if (!text) {
      return util::fail("cannot read " + registry_path.string() + ": " + text.error());
    }
    auto parsed = registry::parse_registry(*text);
    if (!parsed) {
      return util::fail(registry_path.string() + " does not read as a list of roots (" + parsed.error() +
                        "), so it is left as it is");
    }
    roots = std::move(*parsed);
  }

  bool found = false;
  bool changed = false;
  for (auto& listed : roots.roots) {
    if (listed.root_id != entry.root_id) {
      continue;
    }
    found = true;
    if (!registry::same_path(listed.path, entry.path) || listed.server != entry.server) {
      listed.path = entry.path;
      listed.server = entry.server;
      changed = true;
    }
    break;
  }
  if (!found) {
    roots.roots.push_back(entry);
    changed = true;
  }
  if (!changed) {
    return {};
  }
  auto text = registry::write_registry(roots);
  if (!text) {
    return util::fail("cannot write " + registry_path.string() + ": " + text.error());
  }
  if (auto written = files::write_atomic(registry_path, *text); !written) {
    return util::fail("cannot write " + registry_path.string() + ": " + written.error());
  }
  return {};
}

} // namespace demo
