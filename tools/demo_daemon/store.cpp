#include "demo_daemon/store.hpp"
#include "demo_daemon/paths.hpp"

#include "demo_daemon/copying.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "protocol/names.hpp"
#include "util/json.hpp"
#include "util/os_error.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace demo {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t k_day = 86'400;
constexpr std::uint32_t k_default_days = 30;

// A relative path the journal may hold: no leading slash, no empty, "." or ".." parts.
bool is_plain_relative(const std::string& path) {
  if (path.empty() || path.front() == '/') {
    return false;
  }
  std::size_t at = 0;
  while (at <= path.size()) {
    const auto end = std::min(path.find('/', at), path.size());
    const std::string_view part(path.data() + at, end - at);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    at = end + 1;
  }
  return true;
}

util::Result<DeletedRecord> read_record(const util::Json& value) {
  if (auto is_object = util::expect_object(value, "a deleted entry"); !is_object) {
    return is_object.failure();
  }
  const util::JsonObject object(value);
  DeletedRecord record;
  auto id = object.text("id");
  auto seq = object.u64("seq");
  auto time = object.i64("time");
  auto device = object.text("device_name");
  auto path = object.text("path");
  auto kind = object.text("kind");
  auto bytes = object.u64("bytes");
  auto files = object.u64("files");
  auto restored = object.boolean("restored");
  if (const std::string* error =
          util::first_failure(id, seq, time, device, path, kind, bytes, files, restored)) {
    return util::fail(*error);
  }
  const auto entry_kind = protocol::from_wire_name<protocol::EntryKind>(*kind);
  if (!entry_kind) {
    return util::fail("unknown kind `" + *kind + "`");
  }
  if (!is_plain_relative(*path) || !is_plain_relative(*id)) {
    return util::fail("a deleted entry's path or id leads out of its folder");
  }
  record = DeletedRecord{*id, *seq, *time, *device, *path, *entry_kind, *bytes, *files, *restored};
  return record;
}

// An entry and all it holds, with paths relative to the entry; for telling a move from a removal.
std::map<std::string, TreeEntry> subtree(const Tree& tree, const std::string& path) {
  std::map<std::string, TreeEntry> content;
  const auto found = tree.entries.find(path);
  if (found == tree.entries.end()) {
    return content;
  }
  content.emplace("", found->second);
  for (auto it = tree.entries.lower_bound(path + "/"); it != tree.entries.lower_bound(path + "0"); ++it) {
    content.emplace(it->first.substr(path.size()), it->second);
  }
  return content;
}

// A removal whose whole content (names, sizes, modification times, link targets) is among the
// uploads under a new name is a move: the server renames its copy instead of deleting it.
void find_moves(Plan& plan, const Tree& copy, const Tree& root_tree) {
  std::vector<std::string> removals;
  std::set<std::string> moved_to;
  for (const auto& removed : plan.removals) {
    const auto before = subtree(copy, removed);
    const auto kind = before.at("").kind;
    bool matched = false;
    for (const auto& candidate : plan.uploads) {
      const TreeEntry& entry = root_tree.entries.at(candidate);
      if (entry.kind != kind || copy.entries.contains(candidate) || moved_to.contains(candidate) ||
          std::any_of(moved_to.begin(), moved_to.end(),
                      [&](const auto& to) { return is_within(candidate, to); })) {
        continue;
      }
      // A folder must arrive whole; an empty folder or file must have been known by content.
      if (kind == protocol::EntryKind::Dir ? before.size() > 1 && subtree(root_tree, candidate) == before
                                           : before == subtree(root_tree, candidate)) {
        plan.moves.emplace_back(removed, candidate);
        moved_to.insert(candidate);
        matched = true;
        break;
      }
    }
    if (!matched) {
      removals.push_back(removed);
    }
  }
  plan.removals = std::move(removals);
  std::erase_if(plan.uploads, [&](const std::string& path) {
    return std::any_of(moved_to.begin(), moved_to.end(), [&](const auto& to) { return is_within(path, to); });
  });
}

} // namespace

