// update-settings.json on disk, as the window's settings tab meets it: reading the policy, showing
// the update view (as JSON, the way the window gets it), then setting a policy. Setting keeps every
// other member and leaves a file it cannot use alone.

#include "check.hpp"
#include "update/policy.hpp"
#include "update/update_view.hpp"
#include "util/json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path& user_dir() {
  static fs::path dir;
  return dir;
}

void remove_user_dir() {
  std::error_code ignored;
  fs::remove_all(user_dir(), ignored);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fuzz::check(static_cast<bool>(out), "cannot write the settings file", path.string());
}

// Every member but "policy", compared whatever the order (the writer sorts them at every level).
nlohmann::json others(const std::string& text) {
  const auto document = util::parse_json(text);
  if (!document || !document->is_object()) {
    fuzz::broken("the file is no longer an object", text);
  }
  auto object = nlohmann::json::parse(document->dump());
  object.erase("policy");
  return object;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = (error ? fs::path("/tmp") : base) / "velto-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    fuzz::broken("cannot make a temporary user directory", pattern);
  }
  user_dir() = pattern;
  ::setenv("VELTO_USER_DIR", pattern.c_str(), 1);
  std::atexit(remove_user_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path file = user_dir() / "update-settings.json";
  write_bytes(file, bytes);

  fuzz::check_if_failed(update::read_policy());
  // The window gets the view as JSON: every text in it, failures included, must survive dumping.
  static_cast<void>(update::update_view({}, 0).to_json().dump());

  const auto policy = static_cast<protocol::Policy>(size % 3);
  const auto set = update::set_policy(policy);
  const std::string after = read_bytes(file);
  if (!set) {
    fuzz::check_failure_text(set.error());
    fuzz::check(after == bytes, "a file that could not be used was changed");
    return 0;
  }
  const auto read_back = update::read_policy();
  fuzz::check(read_back && *read_back == policy, "the policy set does not read back", after);
  fuzz::check(others(std::string(bytes)) == others(after), "setting the policy changed other members", after);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(user_dir())) {
    ++entries;
  }
  fuzz::check(entries == 1, "setting the policy left other files beside the settings");
  return 0;
}
