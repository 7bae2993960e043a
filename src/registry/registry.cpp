#include "registry/registry.hpp"

#include "files/file_lock.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace registry {
namespace {

const std::vector<std::string_view> k_entry_members = {"path", "root_id", "server", "added"};
const std::vector<std::string_view> k_registry_members = {"roots"};

// Components of a path as Rust-like lexical comparison sees them: a leading root, then the
// non-empty names, with "." dropped except at the very start.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') {
    parts.emplace_back("/");
  }
  std::size_t at = 0;
  bool first = true;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && (part != "." || (first && path.front() != '/'))) {
      parts.push_back(part);
    }
    first = false;
    at = end + 1;
  }
  return parts;
}

util::Result<RootEntry> parse_entry(const util::Json& value) {
  if (auto is_object = util::expect_object(value, "a root"); !is_object) {
    return is_object.failure();
  }
  const util::JsonObject object(value);
  RootEntry entry;
  auto path = object.text("path");
  auto root_id = object.text("root_id");
  auto server = object.text("server");
  auto added = object.i64("added");
  if (const std::string* error = util::first_failure(path, root_id, server, added)) {
    return util::fail(*error);
  }
  // The system would take the path only up to a NUL, a path that no check of the whole text saw.
  if (path->find('\0') != std::string::npos) {
    return util::fail("invalid value for field `path`: expected a path without a NUL character");
  }
  entry.path = std::move(*path);
  entry.root_id = std::move(*root_id);
  entry.server = std::move(*server);
  entry.added = *added;
  entry.unknown = object.unknown_members(k_entry_members);
  return entry;
}

} // namespace

bool same_path(std::string_view left, std::string_view right) {
  return left == right || components(left) == components(right);
}

bool RootEntry::operator==(const RootEntry& other) const {
  return same_path(path, other.path) && root_id == other.root_id && server == other.server &&
         added == other.added;
}

util::Result<Registry> parse_registry(std::string_view text) {
  auto document = util::parse_json(text);
  if (!document) {
    return document.failure();
  }
  if (auto is_object = util::expect_object(*document, "a list of roots"); !is_object) {
    return is_object.failure();
  }
  const auto roots = document->find("roots");
  if (roots == document->end()) {
    return util::fail("missing field `roots`");
  }
  if (!roots->is_array()) {
    return util::fail("invalid type for field `roots`: expected an array");
  }
  Registry registry;
  for (const auto& value : *roots) {
    auto entry = parse_entry(value);
    if (!entry) {
      return entry.failure();
    }
    registry.roots.push_back(std::move(*entry));
  }
  registry.unknown = util::JsonObject(*document).unknown_members(k_registry_members);
  return registry;
}

util::Result<std::string> write_registry(const Registry& registry) {
  util::Json roots = util::Json::array();
  for (const RootEntry& entry : registry.roots) {
    util::Json object = util::Json::object();
    object["path"] = entry.path;
    object["root_id"] = entry.root_id;
    object["server"] = entry.server;
    object["added"] = entry.added;
    for (const auto& [name, value] : entry.unknown.items()) {
      object[name] = value;
    }
    roots.push_back(std::move(object));
  }
  util::Json document = util::Json::object();
  document["roots"] = std::move(roots);
  for (const auto& [name, value] : registry.unknown.items()) {
    document[name] = value;
  }
  return util::write_pretty_json(document);
}

util::Result<Registry> load(const std::filesystem::path& registry_path) {
  const std::string shown = util::path_text(registry_path);
  auto bytes = files::read_file(registry_path);
  if (!bytes) {
    std::error_code ignored;
    if (!std::filesystem::exists(registry_path, ignored) && !ignored) {
      return util::fail(
          // TRANSLATORS: {path} is the file that lists the synced folders (roots) of this device.
          i18n::fill(i18n::tr("no roots on this device yet: {path} is not there"), {{"path", shown}}));
    }
    return util::fail(
        i18n::fill(i18n::tr("cannot read {path}: {reason}"), {{"path", shown}, {"reason", bytes.error()}}));
  }
  auto registry = parse_registry(*bytes);
  if (!registry) {
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                 {{"path", shown}, {"reason", registry.error()}}));
  }
  return registry;
}

