// Files of the user directory made by someone who means harm: each reader fails with a sentence and
// the report goes on. None of these may crash, hang or grow the process.

#include "app/probe.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "registry/registry.hpp"
#include "support/temp_dir.hpp"
#include "update/policy.hpp"
#include "update/update_view.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

std::string probe_report() {
  app::CapturedOutput out;
  app::ProbeOptions options;
  options.status_timeout = std::chrono::seconds(5);
  (void)app::run_probe(options, out);
  return out.joined();
}

struct Plant {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  std::string reason; // what the reader says after "cannot read {path}: "
};

TEST(HostileFiles, EveryOwnFileReaderFailsWithASentenceAndTheProbeGoesOn) {
  const std::string deep = "{\"x\":" + nested(100000) + "}";
  const Plant plants[] = {
      {"nested 100,000 levels deep", [&](const auto& path) { write_text(path, deep); },
       "nesting deeper than"},
      {"a FIFO nobody writes to", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to /dev/zero", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "not a regular file"},
      {"invalid UTF-8 in a string", [](const auto& path) { write_text(path, "{\"policy\":\"\xff\"}"); }, ""},
  };
  const char* files[] = {"roots.json", "tray.json", "update-settings.json", "update-state.json"};
  for (const char* file : files) {
    for (const auto& plant : plants) {
      SCOPED_TRACE(std::string(file) + ", " + plant.name);
      TempDir dir;
      ScopedEnv user_dir("VELTO_USER_DIR", dir.path().string());
      if (std::string(file) != "roots.json") {
        write_text(dir / "roots.json", R"({"roots": []})");
      }
      plant.make(dir / file);
      const std::string report = probe_report();
      EXPECT_TRUE(util::is_valid_utf8(report)) << report;
      EXPECT_NE(report.find("cannot read " + (dir / file).string() + ": " + plant.reason), std::string::npos)
          << report;
      // What the window's Settings tab will carry as JSON must be writable as JSON.
      EXPECT_NO_THROW((void)update::update_view({}).to_json().dump());
    }
  }
}

TEST(HostileFiles, NestingIsLimitedTo128LevelsInEveryDocument) {
  EXPECT_TRUE(util::parse_json(nested(128)).has_value());
  EXPECT_EQ(util::parse_json(nested(129)).error(), "nesting deeper than 128 levels");
  EXPECT_EQ(util::parse_json("{\"a\":" + nested(128) + "}").error(), "nesting deeper than 128 levels");

  // An unknown member inside one root's entry, carried along as written.
  const std::string entry = R"({"path": "/r", "root_id": "r", "server": "", "added": 1, "x": )";
  EXPECT_EQ(registry::parse_registry(R"({"roots": [)" + entry + nested(100000) + "}]}").error(),
            "nesting deeper than 128 levels");
  const auto kept = registry::parse_registry(R"({"roots": [)" + entry + nested(120) + "}]}");
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_TRUE(registry::write_registry(*kept).has_value());
}

TEST(HostileFiles, SetPolicyOnADeeplyNestedFileRefusesAndLeavesIt) {
  TempDir dir;
  ScopedEnv user_dir("VELTO_USER_DIR", dir.path().string());
  const std::string content = "{\"policy\":\"off\",\"x\":" + nested(20000) + "}";
  write_text(dir / "update-settings.json", content);
  const auto set = update::set_policy(protocol::Policy::Notify);
  ASSERT_FALSE(set.has_value());
  EXPECT_NE(set.error().find("nesting deeper than 128 levels"), std::string::npos) << set.error();
  EXPECT_EQ(*files::read_file(dir / "update-settings.json"), content);
}

// Taking a root off the list is a writer of roots.json that holds the lock: it clears the temporaries
// killed writers left.
TEST(HostileFiles, ForgetClearsTheTemporariesOfKilledWriters) {
  TempDir dir;
  write_text(dir / "roots.json.77.new", "{}");
  registry::RootEntry gone{(dir / "gone").string(), "gone-id", "", 1};
  write_text(dir / "roots.json", *registry::write_registry(registry::Registry{{gone}}));
  ASSERT_TRUE(registry::forget(dir / "roots.json", gone).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "roots.json.77.new"));
}

} // namespace
