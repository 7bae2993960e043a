#include "protocol/codec.hpp"
#include "protocol/names.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace protocol;

// The ten members a Status reply cannot do without.
const std::string k_required =
    R"("pid":12,"state":"idle","last_sync":5,"last_synced":6,"head":7,"syncs":8,"watched":9,)"
    R"("unwatched":1,"watch_limit_reached":false,"skips":[])";

const std::string k_progress = R"({"started":1,"round":2,"phase":"scanning","phase_since":3,"entries":4,)"
                               R"("entries_known":5,"files_read":6,"bytes_read":7,"done":8,"total":9,)"
                               R"("downloaded":10,"to_download":11,"uploaded":12,"to_upload":13,"moved":14})";

const std::string k_deleted_item = R"({"id":"d1","seq":3,"time":4,"device_name":"mac","path":"a/b",)"
                                   R"("kind":"dir","bytes":10,"files":2,"folder_gone":true})";

std::string status_with(const std::string& extra) {
  return "{" + k_required + extra + R"(,"reply":"status"})";
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

const DaemonStatus& status_of(const Reply& reply) {
  return std::get<reply::Status>(reply).status;
}

TEST(ReadReply, Decodes) {
  struct Case {
    std::string name;
    std::string line;
    std::function<void(const Reply&)> check;
  };
  const Case cases[] = {
      {"tag last, defaults applied", status_with(""),
       [](const Reply& reply) {
         const auto& status = status_of(reply);
         EXPECT_EQ(status.pid, 12U);
         EXPECT_EQ(status.state, "idle");
         EXPECT_EQ(status.unwatched, 1U);
         EXPECT_TRUE(status.recent.empty());
         EXPECT_TRUE(status.root_id.empty() && status.server.empty() && status.version.empty());
         EXPECT_FALSE(status.progress || status.waiting || status.update || status.detail);
         EXPECT_EQ(status.not_applied_count, 0U);
       }},
      {"progress null is none", status_with(R"(,"progress":null)"),
       [](const Reply& reply) { EXPECT_FALSE(status_of(reply).progress); }},
      {"negative moved, unknown phase",
       status_with(R"(,"progress":)" + replace(replace(k_progress, "14", "-14"), "scanning", "dreaming")),
       [](const Reply& reply) {
         EXPECT_EQ(status_of(reply).progress->moved, -14);
         EXPECT_EQ(status_of(reply).progress->phase, Phase::Other);
         EXPECT_EQ(status_of(reply).progress->to_upload, 13U);
       }},
      {"unknown keys at every level",
       R"({"reply":"status","new":{"a":[1,{"b":null}]},)" + k_required + R"(,"progress":)" +
           replace(k_progress, "{", R"({"extra":[true],)") +
           R"(,"recent":[{"time":1,"direction":"down","change":"moved","path":"a","to":"b","x":{}}],)"
           R"("waiting":{"until":9,"why":"w","later":"l"},"update":{"policy":"off","what":1}})",
       [](const Reply& reply) {
         const auto& status = status_of(reply);
         ASSERT_EQ(status.recent.size(), 1U);
         EXPECT_EQ(status.recent[0].to, "b");
         EXPECT_EQ(status.recent[0].change, Change::Moved);
         EXPECT_EQ(status.waiting->why, "w");
         EXPECT_EQ(status.update->policy, Policy::Off);
         EXPECT_EQ(status.progress->round, 2U);
       }},
      {"not_applied_count above the list's length",
       status_with(R"(,"not_applied":[{"path":"p","text":"t","since":3}],"not_applied_count":40)"),
       [](const Reply& reply) {
         EXPECT_EQ(status_of(reply).not_applied.size(), 1U);
         EXPECT_EQ(status_of(reply).not_applied_count, 40U);
       }},
      {"only the tag", R"({"reply":"done"})",
       [](const Reply& reply) { EXPECT_TRUE(std::holds_alternative<reply::Done>(reply)); }},
      {"members of other kinds are not read for Done", R"({"pid":"x","items":[{"kind":"?"}],"reply":"done"})",
       [](const Reply& reply) { EXPECT_TRUE(std::holds_alternative<reply::Done>(reply)); }},
      {"items as DeletedItem", R"({"items":[)" + k_deleted_item + R"(],"head":3,"reply":"deleted"})",
       [](const Reply& reply) {
         const auto& deleted = std::get<reply::Deleted>(reply);
         ASSERT_EQ(deleted.items.size(), 1U);
         EXPECT_EQ(deleted.items[0].kind, EntryKind::Dir);
         EXPECT_TRUE(deleted.items[0].folder_gone);
       }},
      {"items as UndeletedItem, its `kind` unknown",
       R"({"items":[{"id":"d1","path":"p","was":"w","renamed":true,"objects":2,"kind":"?"}],)"
       R"("seqs":[1,18446744073709551615],"already":["x"],"reply":"undeleted"})",
       [](const Reply& reply) {
         const auto& undeleted = std::get<reply::Undeleted>(reply);
         EXPECT_EQ(undeleted.items.at(0).objects, 2U);
         EXPECT_EQ(undeleted.seqs.at(1), 18446744073709551615ULL);
       }},
      {"tag key and value escaped, a nested tag ignored",
       R"({"x":{"reply":"error"},"y":"\"reply\":\"error\"","\u0072eply":"d\u006fne"})",
       [](const Reply& reply) { EXPECT_TRUE(std::holds_alternative<reply::Done>(reply)); }},
      {"escaped backslashes and quotes before the tag",
       R"({"y":"c:\\","z":"\\\"reply\":\"error\\\"","reply":"done"})",
       [](const Reply& reply) { EXPECT_TRUE(std::holds_alternative<reply::Done>(reply)); }},
      {"white space around tokens", "{ \"text\" : \"no\" ,\n \"reply\" : \"error\" }",
       [](const Reply& reply) { EXPECT_EQ(std::get<reply::Error>(reply).text, "no"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_reply(c.line);
    ASSERT_TRUE(read.has_value()) << read.error();
    c.check(*read);
  }
}

TEST(ReadReply, FailsNamingTheMember) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {replace(status_with(""), R"(,"skips":[])", ""), "missing field `skips`"},
      {status_with(R"(,"recent":null)"), "invalid type for field `recent`: expected a list, found null"},
      {status_with(R"(,"syncing":null)"), "invalid type for field `syncing`: expected a boolean, found null"},
      {status_with(R"(,"progress":)" + replace(k_progress, "\"entries\":4", "\"entries\":-4")),
       "invalid value for field `entries`: expected an unsigned 64-bit integer, found -4"},
      {replace(status_with(""), "\"pid\":12", "\"pid\":1.5"),
       "invalid value for field `pid`: expected an unsigned 32-bit integer, found 1.5"},
      {replace(status_with(""), "\"pid\":12", "\"pid\":4294967296"),
       "invalid value for field `pid`: expected an unsigned 32-bit integer, found 4294967296"},
      {replace(status_with(""), "\"head\":7", "\"head\":18446744073709551616"),
       "invalid value for field `head`: expected an unsigned 64-bit integer, found 18446744073709551616"},
      {replace(status_with(""), "\"last_sync\":5", "\"last_sync\":9223372036854775808"),
       "invalid value for field `last_sync`: expected a signed 64-bit integer, found 9223372036854775808"},
      {replace(status_with(""), "\"state\":\"idle\"", "\"state\":3"),
       "invalid type for field `state`: expected a string, found 3"},
      {status_with(R"(,"skips":["a"])"), "duplicate field `skips`"},
      {replace(status_with(""), "\"pid\":12", "\"pid\":12,\"pid\":12"), "duplicate field `pid`"},
      {status_with(R"(,"progress":)" + replace(k_progress, "\"round\":2", "\"round\":2,\"round\":2")),
       "duplicate field `round`"},
      {status_with(R"(,"later":{"a":1,"b":[{"c":1,"c":2}]})"), "duplicate field `c`"},
      {status_with(R"(,"later":1,"later":2)"), "duplicate field `later`"},
      {R"({"reply":"done","reply":"done"})", "duplicate field `reply`"},
      {R"({"reply":"done","x":{"y":1,"y":1}})", "duplicate field `y`"},
      {replace(status_with(""), "\"skips\":[]", "\"skips\":[\"a\",1]"),
       "invalid type for an item of field `skips`: expected a string, found 1"},
      {status_with(R"(,"recent":[{"time":1,"direction":"sideways","change":"added","path":"a"}])"),
       "unknown variant `sideways` for field `direction`, expected one of `up`, `down`"},
      {status_with(R"(,"recent":[{"time":1,"direction":"up","change":"added"}])"), "missing field `path`"},
      {status_with(R"(,"waiting":{"until":1})"), "missing field `why`"},
      {status_with(R"(,"update":{"policy":"sometimes"})"),
       "unknown variant `sometimes` for field `policy`, expected one of `auto`, `notify`, `off`"},
      {R"({"reply":"deleted","head":1,"items":[)" + replace(k_deleted_item, "\"dir\"", "\"folder\"") + "]}",
       "unknown variant `folder` for field `kind`, expected one of `file`, `dir`, `symlink`"},
      {R"({"reply":"deleted","head":1,"items":[)" + replace(k_deleted_item, ",\"folder_gone\":true", "") +
           "]}",
       "missing field `folder_gone`"},
      {R"({"reply":"deleted","head":1,"items":{}})",
       "invalid type for field `items`: expected a list, found an object"},
      {R"({"reply":"conflicts","open":[[]]})",
       "invalid type for an item of field `open`: expected an object, found a list"},
      {R"({"reply":"sign_in_link"})", "missing field `url`"},
      {R"({"reply":"rest"})", "unknown variant `rest` for field `reply`, expected one of `status`, `done`, "
                              "`conflicts`, `deleted`, `undeleted`, `sign_in_link`, `error`"},
      {R"({"reply":null})", "invalid type for field `reply`: expected a string, found null"},
      {R"({"text":"x"})", "missing field `reply`"},
      {R"(["reply","done"])", "invalid type: expected a JSON object, found a list"},
      {R"("done")", "invalid type: expected a JSON object, found a string"},
  };
  for (const auto& c : cases) {
    const auto read = read_reply(c.line);
    ASSERT_FALSE(read.has_value()) << c.line;
    EXPECT_EQ(read.error(), c.error) << c.line;
  }
}

