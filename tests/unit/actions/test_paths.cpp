#include "actions/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ResolveCase {
  std::string root;
  std::string relative;
  std::optional<std::string> full;
};

TEST(ResolveChangePath, JoinsPartsAndRefusesParentSteps) {
  const ResolveCase cases[] = {
      {"/home/ana/Sync", "docs/a.txt", "/home/ana/Sync/docs/a.txt"},
      {"/home/ana/Sync", "./docs//a.txt", "/home/ana/Sync/docs/a.txt"},
      {"/home/ana/Sync", "/docs/a.txt", "/home/ana/Sync/docs/a.txt"},
      {"/home/ana/Sync", "docs/", "/home/ana/Sync/docs"},
      {"/home/ana/Sync", "", "/home/ana/Sync"},
      {"/home/ana/Sync", "/./", "/home/ana/Sync"},
      {"/home/ana/Sync/", "docs", "/home/ana/Sync/docs"},
      {"/", "etc", "/etc"},
      {"/home/ana/Sync", "..a/b..", "/home/ana/Sync/..a/b.."},
      {"/home/ana/Sync", "...", "/home/ana/Sync/..."},
      {"/home/ana/Sync", "docs/../../etc", std::nullopt},
      {"/home/ana/Sync", "docs/..", std::nullopt},
      {"/home/ana/Sync", "..", std::nullopt},
      {"/home/ana/Sync", "a/../b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root + " + " + c.relative);
    const auto full = actions::resolve_change_path(c.root, c.relative);
    if (c.full) {
      ASSERT_TRUE(full.has_value());
      EXPECT_EQ(full->native(), *c.full);
    } else {
      EXPECT_FALSE(full.has_value());
    }
  }
}

} // namespace
