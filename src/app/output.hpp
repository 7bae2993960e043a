#pragma once
// Where the probe's report goes, one line at a time.

#include <string>
#include <string_view>
#include <vector>

namespace app {

class Output {
public:
  virtual ~Output() = default;
  // Writes the text and one newline.
  virtual void line(std::string_view text) = 0;
};

// Standard output, written directly. A failed write (a closed pipe, a full disk) ends the
// process at once with status 0: a reader that stopped reading needs nothing more.
class StandardOutput final : public Output {
public:
  void line(std::string_view text) override;
};

// Keeps the lines, for tests.
class CapturedOutput final : public Output {
public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::string joined() const;
  std::vector<std::string> lines;
};

} // namespace app
