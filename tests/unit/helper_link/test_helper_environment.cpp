// How the window's helper is told to draw and allocate: software drawing with no OpenGL where no
// graphics processor is usable, and a person's own settings kept.

#include "helper_link/helper_environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Variables = std::map<std::string, std::string>;

Variables environment_for(bool gpu_usable, const Variables& tray_environment) {
  const auto set = helper_link::helper_environment(
      {.gpu_usable = gpu_usable, .variable = [&](std::string_view name) -> std::optional<std::string> {
         const auto found = tray_environment.find(std::string(name));
         return found != tray_environment.end() ? std::optional(found->second) : std::nullopt;
       }});
  Variables result;
  for (const auto& [name, value] : set) {
    EXPECT_TRUE(result.emplace(name, value).second) << name << " is set twice";
  }
  return result;
}

TEST(HelperEnvironment, DrawsInSoftwareOnlyWithoutAGpuAndKeepsThePersonsOwnSettings) {
  struct Case {
    const char* name;
    bool gpu_usable;
    Variables tray_environment;
    Variables expected;
  };
  const Case cases[] = {
      {"no GPU",
       false,
       {},
       {{"MALLOC_ARENA_MAX", "2"},
        {"MALLOC_MMAP_THRESHOLD_", "131072"},
        {"QT_QUICK_BACKEND", "software"},
        {"QT_XCB_GL_INTEGRATION", "none"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-unsandboxed-zygote --disable-gpu --disable-gpu-compositing"}}},
      {"a GPU",
       true,
       {},
       {{"MALLOC_ARENA_MAX", "2"},
        {"MALLOC_MMAP_THRESHOLD_", "131072"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-unsandboxed-zygote"}}},
      // The person's switches come after the tray's, so that theirs win; their other values stay.
      {"the person's own switches and allocator",
       false,
       {{"MALLOC_ARENA_MAX", "8"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9222 --enable-gpu"}},
       {{"MALLOC_MMAP_THRESHOLD_", "131072"},
        {"QT_QUICK_BACKEND", "software"},
        {"QT_XCB_GL_INTEGRATION", "none"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-unsandboxed-zygote --disable-gpu --disable-gpu-compositing "
                                       "--remote-debugging-port=9222 --enable-gpu"}}},
      // Choosing Qt Quick's backend chooses how the engine draws too.
      {"the person's own drawing",
       false,
       {{"QT_QUICK_BACKEND", "rhi"}},
       {{"MALLOC_ARENA_MAX", "2"},
        {"MALLOC_MMAP_THRESHOLD_", "131072"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-unsandboxed-zygote"}}},
      {"an empty variable of switches",
       true,
       {{"QTWEBENGINE_CHROMIUM_FLAGS", ""}},
       {{"MALLOC_ARENA_MAX", "2"},
        {"MALLOC_MMAP_THRESHOLD_", "131072"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-unsandboxed-zygote"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(environment_for(c.gpu_usable, c.tray_environment), c.expected) << c.name;
  }
}

} // namespace
