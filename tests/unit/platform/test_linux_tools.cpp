#include "platform/tools.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnv;

TEST(ToolTable, FileAddressEncodesEverythingButPlainCharacters) {
  EXPECT_EQ(platform::file_address("/home/ana/a b,c/\u00fc%#?.txt"),
            "file:///home/ana/a%20b%2Cc/%C3%BC%25%23%3F.txt");
  EXPECT_EQ(platform::file_address("/A-Z_a.z~0/"), "file:///A-Z_a.z~0/");
}

TEST(ToolTable, ClipboardFollowsTheSessionKind) {
  const platform::ToolPaths tools;
  {
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(platform::clipboard_call(tools), (platform::ToolCall{"/usr/bin/wl-copy", {}}));
  }
  for (const auto& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ScopedEnv wayland("WAYLAND_DISPLAY", value);
    EXPECT_EQ(platform::clipboard_call(tools),
              (platform::ToolCall{"/usr/bin/xclip", {"-selection", "clipboard", "-in"}}));
  }
}

TEST(ToolTable, RevealAsksTheFileManagerThenOpensTheFolder) {
  const auto calls = platform::reveal_calls(platform::ToolPaths{}, "/home/ana/Sync/a,b.txt");
  const std::vector<platform::ToolCall> expected{
      {"/usr/bin/dbus-send",
       {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1.ShowItems", "array:string:file:///home/ana/Sync/a%2Cb.txt", "string:"}},
      {"/usr/bin/xdg-open", {"/home/ana/Sync"}},
  };
  EXPECT_EQ(calls, expected);
}

} // namespace
