// A root's subscription that the reserve of descriptors refuses: the hub keeps the tray's own limit
// as the root's state, not a fault of its daemon, and the root recovers once descriptors are free.

#include "daemon_link/link.hpp"
#include "files/write_atomic.hpp"
#include "protocol/codec.hpp"
#include "status/hub.hpp"
#include "support/fake_daemon.hpp"
#include "support/open_files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

using namespace std::chrono_literals;
namespace fake = testing_support;

// The state of the hub's only root once `holds` is true of it; none after 30 s without.
template <typename Predicate> std::optional<status::RootState> state_once(status::Hub& hub, Predicate holds) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    const status::HubCopy copy = hub.copy();
    if (copy.roots.size() == 1 && holds(copy.roots.front().state)) {
      return copy.roots.front().state;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    hub.wait_for_change(copy.generation, 20ms);
  }
}

TEST(HubOpenFiles, ARootBeyondTheReserveWaitsForOpenFilesAndRecovers) {
  fake::TempDir temp;
  fake::ScopedEnv user_dir("VELTO_USER_DIR", temp.path().string());
  const std::string status_line = protocol::write_reply(protocol::reply::Status{protocol::DaemonStatus{}});
  fake::FakeDaemon daemon("root-a",
                          {{fake::read_request(), fake::write_line(status_line), fake::hold_open()}});
  ASSERT_TRUE(
      files::write_atomic(temp / "roots.json", R"({"roots":[{"path":")" + (temp / "a").string() +
                                                   R"(","root_id":"root-a","server":"demo","added":1}]})"));

  // Descriptors 0 to 2 are open, so every subscription would take one of the reserve; the hub's
  // other descriptors (the registry's watch, the file it reads) still fit under the limit.
  const std::uint64_t limit = daemon_link::k_descriptor_reserve + 3;
  auto lowered = std::make_unique<fake::SoftFileLimit>(limit);
  status::Hub hub({.registry_interval = 50ms, .first_retry = 10ms, .longest_retry = 20ms});
  hub.start();
  const auto waiting = state_once(
      hub, [](const status::RootState& state) { return !std::holds_alternative<status::Connecting>(state); });
  ASSERT_TRUE(waiting.has_value());
  const auto* out_of_files = std::get_if<status::OutOfFiles>(&*waiting);
  ASSERT_NE(out_of_files, nullptr) << "the state is of kind " << waiting->index();
  EXPECT_EQ(out_of_files->message,
            "the tray has no open files to spare (its limit is " + std::to_string(limit) + ")");
  EXPECT_EQ(daemon.connections(), 0U) << "the daemon heard nothing";

  lowered.reset();
  EXPECT_TRUE(state_once(hub, [](const status::RootState& state) {
                return status::answered_status(state) != nullptr;
              }).has_value());
  hub.stop();
}

} // namespace