util::Result<std::string> read_root_id(const std::filesystem::path& root) {
  auto bytes = files::read_file(root / ".velto" / "root-id");
  if (!bytes) {
    return bytes;
  }
  if (!util::is_valid_utf8(*bytes)) {
    return util::fail("stream did not contain valid UTF-8");
  }
  return std::string(util::trim_unicode_whitespace(*bytes));
}

util::Result<std::string> forget(const std::filesystem::path& registry_path, const RootEntry& shown,
                                 ForgetTimings timings) {
  const std::string& path = shown.path;
  const std::string registry_text = util::path_text(registry_path);

  if (auto id = read_root_id(path); id && *id == shown.root_id) {
    return util::fail(
        // TRANSLATORS: {path} is the folder of a root the person asked to forget.
        i18n::fill(i18n::tr("{path} holds this root again, so it stays on the list: nothing was taken off"),
                   {{"path", path}}));
  }
  if (!registry_path.has_parent_path()) {
    return util::fail(i18n::fill(i18n::tr("{path} is in no folder"), {{"path", registry_text}}));
  }
  const std::filesystem::path lock_path = registry_path.parent_path() / "roots.lock";
  auto lock = files::FileLock::open(lock_path);
  if (!lock) {
    return util::fail(i18n::fill(i18n::tr("cannot open {path}: {reason}"),
                                 {{"path", lock_path.string()}, {"reason", lock.error()}}));
  }
  auto locked = lock->lock_within(timings.lock_patience, timings.lock_retry);
  if (!locked) {
    return util::fail(i18n::fill(i18n::tr("cannot lock {path}: {reason}"),
                                 {{"path", lock_path.string()}, {"reason", locked.error()}}));
  }
  if (*locked == files::FileLock::Outcome::Busy) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timings.lock_patience).count();
    return util::fail(
        // TRANSLATORS: {path} is the lock file of the list of roots; {n} is a number of seconds (English uses
        // one form for every number).
        i18n::fill(i18n::trn("another program has held {path} for {n} seconds; nothing was taken off",
                             "another program has held {path} for {n} seconds; nothing was taken off",
                             static_cast<std::uint64_t>(seconds)),
                   {{"path", util::path_text(lock_path)}, {"n", std::to_string(seconds)}}));
  }

  files::remove_dead_temporaries(registry_path);
  auto bytes = files::read_file(registry_path);
  if (!bytes) {
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}"),
                                 {{"path", registry_text}, {"reason", bytes.error()}}));
  }
  auto registry = parse_registry(*bytes);
  if (!registry) {
    return util::fail(
        i18n::fill(i18n::tr("{path} does not read as a list of roots ({reason}); nothing was taken off"),
                   {{"path", registry_text}, {"reason", registry.error()}}));
  }

  bool listed = false;
  for (const RootEntry& entry : registry->roots) {
    listed = listed || entry.root_id == shown.root_id || same_path(entry.path, shown.path);
  }
  if (!listed) {
    return i18n::fill(i18n::tr("{path} was already off this device's list of roots."), {{"path", path}});
  }
  const auto before = registry->roots.size();
  std::erase_if(registry->roots, [&](const RootEntry& entry) { return entry == shown; });
  if (registry->roots.size() == before) {
    return util::fail(i18n::fill(
        i18n::tr("{path} changed in the list since it was shown; nothing was taken off, so look again"),
        {{"path", path}}));
  }

  auto text = write_registry(*registry);
  if (!text) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", registry_text}, {"reason", text.error()}}));
  }
  if (auto written = files::write_atomic(registry_path, *text); !written) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", registry_text}, {"reason", written.error()}}));
  }
  return i18n::fill(
      i18n::tr("{path} is off this device's list of roots. Nothing in it or on the server changed, "
               "and should the root come back, its daemon lists it again when it starts."),
      {{"path", path}});
}

} // namespace registry
