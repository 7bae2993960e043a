// The window's tabs: each name, and what reads back as a tab.

#include "protocol/tab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using protocol::Tab;

TEST(Tab, EachTabHasItsNameAndReadsBackFromIt) {
  const std::pair<Tab, const char*> cases[] = {
      {Tab::Status, "status"},       {Tab::Recent, "recent"},   {Tab::Problems, "problems"},
      {Tab::Conflicts, "conflicts"}, {Tab::Deleted, "deleted"}, {Tab::Settings, "settings"},
  };
  ASSERT_EQ(std::size(cases), protocol::k_tab_names.size());
  for (const auto& [tab, name] : cases) {
    EXPECT_EQ(protocol::tab_name(tab), name);
    EXPECT_EQ(protocol::parse_tab(name), tab) << name;
  }
}

TEST(Tab, OnlyAWholeExactNameIsATab) {
  const std::string texts[] = {"",         "Status", "STATUS",   " status",    "status ",
                               "status\n", "stat",   "statuses", "recent:1:0", std::string("status\0", 7)};
  for (const std::string& text : texts) {
    EXPECT_EQ(protocol::parse_tab(text), std::nullopt) << text;
  }
}

} // namespace
