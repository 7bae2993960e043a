#include "protocol/local.hpp"

#include <cstdlib>

namespace protocol {
namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

constexpr std::size_t k_socket_id_bytes = 16;

bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

} // namespace

std::optional<std::filesystem::path> user_dir() {
  if (const char* dir = non_empty_env("VELTO_USER_DIR")) {
    return std::filesystem::path(dir);
  }
  if (const char* home = non_empty_env("HOME")) {
    return std::filesystem::path(home) / "Library/Application Support/Velto";
  }
  return std::nullopt;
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