std::string restored_name(const std::string& path, int attempt) {
  const std::string folder = parent_of(path);
  const std::string name = file_name_of(path);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    dot = name.size();
  }
  const std::string mark = attempt <= 1 ? " (restored)" : " (restored " + std::to_string(attempt) + ")";
  const std::string renamed = name.substr(0, dot) + mark + name.substr(dot);
  return folder.empty() ? renamed : folder + "/" + renamed;
}

util::Result<std::unique_ptr<Store>> Store::open(const fs::path& folder) {
  std::error_code error;
  for (const char* part : {"current", "deleted"}) {
    fs::create_directories(folder / part, error);
    if (error) {
      return util::fail("cannot make " + (folder / part).string() + ": " +
                        util::os_error_text(error.value()));
    }
  }
  std::unique_ptr<Store> store(new Store(folder));
  if (auto read = store->read_journal(); !read) {
    return read.failure();
  }
  store->m_copy = scan_tree(folder / "current");
  return store;
}

util::Result<void> Store::read_journal() {
  const fs::path path = m_folder / "journal.json";
  if (!exists_here(path)) {
    return {};
  }
  const auto broken = [&](const std::string& why) {
    return util::fail("cannot read " + path.string() + ": " + why + "; move the folder " + m_folder.string() +
                      " away to start the demo server afresh");
  };
  auto text = files::read_file(path);
  if (!text) {
    return broken(text.error());
  }
  auto document = util::parse_json(*text);
  if (!document) {
    return broken(document.error());
  }
  if (auto is_object = util::expect_object(*document, "a journal"); !is_object) {
    return broken(is_object.error());
  }
  auto head = util::JsonObject(*document).u64("head");
  if (!head) {
    return broken(head.error());
  }
  m_head = *head;
  const auto deleted = document->find("deleted");
  if (deleted != document->end() && deleted->is_array()) {
    for (const auto& value : *deleted) {
      auto record = read_record(value);
      if (!record) {
        return broken(record.error());
      }
      m_deleted.push_back(std::move(*record));
    }
  }
  const auto conflicts = document->find("conflicts");
  if (conflicts != document->end() && conflicts->is_object()) {
    for (const auto& [copy, seq] : conflicts->items()) {
      if (seq.is_number_unsigned()) {
        m_conflict_seqs[copy] = seq.get<std::uint64_t>();
      }
    }
  }
  return {};
}

util::Result<void> Store::write_journal() const {
  util::Json document = util::Json::object();
  document["head"] = m_head;
  util::Json deleted = util::Json::array();
  for (const auto& record : m_deleted) {
    util::Json value = util::Json::object();
    value["id"] = record.id;
    value["seq"] = record.seq;
    value["time"] = record.time;
    value["device_name"] = record.device_name;
    value["path"] = record.path;
    value["kind"] = std::string(protocol::wire_name(record.kind));
    value["bytes"] = record.bytes;
    value["files"] = record.files;
    value["restored"] = record.restored;
    deleted.push_back(std::move(value));
  }
  document["deleted"] = std::move(deleted);
  util::Json conflicts = util::Json::object();
  for (const auto& [copy, seq] : m_conflict_seqs) {
    conflicts[copy] = seq;
  }
  document["conflicts"] = std::move(conflicts);
  const fs::path path = m_folder / "journal.json";
  auto text = util::write_pretty_json(document);
  if (!text) {
    return util::fail("cannot write " + path.string() + ": " + text.error());
  }
  if (auto written = files::write_atomic(path, *text); !written) {
    return util::fail("cannot write " + path.string() + ": " + written.error());
  }
  return {};
}

Plan Store::plan(const Tree& root_tree) const {
  std::lock_guard lock(m_mutex);
  Plan plan;
  const auto gone = [&](const std::string& path) {
    const auto copy = m_copy.entries.find(path);
    const auto found = root_tree.entries.find(path);
    return copy != m_copy.entries.end() &&
           (found == root_tree.entries.end() || found->second.kind != copy->second.kind);
  };
  for (const auto& [path, copy] : m_copy.entries) {
    // An entry inside a gone folder goes with it.
    const std::string folder = parent_of(path);
    if (gone(path) && (folder.empty() || !gone(folder))) {
      plan.removals.push_back(path);
    }
  }
  for (const auto& [path, entry] : root_tree.entries) {
    const auto found = m_copy.entries.find(path);
    const bool same = found != m_copy.entries.end() && found->second.kind == entry.kind &&
                      (entry.kind == protocol::EntryKind::Dir || found->second == entry);
    if (!same) {
      plan.uploads.push_back(path);
    }
  }
  find_moves(plan, m_copy, root_tree);
  return plan;
}

