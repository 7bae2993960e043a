#include "actions/deleted.hpp"

#include "daemon_link/link.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/codec.hpp"
#include "protocol/progress_words.hpp"
#include "status/time_words.hpp"
#include "util/text.hpp"

#include <utility>

namespace actions {
util::Json deleted_list_json(const DeletedList& list) {
  util::Json items = util::Json::array();
  for (const auto& row : list.items) {
    util::Json item = protocol::write_deleted_item(row.item);
    // The page shows these and restores by id: their controls are made visible.
    item["path"] = util::visible_controls(row.item.path);
    item["device_name"] = util::visible_controls(row.item.device_name);
    item["when"] = row.when;
    item["size"] = row.size;
    items.push_back(std::move(item));
  }
  util::Json json = util::Json::object();
  json["at"] = list.at;
  json["at_when"] = list.at_when;
  json["head"] = list.head;
  json["items"] = std::move(items);
  return json;
}

util::Result<DeletedList> list_deleted(std::string_view root_id, std::uint32_t days,
                                       std::chrono::milliseconds timeout) {
  auto reply =
      daemon_link::ask_for<protocol::reply::Deleted>(root_id, protocol::request::Deleted{days}, timeout);
  if (!reply) {
    return util::fail(reply.error().text);
  }
  DeletedList list;
  list.at = status::unix_now();
  // One clock and one "today" for the whole list.
  const status::TimeWords words(list.at);
  list.at_when = words(list.at);
  list.head = reply->head;
  list.items.reserve(reply->items.size());
  for (auto& item : reply->items) {
    DeletedRow row;
    row.when = words(item.time);
    row.size = protocol::entry_size_text(item);
    row.item = std::move(item);
    list.items.push_back(std::move(row));
  }
  return list;
}

util::Result<std::string> undelete(std::string_view root_id, const std::vector<std::string>& ids,
                                   std::chrono::milliseconds timeout) {
  const auto reply =
      daemon_link::ask_for<protocol::reply::Undeleted>(root_id, protocol::request::Undelete{ids}, timeout);
  if (!reply) {
    return util::fail(reply.error().text);
  }
  return restore_message(*reply);
}

std::string restore_message(const protocol::reply::Undeleted& restored) {
  const std::size_t count = restored.items.size();
  std::string message;
  const auto add = [&message](const std::string& line) {
    message += message.empty() ? "" : " ";
    message += line;
  };
  if (count > 3) {
    // TRANSLATORS: said only for more than three items, so English has one form.
    add(i18n::fill(i18n::trn("Brought back {n} items.", "Brought back {n} items.", count),
                   {{"n", std::to_string(count)}}));
  }
  for (const auto& item : restored.items) {
    if (item.renamed) {
      // TRANSLATORS: {was} is the deleted item's path, {path} the new name it was brought back under.
      add(i18n::fill(i18n::tr("{was} is back as {path}, as its name is taken now."),
                     {{"was", item.was}, {"path", item.path}}));
    } else if (count <= 3) {
      add(i18n::fill(i18n::tr("{path} is back."), {{"path", item.path}}));
    }
  }
  if (!restored.already.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < restored.already.size(); ++i) {
      joined += i == 0 ? "" : ", ";
      joined += restored.already[i];
    }
    // TRANSLATORS: {paths} lists the items, separated by commas.
    add(i18n::fill(i18n::tr("Not deleted any more: {paths}."), {{"paths", joined}}));
  }
  if (count > 0) {
    // TRANSLATORS: "it"/"them" are the items just brought back.
    add(i18n::trn("Each device gets it with its next sync.", "Each device gets them with its next sync.",
                  count));
  }
  return message;
}

} // namespace actions
