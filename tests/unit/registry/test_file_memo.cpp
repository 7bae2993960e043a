#include "files/write_atomic.hpp"
#include "registry/file_memo.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

// Readers woken many times a second decode a file once per change of it, however it changes.
TEST(FileMemo, MakesAgainOnlyWhenTheFileChanged) {
  testing_support::TempDir dir;
  const auto path = dir / "update-state.json";
  registry::FileMemo<std::string> memo;
  int made = 0;
  const auto get = [&] {
    return memo.get(path, [&] {
      ++made;
      std::error_code ignored;
      return std::filesystem::exists(path, ignored) ? testing_support::read_text(path)
                                                    : std::string("(none)");
    });
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string value;
    int made;
  };
  const Step steps[] = {
      {"absent", [] {}, "(none)", 1},
      {"still absent", [] {}, "(none)", 1},
      {"written", [&] { ASSERT_TRUE(files::write_atomic(path, "one")); }, "one", 2},
      {"unchanged", [] {}, "one", 2},
      {"unchanged again", [] {}, "one", 2},
      {"replaced", [&] { ASSERT_TRUE(files::write_atomic(path, "two")); }, "two", 3},
      {"rewritten in place", [&] { testing_support::write_text(path, "three"); }, "three", 4},
      {"removed", [&] { std::filesystem::remove(path); }, "(none)", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(get(), step.value);
    EXPECT_EQ(made, step.made);
  }
}

} // namespace