TEST(ReadReply, SyntaxErrorsKeepTheReadersLineAndColumnAndComeFirst) {
  const std::string lines[] = {
      "{\"reply\":\"done\",\n\"x\": tru}",
      // A repeated key before the fault and a tag that is not known do not hide it.
      "{\"reply\":\"nope\",\"a\":1,\"a\":1,\n\"x\": tru}",
      "{\"reply\":\"done\",\"a\":1,\"a\":1,\n\"x\": tru}",
  };
  for (const auto& line : lines) {
    const auto read = read_reply(line);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().rfind("parse error at line 2, column ", 0), 0U) << read.error();
    EXPECT_NE(read.error().find("syntax error"), std::string::npos) << read.error();
  }
  // An empty reply: the parser's own words for it differ between its versions; where is ours.
  EXPECT_EQ(read_reply("").error().rfind("parse error at line 1, column 1: ", 0), 0U);
  EXPECT_EQ(read_reply(R"({"reply":"done"} {})").error().rfind("parse error at line 1, column 18: ", 0), 0U);
  // The reader quotes the broken byte; the description stays valid UTF-8 for the people who read it.
  const auto broken = read_reply("{\"reply\":\"done\",\"x\":\"\xff\"}");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("ill-formed UTF-8 byte"), std::string::npos) << broken.error();
  EXPECT_TRUE(util::is_valid_utf8(broken.error()));
}

