#include "protocol/local.hpp"

#include <cstdlib>
#include <mutex>
#include <tuple>

namespace protocol {
namespace {

constexpr std::size_t k_socket_id_bytes = 16;

bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::optional<UserDirLocation> decide_user_dir(const std::string& setting, const std::string& data_home,
                                               const std::string& home) {
  namespace fs = std::filesystem;
  if (!setting.empty()) {
    return UserDirLocation{fs::path(setting), UserDirSource::Setting, fs::path(setting)};
  }
  // A relative XDG_DATA_HOME is invalid, and the base directory rules say to ignore it.
  const bool data_home_usable = !data_home.empty() && fs::path(data_home).is_absolute();
  if (!data_home_usable && home.empty()) {
    return std::nullopt;
  }
  const fs::path current =
      (data_home_usable ? fs::path(data_home) : fs::path(home) / ".local/share") / "velto";
  if (!home.empty()) {
    const fs::path earlier = fs::path(home) / "Library/Application Support/Velto";
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(current, ignored)) && fs::is_directory(earlier, ignored)) {
      return UserDirLocation{earlier, UserDirSource::Earlier, current};
    }
  }
  return UserDirLocation{current, UserDirSource::DataHome, current};
}

} // namespace

std::optional<UserDirLocation> locate_user_dir() {
  // Decided once per value of the variables: a folder made later (by the tray, a daemon or a test)
  // must not move the rest of this process to another directory than the one it started in.
  static std::mutex mutex;
  static std::optional<std::tuple<std::string, std::string, std::string>> decided_for;
  static std::optional<UserDirLocation> decided;
  auto inputs = std::make_tuple(env_text("VELTO_USER_DIR"), env_text("XDG_DATA_HOME"), env_text("HOME"));
  const std::lock_guard lock(mutex);
  if (decided_for != inputs) {
    decided = decide_user_dir(std::get<0>(inputs), std::get<1>(inputs), std::get<2>(inputs));
    decided_for = std::move(inputs);
  }
  return decided;
}

std::optional<std::filesystem::path> user_dir() {
  auto location = locate_user_dir();
  if (!location) {
    return std::nullopt;
  }
  return std::move(location->path);
}

std::string socket_file_name(std::string_view root_id) {
  std::string_view kept = root_id;
  if (root_id.size() > k_socket_id_bytes && !is_continuation_byte(root_id[k_socket_id_bytes])) {
    kept = root_id.substr(0, k_socket_id_bytes);
  }
  return std::string(kept) + ".sock";
}

std::optional<std::string> socket_name_fault(std::string_view root_id) {
  if (socket_file_name(root_id).find('/') != std::string::npos) {
    return "a root id holding \"/\" names no socket in the user directory";
  }
  return std::nullopt;
}

std::optional<ControlAddress> control_address(std::string_view root_id) {
  const auto dir = user_dir();
  if (!dir) {
    return std::nullopt;
  }
  return ControlAddress{ControlAddress::Form::Path, (*dir / socket_file_name(root_id)).string()};
}

std::string ControlAddress::debug() const {
  const char* name = form == Form::Path ? "Path" : form == Form::Abstract ? "Abstract" : "Pipe";
  return std::string(name) + "(\"" + value + "\")";
}

} // namespace protocol