util::Result<std::uint64_t> Store::upload(const fs::path& root, const std::string& path,
                                          const TreeEntry& entry) {
  std::lock_guard lock(m_mutex);
  const fs::path target = m_folder / "current" / path;
  std::error_code error;
  std::uint64_t bytes = 0;
  TreeEntry stored = entry;
  switch (entry.kind) {
  case protocol::EntryKind::Dir:
    fs::create_directories(target, error);
    if (error) {
      return util::fail("cannot make " + target.string() + ": " + util::os_error_text(error.value()));
    }
    break;
  case protocol::EntryKind::Symlink:
    fs::remove(target, error);
    fs::create_symlink(entry.link_target, target, error);
    if (error) {
      return util::fail("cannot make " + target.string() + ": " + util::os_error_text(error.value()));
    }
    break;
  case protocol::EntryKind::File: {
    auto copied = copy_file_into(root / path, target);
    if (!copied) {
      return copied;
    }
    bytes = *copied;
    // The copy carries the modification time the file had when it was read; the next round
    // sends it again if it changed meanwhile.
    struct stat info{};
    if (::lstat(target.c_str(), &info) == 0) {
      stored.size = static_cast<std::uint64_t>(info.st_size);
      stored.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    break;
  }
  }
  m_copy.entries[path] = stored;
  ++m_head;
  return bytes;
}

util::Result<void> Store::move(const std::string& from, const std::string& to) {
  std::lock_guard lock(m_mutex);
  const fs::path source = m_folder / "current" / from;
  const fs::path target = m_folder / "current" / to;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  fs::rename(source, target, error);
  if (error) {
    return util::fail("cannot move " + source.string() + ": " + util::os_error_text(error.value()));
  }
  std::vector<std::pair<std::string, TreeEntry>> moved;
  const auto first = m_copy.entries.lower_bound(from + "/");
  const auto last = m_copy.entries.lower_bound(from + "0");
  for (auto it = first; it != last; ++it) {
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
  }
  m_copy.entries.erase(first, last);
  if (const auto found = m_copy.entries.find(from); found != m_copy.entries.end()) {
    moved.emplace_back(to, found->second);
    m_copy.entries.erase(found);
  }
  m_copy.entries.insert(moved.begin(), moved.end());
  ++m_head;
  return {};
}

util::Result<void> Store::remove(const std::string& path, protocol::Time now,
                                 const std::string& device_name) {
  std::lock_guard lock(m_mutex);
  const auto found = m_copy.entries.find(path);
  if (found == m_copy.entries.end()) {
    return {};
  }
  DeletedRecord record;
  record.seq = ++m_head;
  record.id = "del-" + std::to_string(record.seq);
  record.time = now;
  record.device_name = device_name;
  record.path = path;
  record.kind = found->second.kind;
  // What a folder held sorts between "path/" and "path0" ('0' follows '/'), not always right after it.
  const auto count = [&](const TreeEntry& entry) {
    if (entry.kind == protocol::EntryKind::File) {
      record.bytes += entry.size;
      ++record.files;
    }
  };
  count(found->second);
  m_copy.entries.erase(found);
  const auto first = m_copy.entries.lower_bound(path + "/");
  const auto last = m_copy.entries.lower_bound(path + "0");
  for (auto it = first; it != last; ++it) {
    count(it->second);
  }
  m_copy.entries.erase(first, last);
  const fs::path aside = m_folder / "deleted" / record.id;
  std::error_code error;
  fs::create_directories(aside, error);
  if (error) {
    return util::fail("cannot make " + aside.string() + ": " + util::os_error_text(error.value()));
  }
  const fs::path source = m_folder / "current" / path;
  fs::rename(source, aside / file_name_of(path), error);
  if (error) {
    return util::fail("cannot move " + source.string() + ": " + util::os_error_text(error.value()));
  }
  m_deleted.push_back(std::move(record));
  return {};
}

util::Result<void> Store::commit() {
  std::lock_guard lock(m_mutex);
  return write_journal();
}

std::uint64_t Store::head() const {
  std::lock_guard lock(m_mutex);
  return m_head;
}

std::size_t Store::known_entries() const {
  std::lock_guard lock(m_mutex);
  return m_copy.entries.size();
}

std::uint64_t Store::conflict_seq(const std::string& copy_path) {
  std::lock_guard lock(m_mutex);
  auto [it, added] = m_conflict_seqs.try_emplace(copy_path, m_head + 1);
  if (added) {
    ++m_head;
  }
  return it->second;
}

std::vector<protocol::DeletedItem> Store::deleted(const fs::path& root, std::optional<std::uint32_t> days,
                                                  protocol::Time now) const {
  std::lock_guard lock(m_mutex);
  const protocol::Time since = now - static_cast<protocol::Time>(days.value_or(k_default_days)) * k_day;
  std::vector<protocol::DeletedItem> items;
  for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it) {
    const DeletedRecord& record = *it;
    if (record.restored || record.time < since) {
      continue;
    }
    const std::string folder = parent_of(record.path);
    struct stat info{};
    const bool folder_gone =
        !folder.empty() && (::lstat((root / folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode));
    items.push_back(protocol::DeletedItem{record.id, record.seq, record.time, record.device_name, record.path,
                                          record.kind, record.bytes, record.files, folder_gone});
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& left, const auto& right) {
    return left.time != right.time ? left.time > right.time : left.seq > right.seq;
  });
  return items;
}