TEST(UnreadableReply, PrefixesTheDescription) {
  EXPECT_EQ(unreadable_reply_text("missing field `skips`"),
            "the daemon said something this tray cannot read: missing field `skips`");
}

TEST(WriteRequest, ExactBytes) {
  const std::pair<Request, std::string> cases[] = {
      {request::Status{}, R"({"op":"status"})"},
      {request::Subscribe{}, R"({"op":"subscribe"})"},
      {request::SyncNow{}, R"({"op":"sync_now"})"},
      {request::Pause{}, R"({"op":"pause"})"},
      {request::Resume{}, R"({"op":"resume"})"},
      {request::Conflicts{}, R"({"op":"conflicts"})"},
      {request::UpdateNow{}, R"({"op":"update_now"})"},
      {request::Deleted{30}, R"({"op":"deleted","days":30})"},
      {request::Deleted{}, R"({"op":"deleted","days":null})"},
      {request::Undelete{}, R"({"op":"undelete","ids":[]})"},
      {request::Undelete{{"a", "b"}}, R"({"op":"undelete","ids":["a","b"]})"},
      {request::SignInLink{}, R"({"op":"sign_in_link"})"},
  };
  for (const auto& [request, bytes] : cases) {
    EXPECT_EQ(write_request(request), bytes);
    const auto back = read_request(bytes);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, request) << bytes;
  }
}

