// Conflicts and deleted files of a real demo daemon, settled and restored on real files.

#include "actions/conflicts.hpp"
#include "actions/deleted.hpp"
#include "daemon_link/link.hpp"
#include "registry/registry.hpp"
#include "status/hub.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/trash_home.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::write_text;

using testing_support::eventually;

class WithDemoDaemon : public ::testing::Test {
protected:
  WithDemoDaemon() { testing_support::trash_home(); }

  // Starts the demo daemon on dir/NAME and waits until it has finished a first round; the root id.
  std::string start(const std::string& name) {
    const fs::path folder = m_dir / name;
    fs::create_directories(folder);
    const fs::path log = m_dir / (name + ".log");
    m_daemon = std::make_unique<testing_support::DaemonProcess>(VELTO_DEMO_DAEMON, folder, m_user, log);
    std::string root_id;
    const bool synced = eventually([&] {
      const auto id = registry::read_root_id(folder);
      if (!id) {
        return false;
      }
      root_id = *id;
      const auto answer = daemon_link::ask(root_id, protocol::request::Status{}, 5s);
      const auto* status = answer ? std::get_if<protocol::reply::Status>(&*answer) : nullptr;
      return status != nullptr && status->status.syncs >= 1 && !status->status.syncing;
    });
    EXPECT_TRUE(synced) << read_text(log);
    return root_id;
  }

  testing_support::TempDir m_dir;
  fs::path m_user = m_dir / "user";
  testing_support::ScopedEnv m_user_dir{"VELTO_USER_DIR", m_user.string()};
  std::unique_ptr<testing_support::DaemonProcess> m_daemon;
};

TEST_F(WithDemoDaemon, KeepingTheCopyOfAConflictItListsSettlesIt) {
  write_text(m_dir / "photos" / "beach.jpg", "sand");
  write_text(m_dir / "photos" / "beach (conflict from laptop 2025-03-01).jpg", "other sand");
  const std::string root_id = start("photos");
  const fs::path root = fs::canonical(m_dir / "photos");

  status::Hub hub({.first_retry = 60s, .longest_retry = 60s});
  hub.read_registry();
  const auto listing = hub.list_conflicts(root_id);
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->size(), 1u);

  const auto outcome =
      actions::resolve(hub, root_id, listing->front().seq, actions::ConflictAction::KeepCopy);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome,
            "The copy is now " + (root / "beach.jpg").string() + ", and the original is in the Trash");
  EXPECT_EQ(read_text(root / "beach.jpg"), "other sand");
  EXPECT_FALSE(fs::exists(root / "beach (conflict from laptop 2025-03-01).jpg"));
  EXPECT_EQ(read_text(testing_support::trash_folder() / "files" / "beach.jpg"), "sand");
  EXPECT_TRUE(eventually([&] {
    const auto now = hub.list_conflicts(root_id);
    return now && now->empty();
  }));
}

TEST_F(WithDemoDaemon, AFileItListsAsDeletedComesBack) {
  write_text(m_dir / "docs" / "report.txt", "report v1");
  const std::string root_id = start("docs");
  fs::remove(m_dir / "docs" / "report.txt");

  util::Result<actions::DeletedList> list = actions::DeletedList{};
  EXPECT_TRUE(eventually([&] {
    list = actions::list_deleted(root_id, 7);
    return list && !list->items.empty();
  }));
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(list->items[0].item.path, "report.txt");
  EXPECT_EQ(list->items[0].size, "9 bytes");

  const auto message = actions::undelete(root_id, {list->items[0].item.id});
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(*message, "report.txt is back. Each device gets it with its next sync.");
  EXPECT_EQ(read_text(m_dir / "docs" / "report.txt"), "report v1");
}

} // namespace