util::Result<protocol::reply::Undeleted>
Store::undelete(const fs::path& root, const std::vector<std::string>& ids,
                const std::function<void(const std::string&)>& arriving) {
  std::lock_guard lock(m_mutex);
  protocol::reply::Undeleted result;
  util::Result<void> outcome;
  for (const auto& id : ids) {
    const auto record =
        std::find_if(m_deleted.begin(), m_deleted.end(), [&](const auto& r) { return r.id == id; });
    if (record == m_deleted.end()) {
      result.already.push_back(id + " (not known to this server)");
      continue;
    }
    if (record->restored) {
      result.already.push_back(record->path);
      continue;
    }
    std::string target = record->path;
    for (int attempt = 1; exists_here(root / target); ++attempt) {
      target = restored_name(record->path, attempt);
    }
    // Folders missing on the way come back too, and count among the objects.
    std::uint64_t objects = 0;
    fs::path folder;
    bool announced = false;
    for (const auto& part : fs::path(parent_of(target))) {
      folder /= part;
      if (!exists_here(root / folder)) {
        if (arriving && !announced) {
          arriving(folder.string());
          announced = true;
        }
        if (::mkdir((root / folder).c_str(), 0777) != 0) {
          outcome = util::fail("cannot make " + (root / folder).string() + ": " + util::last_os_error());
          break;
        }
        ++objects;
      }
    }
    if (!outcome) {
      break;
    }
    if (arriving && !announced) {
      arriving(target);
    }
    const fs::path source = m_folder / "deleted" / record->id / file_name_of(record->path);
    auto copied = copy_entry(source, root / target);
    if (!copied) {
      outcome = util::fail("cannot bring back " + record->path + ": " + copied.error());
      break;
    }
    objects += *copied;
    record->restored = true;
    result.seqs.push_back(++m_head);
    result.items.push_back(
        protocol::UndeletedItem{record->id, target, record->path, target != record->path, objects});
    std::error_code ignored;
    fs::remove_all(m_folder / "deleted" / record->id, ignored);
  }
  // What came back stays recorded even when a later entry failed.
  auto written = write_journal();
  if (!outcome) {
    return outcome.failure();
  }
  if (!written) {
    return written.failure();
  }
  return result;
}

std::vector<DeletedRecord> Store::records() const {
  std::lock_guard lock(m_mutex);
  return m_deleted;
}

} // namespace demo