TEST(WriteRequest, EscapesTextsAsTheJsonLibraryDoes) {
  const std::vector<std::string> ids = {"q\"b\\s/", "\n\r\t\b\f\x01\x1f\x7f", "h\xc3\xa9 \xf0\x9f\x98\x80",
                                        "bad \xff utf-8"};
  const auto written = write_request(request::Undelete{ids});
  util::Json expected = {{"op", "undelete"}, {"ids", ids}};
  EXPECT_EQ(written, expected.dump(-1, ' ', false, util::Json::error_handler_t::replace));
  const auto back = read_request(written);
  ASSERT_TRUE(back.has_value()) << back.error();
  const auto& read_ids = std::get<request::Undelete>(*back).ids;
  EXPECT_EQ(read_ids[2], ids[2]);
  EXPECT_EQ(read_ids[3], "bad \xef\xbf\xbd utf-8");
}

TEST(ReadRequest, IsStrict) {
  EXPECT_EQ(read_request(R"({"op":"undelete"})").error(), "missing field `ids`");
  EXPECT_EQ(read_request(R"({"op":"deleted","days":-1})").error(),
            "invalid value for field `days`: expected an unsigned 32-bit integer, found -1");
  EXPECT_EQ(read_request(R"({"op":"deleted","days":7,"days":7})").error(), "duplicate field `days`");
  EXPECT_EQ(read_request(R"({"op":"fly"})").error().rfind("unknown variant `fly` for field `op`", 0), 0U);
  EXPECT_TRUE(std::holds_alternative<request::Deleted>(*read_request(R"({"op":"deleted"})")));
}

DaemonStatus rich_status() {
  DaemonStatus status;
  status.pid = 4242;
  status.state = "syncing";
  status.detail = "uploading \"x\"";
  status.last_sync = -5;
  status.last_synced = 1700000000;
  status.head = 18446744073709551615ULL;
  status.syncs = 3;
  status.watched = 10;
  status.unwatched = 2;
  status.watch_limit_reached = true;
  status.feed_down = "server away";
  status.skips = {"a", "b\nc"};
  status.waiting = Waiting{1700000100, "quiet"};
  status.not_applied = {NotApplied{"p", "refused", 7}};
  status.not_applied_count = 9;
  status.paused_since = 1700000050;
  status.syncing = true;
  Progress progress{1, 2, Phase::Committing, 3, 4, 5, 6, 7, "big.iso", 8, 9, 10, 11, 12, 13, 14, -15};
  status.progress = progress;
  status.recent = {Activity{1, Direction::Down, Change::Moved, "old", "new"},
                   Activity{2, Direction::Up, Change::Conflict, "c", std::nullopt}};
  status.root = "/home/ann/Velto";
  status.root_id = "r1";
  status.server = "https://s";
  status.version = "1.2.3";
  UpdateStatus update;
  update.policy = Policy::Notify;
  update.checked = 11;
  update.latest = "2.0";
  update.answered = "a";
  update.unanswered = "u";
  update.available = "2.0";
  update.waits = "w";
  update.installed = "1.9";
  update.installed_at = 12;
  update.error = "e";
  update.error_since = 13;
  update.rejected = {"1.8"};
  status.update = update;
  return status;
}

std::vector<Reply> rich_replies() {
  DaemonStatus other_phase = rich_status();
  other_phase.progress->phase = Phase::Other;
  return {
      reply::Status{rich_status()},
      reply::Status{other_phase},
      reply::Status{DaemonStatus{}},
      reply::Done{},
      reply::Conflicts{{OpenConflict{1, 2, "mac", "c", std::nullopt, "c (conflict)", std::nullopt},
                        OpenConflict{3, 4, "pc", "c2", "o2", "c2d", "o2d"}}},
      reply::Deleted{77, {DeletedItem{"i", 1, 2, "mac", "p", EntryKind::Symlink, 3, 4, true}}},
      reply::Undeleted{{1, 2}, {UndeletedItem{"i", "p", "w", true, 5}}, {"gone"}},
      reply::SignInLink{"https://x/?a=1&b=2"},
      reply::Error{"no: \"why\""},
  };
}

TEST(WriteReply, RoundTripsEveryVariant) {
  for (const auto& reply : rich_replies()) {
    const auto line = write_reply(reply);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.rfind("{\"reply\":\"" + std::string(tag_name(reply)) + "\"", 0), 0U) << line;
    const auto back = read_reply(line);
    ASSERT_TRUE(back.has_value()) << back.error() << "\n" << line;
    EXPECT_EQ(*back, reply) << line;
  }
  EXPECT_EQ(write_reply(reply::Done{}), R"({"reply":"done"})");
  EXPECT_EQ(write_reply(reply::Deleted{5, {}}), R"({"reply":"deleted","head":5,"items":[]})");
}

