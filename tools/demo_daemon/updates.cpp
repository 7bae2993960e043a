#include "demo_daemon/updates.hpp"
#include "demo_daemon/paths.hpp"

#include "demo_daemon/root_listing.hpp"
#include "files/read_file.hpp"
#include "files/write_atomic.hpp"
#include "protocol/codec.hpp"
#include "util/json.hpp"

#include <sys/stat.h>

namespace demo {
namespace fs = std::filesystem;
namespace {

// The policy a person chose in update-settings.json, when it names one of the three.
std::optional<std::string> chosen_policy(const fs::path& user_dir) {
  auto text = files::read_file(user_dir / "update-settings.json");
  if (!text) {
    return std::nullopt;
  }
  auto settings = util::parse_json(*text);
  if (!settings || !settings->is_object()) {
    return std::nullopt;
  }
  const auto policy = settings->find("policy");
  if (policy == settings->end() || !policy->is_string()) {
    return std::nullopt;
  }
  auto name = policy->get<std::string>();
  if (name != "auto" && name != "notify" && name != "off") {
    return std::nullopt;
  }
  return name;
}

} // namespace

util::Result<std::optional<protocol::UpdateStatus>> read_update_state(const fs::path& user_dir) {
  const fs::path path = user_dir / "update-state.json";
  if (!exists_here(path)) {
    return std::optional<protocol::UpdateStatus>();
  }
  auto text = files::read_file(path);
  if (!text) {
    return util::fail("cannot read " + path.string() + ": " + text.error());
  }
  auto status = protocol::read_update_status(*text);
  if (!status) {
    return util::fail("cannot read " + path.string() + ": " + status.error());
  }
  return std::optional<protocol::UpdateStatus>(std::move(*status));
}

util::Result<protocol::UpdateStatus> record_install(const fs::path& user_dir, const std::string& version,
                                                    protocol::Time now) {
  const fs::path path = user_dir / "update-state.json";
  util::Json state = util::Json::object();
  if (exists_here(path)) {
    auto text = files::read_file(path);
    if (!text) {
      return util::fail("cannot read " + path.string() + ": " + text.error());
    }
    // Checked by the same reader the tray uses, so that what is kept stays readable.
    if (auto valid = protocol::read_update_status(*text); !valid) {
      return util::fail("cannot read " + path.string() + ": " + valid.error() + "; nothing was installed");
    }
    auto parsed = util::parse_json(*text);
    if (!parsed) {
      return util::fail("cannot read " + path.string() + ": " + parsed.error() + "; nothing was installed");
    }
    state = std::move(*parsed);
  }
  if (const auto policy = chosen_policy(user_dir)) {
    state["policy"] = *policy;
  }
  state["checked"] = now;
  state["latest"] = version;
  state["installed"] = version;
  state["installed_at"] = now;
  for (const char* cleared : {"available", "waits", "error", "error_since"}) {
    state.erase(cleared);
  }
  auto text = util::write_pretty_json(state);
  if (!text) {
    return util::fail("cannot write " + path.string() + ": " + text.error());
  }
  if (auto written = files::write_atomic(path, *text); !written) {
    return util::fail("cannot write " + path.string() + ": " + written.error());
  }
  auto status = protocol::read_update_status(*text);
  if (!status) {
    return util::fail("cannot read " + path.string() + ": " + status.error());
  }
  return std::move(*status);
}

std::string sign_in_link(const std::string& server) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') {
    base.pop_back();
  }
  return base + "/sign-in?token=" + random_hex(32);
}

} // namespace demo
