#pragma once
// Test helpers: a temporary folder removed afterwards, a scoped environment variable,
// and small file helpers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
  std::filesystem::path m_path;
};

// Sets (or with nullopt unsets) a variable and puts the old value back when it goes.
class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_old;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);
// The names of the entries in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
std::string data_file(const std::string& name);

// Runs a shell command and gives its exit status and what it wrote to standard output.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult run_command(const std::string& command);

} // namespace testing_support
