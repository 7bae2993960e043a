#include "demo_daemon/tree.hpp"
#include "demo_daemon/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace demo {
namespace {

std::string read_link(int folder_fd, const char* name, std::size_t size_hint) {
  std::string target(std::max<std::size_t>(size_hint, 255) + 1, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder_fd, name, target.data(), target.size());
    if (got < 0) {
      return {};
    }
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

const char* not_synced_reason(mode_t mode) {
  switch (mode & S_IFMT) {
  case S_IFIFO:
    return "named pipes are not synced";
  case S_IFSOCK:
    return "sockets are not synced";
  case S_IFCHR:
    return "character devices are not synced";
  case S_IFBLK:
    return "block devices are not synced";
  default:
    return "this kind of entry is not synced here";
  }
}

struct Walk {
  Tree tree;
  dev_t device = 0;
  const std::function<void()>* on_entry = nullptr;

  std::string root;

  // Each folder is closed before its subfolders are walked, so depth costs no descriptors.
  void folder(const std::string& relative) {
    const std::string absolute = relative.empty() ? root : root + "/" + relative;
    const int fd = ::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) {
        tree.skips.push_back(relative + ": could not be read");
      }
      return;
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      tree.skips.push_back(relative + ": could not be read");
      return;
    }
    std::vector<std::string> folders;
    while (const dirent* item = ::readdir(listing)) {
      const std::string child = item->d_name;
      if (child == "." || child == "..") {
        continue;
      }
      if (relative.empty() && child == k_own_folder) {
        continue;
      }
      struct stat info{};
      if (::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        continue; // gone meanwhile
      }
      const std::string path = join(relative, child);
      if (*on_entry) {
        (*on_entry)();
      }
      TreeEntry entry;
      if (S_ISREG(info.st_mode)) {
        entry.kind = protocol::EntryKind::File;
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entry.mtime_ns =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
      } else if (S_ISLNK(info.st_mode)) {
        entry.kind = protocol::EntryKind::Symlink;
        entry.link_target = read_link(fd, child.c_str(), static_cast<std::size_t>(info.st_size));
      } else if (S_ISDIR(info.st_mode)) {
        if (info.st_dev != device) {
          tree.skips.push_back(path + ": another filesystem is mounted here; sync does not cross mounts");
          continue;
        }
        entry.kind = protocol::EntryKind::Dir;
        folders.push_back(child);
      } else {
        tree.skips.push_back(path + ": " + not_synced_reason(info.st_mode));
        continue;
      }
      tree.entries.emplace(path, std::move(entry));
    }
    ::closedir(listing);
    for (const auto& child : folders) {
      folder(join(relative, child));
    }
  }
};

} // namespace

Tree scan_tree(const std::filesystem::path& root, const std::function<void()>& on_entry) {
  Walk walk;
  walk.on_entry = &on_entry;
  struct stat info{};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {};
  }
  walk.device = info.st_dev;
  walk.root = root.string();
  walk.folder("");
  return std::move(walk.tree);
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool is_within(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace demo
