#pragma once
// The demo's stand-in for the server: a copy of every entry a round sends up, and the entries
// removed from the root, which can be listed and brought back. It lives in one folder:
//   current/       the root as last sent up (files keep the root's modification times)
//   deleted/ID/    each removed entry, under its own name
//   journal.json   the sequence head, the removed entries and the conflict copies' numbers

#include "demo_daemon/tree.hpp"
#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// One removed entry as the store keeps it.
struct DeletedRecord {
  std::string id;
  std::uint64_t seq = 0;
  protocol::Time time = 0;
  std::string device_name;
  std::string path;
  protocol::EntryKind kind = protocol::EntryKind::File;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool restored = false;
  bool operator==(const DeletedRecord&) const = default;
};

// What a round has to send up to make the store match the root.
struct Plan {
  std::vector<std::string> removals; // entries no longer in the root, the top-most of each gone subtree
  std::vector<std::pair<std::string, std::string>> moves; // gone entries found whole under a new name
  std::vector<std::string> uploads; // entries new or changed in the root, folders before their content
};

// Names a restored entry tries when its own is taken: "a/report (restored).txt", then
// "a/report (restored 2).txt", …; `taken` says whether a relative path is in use.
std::string restored_name(const std::string& path, int attempt);

class Store {
public:
  // Opens the store in `folder`, making it when missing. Fails when the journal cannot be read,
  // naming the file, so that nothing in it is overwritten.
  static util::Result<std::unique_ptr<Store>> open(const std::filesystem::path& folder);

  // Compares the root's tree with the store's copy.
  Plan plan(const Tree& root_tree) const;

  // Copies one entry of the root into the store. The value is the number of bytes read.
  util::Result<std::uint64_t> upload(const std::filesystem::path& root, const std::string& path,
                                     const TreeEntry& entry);

  // Renames the store's copy of an entry (and all it held) that the root now has under `to`.
  util::Result<void> move(const std::string& from, const std::string& to);

  // Moves the store's copy of a removed entry (and all it held) aside as deleted at `now`.
  util::Result<void> remove(const std::string& path, protocol::Time now, const std::string& device_name);

  // Writes the journal.
  util::Result<void> commit();

  // The sequence number reached; every change sent up and every restore takes the next one.
  std::uint64_t head() const;

  // How many entries the store's copy holds.
  std::size_t known_entries() const;

  // The lasting sequence number of a conflict copy, given the first time it is asked for.
  std::uint64_t conflict_seq(const std::string& copy_path);

  // Entries deleted within the last `days` days (30 when none), newest first. `folder_gone` says
  // whether the folder each lay in is missing from `root` now.
  std::vector<protocol::DeletedItem> deleted(const std::filesystem::path& root,
                                             std::optional<std::uint32_t> days, protocol::Time now) const;

  // Brings the entries back into `root`, in the order asked, under another name when theirs is
  // taken. Ids no longer deleted (or unknown) are listed in `already`. `arriving` hears each
  // relative path just before the entry is written there.
  util::Result<protocol::reply::Undeleted>
  undelete(const std::filesystem::path& root, const std::vector<std::string>& ids,
           const std::function<void(const std::string&)>& arriving = {});

  // The journal's records, for tests.
  std::vector<DeletedRecord> records() const;

private:
  explicit Store(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  util::Result<void> read_journal();
  util::Result<void> write_journal() const;

  std::filesystem::path m_folder;
  mutable std::mutex m_mutex;
  Tree m_copy;
  std::uint64_t m_head = 0;
  std::vector<DeletedRecord> m_deleted;
  std::map<std::string, std::uint64_t> m_conflict_seqs;
};

} // namespace demo
