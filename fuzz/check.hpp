#pragma once
// What every fuzz target asserts beyond "no crash": a broken promise prints what was expected and
// aborts, which libFuzzer reports as a crash and saves the input for.

#include "util/result.hpp"
#include "util/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void broken(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) {
    broken(what, detail);
  }
}

// A failure is a sentence for a person: not empty, and valid UTF-8, since it ends up in JSON and
// on a terminal whatever bytes the input held.
inline void check_failure_text(const std::string& text) {
  check(!text.empty(), "a failure without a text");
  check(util::is_valid_utf8(text), "a failure text that is not valid UTF-8", util::utf8_lossy(text));
}

// Checks the failure of a result that failed; nothing for one that succeeded.
template <typename T> void check_if_failed(const util::Result<T>& result) {
  if (!result) {
    check_failure_text(result.error());
  }
}

} // namespace fuzz
