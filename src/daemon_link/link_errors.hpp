#pragma once
// A LinkError of each kind the link's own sources make, by a short name.

#include "daemon_link/link.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace daemon_link {

inline LinkError unreachable(std::string text) {
  return LinkError{LinkError::Kind::Unreachable, std::move(text)};
}

inline LinkError untrusted(std::string text) {
  return LinkError{LinkError::Kind::Untrusted, std::move(text)};
}

// The tray's own limit on open files (`limit`, none when it has none) leaves no descriptor for the
// connection: named so, as the daemon is not at fault.
inline LinkError tray_out_of_files(std::optional<std::uint64_t> limit) {
  if (!limit) {
    return LinkError{LinkError::Kind::OutOfFiles, i18n::tr("the tray has no open files to spare")};
  }
  return LinkError{LinkError::Kind::OutOfFiles,
                   // TRANSLATORS: {limit} is the number of files the system lets the tray have open at once.
                   i18n::fill(i18n::tr("the tray has no open files to spare (its limit is {limit})"),
                              {{"limit", std::to_string(*limit)}})};
}

// The whole system's table of open files is full.
inline LinkError system_out_of_files() {
  return LinkError{LinkError::Kind::OutOfFiles, i18n::tr("the system has no open files to spare")};
}

} // namespace daemon_link
