#include "files/write_atomic.hpp"
#include "registry/registry.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::data_file;
using testing_support::names_in;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

TEST(RegistryLoad, FilesAndTheirOutcomes) {
  TempDir dir;
  const fs::path file = dir / "roots.json";
  const std::string shown = file.string();
  struct Case {
    const char* data; // nullptr: no file at all
    std::string expected_error;
    std::size_t roots;
  };
  const Case cases[] = {
      {nullptr, "no roots on this device yet: " + shown + " is not there", 0},
      {"registry/empty.json", "", 0},
      {"registry/missing_added.json", "cannot read " + shown + ": missing field `added`", 0},
      {"registry/repeated_root_id.json", "cannot read " + shown + ": duplicate field `root_id`", 0},
      {"registry/unknown_members.json", "", 2},
      {"registry/nul_in_path.json",
       "cannot read " + shown + ": invalid value for field `path`: expected a path without a NUL character",
       0},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.data != nullptr) {
      write_text(file, data_file(c.data));
    }
    const auto loaded = registry::load(file);
    if (c.expected_error.empty()) {
      ASSERT_TRUE(loaded.has_value()) << c.data << ": " << loaded.error();
      EXPECT_EQ(loaded->roots.size(), c.roots);
    } else {
      ASSERT_FALSE(loaded.has_value()) << (c.data ? c.data : "no file");
      EXPECT_EQ(loaded.error(), c.expected_error);
    }
  }
}

TEST(RegistryLoad, SyntaxErrorsAndUnreadableFilesSayWhy) {
  TempDir dir;
  const fs::path file = dir / "roots.json";
  write_text(file, data_file("registry/not_json.json"));
  const auto bad = registry::load(file);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("cannot read " + file.string() + ": parse error at line 2, column 1", 0), 0U)
      << bad.error();

  fs::create_directory(dir / "folder.json");
  EXPECT_EQ(registry::load(dir / "folder.json").error(),
            "cannot read " + (dir / "folder.json").string() + ": Is a directory (os error 21)");
}

TEST(RegistryEntries, PathsCompareComponentByComponent) {
  struct Case {
    const char* left;
    const char* right;
    bool same;
  };
  const Case cases[] = {
      {"/home/ann/Work/", "/home/ann/Work", true},
      {"/home//ann/Work", "/home/ann/Work", true},
      {"/home/./ann", "/home/ann", true},
      {"/home/ann", "/home/anna", false},
      {"home/ann", "/home/ann", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registry::same_path(c.left, c.right), c.same) << c.left << " vs " << c.right;
  }
  const registry::RootEntry a{"/p/", "id", "s", 5, {}};
  EXPECT_EQ(a, (registry::RootEntry{"/p", "id", "s", 5, {}}));
  EXPECT_NE(a, (registry::RootEntry{"/p", "id", "s", 6, {}}));
  EXPECT_NE(a, (registry::RootEntry{"/p", "id", "t", 5, {}}));
}

TEST(RootId, TrimsUnicodeWhiteSpaceAndReportsSystemErrors) {
  TempDir dir;
  write_text(dir / ".velto/root-id", "\xe2\x80\x83r-photos\n");
  EXPECT_EQ(*registry::read_root_id(dir.path()), "r-photos");
  EXPECT_EQ(registry::read_root_id(dir / "elsewhere").error(), "No such file or directory (os error 2)");
}

class Forget : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(photos);
    write_text(registry_file, data_file("registry/unknown_members.json"));
  }
  registry::RootEntry photos_entry() const {
    return {photos.string(), "r-photos", "https://s.example", -5, {}};
  }

  TempDir dir;
  fs::path registry_file = dir / "roots.json";
  fs::path photos = dir / "gone-photos";
};

TEST_F(Forget, TakesTheEntryOffAndKeepsEveryOtherMember) {
  // The file lists "/home/ann/Photos"; point it at a folder in the temp dir.
  auto text = read_text(registry_file);
  text.replace(text.find("/home/ann/Photos"), 16, photos.string());
  write_text(registry_file, text);

  auto entry = photos_entry();
  entry.path += "/"; // shown with a trailing slash: still the same root
  const auto outcome = registry::forget(registry_file, entry);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(*outcome, entry.path +
                          " is off this device's list of roots. Nothing in it or on the server changed, and "
                          "should the root come back, its daemon lists it again when it starts.");
  EXPECT_EQ(read_text(registry_file), "{\n"
                                      "  \"roots\": [\n"
                                      "    {\n"
                                      "      \"path\": \"/home/ann/Work/\",\n"
                                      "      \"root_id\": \"r-work\",\n"
                                      "      \"server\": \"https://w.example\",\n"
                                      "      \"added\": 1700000000\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"format\": 3,\n"
                                      "  \"written_by\": \"daemon 2.0\"\n"
                                      "}");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"gone-photos", "roots.json", "roots.lock"}));
}

TEST_F(Forget, RefusalsAndAlreadyGoneLeaveTheFileAsItWas) {
  const std::string before = read_text(registry_file);
  const std::string path = "/home/ann/Photos";

  registry::RootEntry changed{path, "r-photos", "https://moved.example", -5, {}};
  EXPECT_EQ(registry::forget(registry_file, changed).error(),
            path + " changed in the list since it was shown; nothing was taken off, so look again");

  registry::RootEntry gone{(dir / "never").string(), "r-never", "s", 1, {}};
  EXPECT_EQ(*registry::forget(registry_file, gone),
            gone.path + " was already off this device's list of roots.");

  write_text(photos / ".velto/root-id", "r-photos\n");
  registry::RootEntry back{photos.string(), "r-photos", "https://s.example", -5, {}};
  EXPECT_EQ(registry::forget(registry_file, back).error(),
            back.path + " holds this root again, so it stays on the list: nothing was taken off");

  EXPECT_EQ(read_text(registry_file), before);
}

TEST_F(Forget, ReadFailuresAreNamed) {
  const auto entry = photos_entry();
  write_text(registry_file, "{\"roots\": 3}");
  EXPECT_EQ(registry::forget(registry_file, entry).error(),
            registry_file.string() +
                " does not read as a list of roots (invalid type for field `roots`: expected an array); "
                "nothing was taken off");
  fs::remove(registry_file);
  EXPECT_EQ(registry::forget(registry_file, entry).error(),
            "cannot read " + registry_file.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(registry::forget("roots.json", entry).error(), "roots.json is in no folder");
  EXPECT_EQ(registry::forget(dir / "missing/roots.json", entry).error(),
            "cannot open " + (dir / "missing/roots.lock").string() +
                ": No such file or directory (os error 2)");
}

TEST_F(Forget, GivesUpWhenAnotherProgramHoldsTheLockForItsWholePatience) {
  // Ten seconds unless told otherwise; the wait itself is shown with a shorter patience.
  EXPECT_EQ(registry::ForgetTimings{}.lock_patience, std::chrono::seconds(10));
  const registry::ForgetTimings timings{.lock_patience = std::chrono::seconds(2)};
  const fs::path lock = dir / "roots.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::sleep(4);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = registry::forget(registry_file, photos_entry(), timings);
  const auto waited = std::chrono::steady_clock::now() - started;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  EXPECT_EQ(outcome.error(),
            "another program has held " + lock.string() + " for 2 seconds; nothing was taken off");
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::seconds(3));
}

} // namespace
