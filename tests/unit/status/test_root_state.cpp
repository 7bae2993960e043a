#include "daemon_link/link.hpp"
#include "status/root_state.hpp"

#include <gtest/gtest.h>

namespace {

using status::RootState;

TEST(RootStates, LinkErrorsMapOntoTheFailureStates) {
  using Kind = daemon_link::LinkError::Kind;
  EXPECT_EQ(status::failed_state({Kind::NoDaemon, "no daemon answers"}, 5),
            RootState(status::NoDaemon{5, "no daemon answers"}));
  EXPECT_EQ(status::failed_state({Kind::Untrusted, "cannot tell who answers"}, 6),
            RootState(status::Untrusted{6, "cannot tell who answers"}));
  EXPECT_EQ(status::failed_state({Kind::Unreachable, "the daemon closed without an answer"}, 7),
            RootState(status::Unreachable{7, "the daemon closed without an answer"}));
  EXPECT_EQ(status::failed_state({Kind::OutOfFiles, "the tray has no open files to spare"}, 8),
            RootState(status::OutOfFiles{8, "the tray has no open files to spare"}));
}

} // namespace
