// What the running tray makes of a window request's bytes and of the user who sent them.

#include "app/tray_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowRequest, ReadsTheTabOrQuitOrSaysWhyItIsRefused) {
  struct Case {
    std::string bytes;
    std::string tab; // when accepted: the tab, or "(quit)"
    std::string why; // when refused
  };
  const std::string overlong = "open " + std::string(251, 's');
  const std::vector<Case> cases = {
      {"open status\n", "status", ""},
      {"open recent\n", "recent", ""},
      {"open problems\n", "problems", ""},
      {"open conflicts\n", "conflicts", ""},
      {"open deleted\n", "deleted", ""},
      {"open settings\n", "settings", ""},
      {"open\n", "status", ""},
      {app::window_request_line(protocol::Tab::Deleted), "deleted", ""},
      {"quit\n", "(quit)", ""},
      {app::quit_request_line(), "(quit)", ""},
      {"quit status\n", "", "not a window request: \"quit status\""},
      {"quit", "", "it ended before its newline: \"quit\""},
      {"open nowhere\n", "", "no such tab: \"nowhere\""},
      {"open Status\n", "", "no such tab: \"Status\""},
      {"open status\r\n", "", "no such tab: \"status\\r\""},
      {"open \n", "", "no such tab: \"\""},
      {"open conflicts now\n", "", "not a window request: \"open conflicts now\""},
      {"open  conflicts\n", "", "not a window request: \"open  conflicts\""},
      {"opens\n", "", "not a window request: \"opens\""},
      {"close status\n", "", "not a window request: \"close status\""},
      {"\n", "", "not a window request: \"\""},
      {std::string("open sta\0tus\n", 13), "", "no such tab: \"sta\\x00tus\""},
      {"\x1b[2J\xff\xfe\n", "", "not a window request: \"\\x1b[2J\xef\xbf\xbd\xef\xbf\xbd\""},
      {"open conflicts", "", "it ended before its newline: \"open conflicts\""},
      {"", "", "it ended before its newline: \"\""},
      {overlong, "", "it is longer than 256 bytes"},
  };
  ASSERT_EQ(overlong.size(), app::k_window_request_limit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto read = app::read_tray_request(c.bytes);
    if (c.why.empty()) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->kind == app::TrayRequest::Kind::Quit ? "(quit)" : protocol::tab_name(read->tab), c.tab);
    } else {
      ASSERT_FALSE(read) << protocol::tab_name(read->tab);
      EXPECT_EQ(read.error(), c.why);
    }
  }
}

TEST(WindowRequest, OnlyTheTraysOwnUserMayAsk) {
  EXPECT_TRUE(app::check_requester(uid_t{1000}, 1000));
  EXPECT_TRUE(app::check_requester(uid_t{0}, 0));
  const auto other = app::check_requester(uid_t{65534}, 1000);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "it came from a program of user 65534, not of this tray's user 1000");
  const auto root = app::check_requester(uid_t{0}, 1000);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "it came from a program of user 0, not of this tray's user 1000");
  const auto unknown = app::check_requester(util::fail("Bad file descriptor (os error 9)"), 1000);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "cannot tell whose program sent it: Bad file descriptor (os error 9)");
}

} // namespace
