#include "actions/deleted.hpp"
#include "protocol/codec.hpp"
#include "status/time_words.hpp"
#include "support/fake_daemon.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::FakeDaemon;
using testing_support::ScopedEnv;

protocol::UndeletedItem back(const std::string& path, const std::string& was = "", bool renamed = false) {
  return {"del-" + path, path, was.empty() ? path : was, renamed, 1};
}

TEST(RestoreMessage, SaysWhatCameBackAndWhatWasNotDeleted) {
  const std::vector<protocol::UndeletedItem> five = {back("a.txt"), back("b.txt"), back("c.txt"),
                                                     back("d.txt"), back("e.txt")};
  std::vector<protocol::UndeletedItem> five_one_renamed = five;
  five_one_renamed[3] = back("d (restored).txt", "d.txt", true);
  const struct {
    std::vector<protocol::UndeletedItem> items;
    std::vector<std::string> already;
    std::string message;
  } cases[] = {
      {{back("docs/a.txt")}, {}, "docs/a.txt is back. Each device gets it with its next sync."},
      {{back("a.txt"), back("b (restored).txt", "b.txt", true)},
       {},
       "a.txt is back. b.txt is back as b (restored).txt, as its name is taken now. Each device gets them "
       "with "
       "its next sync."},
      {{back("a.txt"), back("b.txt"), back("c.txt")},
       {"d.txt"},
       "a.txt is back. b.txt is back. c.txt is back. Not deleted any more: d.txt. Each device gets them with "
       "its "
       "next sync."},
      {five, {}, "Brought back 5 items. Each device gets them with its next sync."},
      {five_one_renamed,
       {},
       "Brought back 5 items. d.txt is back as d (restored).txt, as its name is taken now. Each device gets "
       "them "
       "with its next sync."},
      {{}, {"x.txt", "y/z.txt"}, "Not deleted any more: x.txt, y/z.txt."},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(actions::restore_message({{}, c.items, c.already}), c.message);
  }
}

class DeletedTest : public ::testing::Test {
protected:
  testing_support::TempDir m_temp;
  ScopedEnv m_user_dir{"VELTO_USER_DIR", m_temp.path().string()};
};

TEST_F(DeletedTest, TheListKeepsTheDaemonsRowsAndOrderWithTimeAndSizeAdded) {
  protocol::reply::Deleted reply;
  reply.head = 812;
  reply.items = {
      {"del-9", 40, 1700000000, "laptop", "photos/beach.jpg", protocol::EntryKind::File, 2048, 1, false},
      {"del-3", 12, 1600000000, "desk", "old", protocol::EntryKind::Dir, 1536, 2, true},
      {"del-5", 17, 1650000000, "desk", "link", protocol::EntryKind::Symlink, 0, 0, false},
  };
  FakeDaemon daemon("root-1", {FakeDaemon::answer({protocol::write_reply(reply)})});
  const auto list = actions::list_deleted("root-1", 7);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"op":"deleted","days":7})"});

  const status::TimeWords words(list->at);
  EXPECT_GT(list->at, 0);
  const util::Json expected = {
      {"at", list->at},
      {"at_when", words(list->at)},
      {"head", 812},
      {"items",
       {
           {{"id", "del-9"},
            {"seq", 40},
            {"time", 1700000000},
            {"device_name", "laptop"},
            {"path", "photos/beach.jpg"},
            {"kind", "file"},
            {"bytes", 2048},
            {"files", 1},
            {"folder_gone", false},
            {"when", words(1700000000)},
            {"size", "2.0 KiB"}},
           {{"id", "del-3"},
            {"seq", 12},
            {"time", 1600000000},
            {"device_name", "desk"},
            {"path", "old"},
            {"kind", "dir"},
            {"bytes", 1536},
            {"files", 2},
            {"folder_gone", true},
            {"when", words(1600000000)},
            {"size", "2 files, 1.5 KiB"}},
           {{"id", "del-5"},
            {"seq", 17},
            {"time", 1650000000},
            {"device_name", "desk"},
            {"path", "link"},
            {"kind", "symlink"},
            {"bytes", 0},
            {"files", 0},
            {"folder_gone", false},
            {"when", words(1650000000)},
            {"size", "a symlink"}},
       }},
  };
  // Compared as text, so the members' order counts too.
  EXPECT_EQ(actions::deleted_list_json(*list).dump(), expected.dump());
}

TEST_F(DeletedTest, UndeleteSendsTheIdsAsGivenAndGivesTheMessage) {
  protocol::reply::Undeleted reply;
  reply.seqs = {41};
  reply.items = {back("notes.txt")};
  FakeDaemon daemon("root-1", {FakeDaemon::answer({protocol::write_reply(reply)})});
  const auto message = actions::undelete("root-1", {"del-2", "del-1"});
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(*message, "notes.txt is back. Each device gets it with its next sync.");

  const auto none = actions::undelete("root-1", {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"op":"undelete","ids":["del-2","del-1"]})",
                                                         R"({"op":"undelete","ids":[]})"}));
}

TEST_F(DeletedTest, RefusalsAndOtherRepliesFailBothWithTheirTexts) {
  const struct {
    std::string reply;
    std::string error;
  } cases[] = {
      {R"({"reply":"error","text":"the server's history is unreadable"})",
       "the server's history is unreadable"},
      {R"({"reply":"done"})", "the daemon answered Done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    FakeDaemon daemon("root-1", {FakeDaemon::answer({c.reply})});
    EXPECT_EQ(actions::list_deleted("root-1", 30).error(), c.error);
    EXPECT_EQ(actions::undelete("root-1", {"del-1"}).error(), c.error);
  }
}

TEST_F(DeletedTest, ADaemonThatIsNotRunningFailsBothAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  const auto list = actions::list_deleted("root-1", 30);
  const auto restore = actions::undelete("root-1", {"del-1"});
  ASSERT_FALSE(list);
  ASSERT_FALSE(restore);
  EXPECT_EQ(list.error(), "no daemon answers");
  EXPECT_EQ(restore.error(), "no daemon answers");
  // Nowhere near the 600 s a daemon that is there may take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

} // namespace
