#include "update/policy.hpp"

#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"
#include "protocol/local.hpp"
#include "protocol/names.hpp"
#include "registry/file_memo.hpp"
#include "util/json.hpp"
#include "util/os_error.hpp"
#include "util/private_folder.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <filesystem>

namespace update {
namespace {

namespace fs = std::filesystem;

struct SettingsFile {
  fs::path path;
  util::Json object = util::Json::object();
};

// The whole file as an object; a missing file is an empty one.
util::Result<SettingsFile> read_settings_file() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return util::fail(i18n::tr("no directory for the update settings"));
  }
  SettingsFile file{*dir / k_update_settings_file};
  const std::string shown = util::path_text(file.path);
  const auto bytes = files::read_file(file.path);
  if (!bytes) {
    std::error_code ignored;
    if (!fs::exists(file.path, ignored) && !ignored) {
      return file;
    }
    return util::fail(
        i18n::fill(i18n::tr("cannot read {path}: {reason}"), {{"path", shown}, {"reason", bytes.error()}}));
  }
  auto document = util::parse_json(*bytes);
  if (!document) {
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}; move it away to use the defaults"),
                                 {{"path", shown}, {"reason", document.error()}}));
  }
  if (auto is_object = util::expect_object(*document, "the update settings"); !is_object) {
    return util::fail(i18n::fill(i18n::tr("cannot read {path}: {reason}; move it away to use the defaults"),
                                 {{"path", shown}, {"reason", is_object.error()}}));
  }
  file.object = std::move(*document);
  return file;
}

// Faults worded as the protocol's decoder words them for the same member in a daemon's status.
std::string found_text(const util::Json& value) {
  if (value.is_null()) {
    return "null";
  }
  if (value.is_boolean()) {
    return "a boolean";
  }
  if (value.is_number()) {
    return value.dump();
  }
  return value.is_object() ? "an object" : "a list";
}

util::Result<protocol::Policy> decode_policy(const util::Json& value) {
  if (!value.is_string()) {
    return util::fail("invalid type for field `policy`: expected a string, found " + found_text(value));
  }
  const auto& text = value.get_ref<const std::string&>();
  if (const auto policy = protocol::from_wire_name<protocol::Policy>(text)) {
    return *policy;
  }
  std::string fault = "unknown variant `" + text + "` for field `policy`, expected one of ";
  bool first = true;
  for (const auto name : protocol::EnumNames<protocol::Policy>::names) {
    fault += (first ? "`" : ", `") + std::string(name) + "`";
    first = false;
  }
  return util::fail(fault);
}

// A copy with the members of every object in ascending byte order of their keys.
util::Json sorted(const util::Json& value) {
  if (value.is_array()) {
    util::Json list = util::Json::array();
    for (const auto& item : value) {
      list.push_back(sorted(item));
    }
    return list;
  }
  if (!value.is_object()) {
    return value;
  }
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) {
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  util::Json object = util::Json::object();
  for (const auto& key : keys) {
    object[key] = sorted(value.at(key));
  }
  return object;
}

} // namespace

namespace {

util::Result<protocol::Policy> read_policy_now() {
  const auto file = read_settings_file();
  if (!file) {
    return file.failure();
  }
  const auto found = file->object.find("policy");
  if (found == file->object.end()) {
    return protocol::Policy::Auto;
  }
  auto policy = decode_policy(*found);
  if (!policy) {
    // TRANSLATORS: {reason} says what is wrong with the update policy written in the settings file.
    return util::fail(i18n::fill(i18n::tr("the update policy: {reason}"), {{"reason", policy.error()}}));
  }
  return policy;
}

} // namespace

util::Result<protocol::Policy> read_policy() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return read_policy_now();
  }
  // Read once per change of the file: the tray's readers ask on every change of any root.
  static registry::FileMemo<util::Result<protocol::Policy>> memo;
  return memo.get(*dir / k_update_settings_file, read_policy_now);
}

util::Result<void> set_policy(protocol::Policy policy) {
  auto file = read_settings_file();
  if (!file) {
    return file.failure();
  }
  file->object["policy"] = std::string(protocol::wire_name(policy));

  const fs::path folder = file->path.parent_path();
  const std::error_code error = util::make_private_folder(folder);
  if (error) {
    return util::fail(
        i18n::fill(i18n::tr("cannot make {folder}: {reason}"),
                   {{"folder", util::path_text(folder)}, {"reason", util::os_error_text(error.value())}}));
  }
  const auto text = util::write_pretty_json(sorted(file->object));
  if (!text) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", util::path_text(file->path)}, {"reason", text.error()}}));
  }
  if (auto written = files::write_atomic(file->path, *text); !written) {
    return util::fail(i18n::fill(i18n::tr("cannot write {path}: {reason}"),
                                 {{"path", util::path_text(file->path)}, {"reason", written.error()}}));
  }
  return {};
}

} // namespace update