TEST(ReadUpdateStatus, EveryMemberDefaulted) {
  const auto empty = read_update_status("{}");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, UpdateStatus{});
  EXPECT_EQ(empty->policy, Policy::Auto);

  const auto some = read_update_status(
      R"({"checked":5,"latest":null,"available":"2.0","rejected":["1.1"],"policy":"notify","future":{"x":1}})");
  ASSERT_TRUE(some.has_value()) << some.error();
  EXPECT_EQ(some->checked, 5);
  EXPECT_FALSE(some->latest);
  EXPECT_EQ(some->available, "2.0");
  EXPECT_EQ(some->rejected, std::vector<std::string>{"1.1"});
  EXPECT_EQ(some->policy, Policy::Notify);

  const std::pair<std::string, std::string> failures[] = {
      {R"({"checked":null})",
       "invalid type for field `checked`: expected a signed 64-bit integer, found null"},
      {R"({"rejected":null})", "invalid type for field `rejected`: expected a list, found null"},
      {R"({"policy":null})", "invalid type for field `policy`: expected a string, found null"},
      {R"({"policy":"never"})",
       "unknown variant `never` for field `policy`, expected one of `auto`, `notify`, `off`"},
      {R"({"error":"a","error":"b"})", "duplicate field `error`"},
      {"[]", "invalid type: expected a JSON object, found a list"},
  };
  for (const auto& [json, error] : failures) {
    const auto read = read_update_status(json);
    ASSERT_FALSE(read.has_value()) << json;
    EXPECT_EQ(read.error(), error);
  }
  EXPECT_EQ(read_update_status("{\"policy\":").error().rfind("parse error at line 1, column 11", 0), 0U);
}

TEST(DebugForm, NamesTheVariantAndItsMembers) {
  EXPECT_EQ(debug_form(reply::Done{}), "Done");
  EXPECT_EQ(debug_form(reply::SignInLink{"https://x"}), R"(SignInLink { url: "https://x" })");
  EXPECT_EQ(debug_form(reply::Error{"a \"b\""}), R"(Error { text: "a \"b\"" })");
  EXPECT_EQ(debug_form(reply::Undeleted{{1, 2, 3, 4}, {UndeletedItem{"i", "p", "w", false, 1}}, {}}),
            R"(Undeleted { seqs: [4 items], items: [UndeletedItem { id: "i", path: "p", was: "w", )"
            R"(renamed: false, objects: 1 }], already: [] })");
  const auto status = debug_form(reply::Status{rich_status()});
  EXPECT_EQ(
      status.rfind(R"(Status { pid: 4242, state: "syncing", detail: "uploading \"x\"", last_sync: -5,)", 0),
      0U)
      << status;
  EXPECT_NE(status.find("progress: Progress { started: 1, round: 2, phase: committing,"), std::string::npos);
  EXPECT_NE(status.find("paused_since: 1700000050,"), std::string::npos);
  EXPECT_NE(debug_form(reply::Status{DaemonStatus{}}).find("detail: none,"), std::string::npos);
}

TEST(WriteRecords, WindowFormKeepsKeysOrderAndNull) {
  EXPECT_EQ(write_activity(Activity{5, Direction::Down, Change::Metadata, "a/b", std::nullopt}).dump(),
            R"({"time":5,"direction":"down","change":"metadata","path":"a/b","to":null})");
  EXPECT_EQ(write_activity(Activity{-1, Direction::Up, Change::Moved, "a", "b"}).dump(),
            R"({"time":-1,"direction":"up","change":"moved","path":"a","to":"b"})");
  EXPECT_EQ(write_deleted_item(DeletedItem{"i", 1, 2, "mac", "p", EntryKind::File, 3, 4, false}).dump(),
            R"({"id":"i","seq":1,"time":2,"device_name":"mac","path":"p","kind":"file","bytes":3,"files":4,)"
            R"("folder_gone":false})");
}

TEST(WireNames, ReadBackAsWritten) {
  EXPECT_EQ(wire_name(Change::Conflict), "conflict");
  EXPECT_EQ(wire_name(Policy::Notify), "notify");
  EXPECT_EQ(wire_name(EntryKind::Symlink), "symlink");
  EXPECT_EQ(from_wire_name<Phase>("recording"), Phase::Recording);
  EXPECT_EQ(from_wire_name<Phase>("anything"), Phase::Other);
  EXPECT_EQ(from_wire_name<Direction>("Up"), std::nullopt);
}

} // namespace
