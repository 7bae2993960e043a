#include "protocol/progress_words.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

namespace protocol {
namespace {

void append_grouped(std::string& out, std::uint64_t number) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && (count - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
}

void append_count_pair(std::string& out, std::string_view before, std::uint64_t done, std::string_view middle,
                       std::uint64_t total, std::string_view after) {
  out += before;
  append_grouped(out, done);
  out += middle;
  append_grouped(out, total);
  out += after;
}

void append_scanning(std::string& out, std::uint64_t entries, std::uint64_t known) {
  if (known >= entries && known >= 1) {
    append_count_pair(out, ", ", entries, " of about ", known, " entries");
  } else if (entries == 1) {
    out += ", 1 entry";
  } else {
    out += ", ";
    append_grouped(out, entries);
    out += " entries";
  }
}

// The plurals are fixed on purpose ("1 operations", "1 of 1 steps"): only scanning has a singular.
void append_doing(std::string& out, const Progress& progress) {
  switch (progress.phase) {
  case Phase::Loading:
    out += "loading what this device knows";
    return;
  case Phase::Journal:
    out += "taking the server's journal";
    if (progress.done != 0) {
      out += ", ";
      append_grouped(out, progress.done);
      out += " operations";
    }
    return;
  case Phase::Scanning:
    out += "looking at the tree";
    append_scanning(out, progress.entries, progress.entries_known);
    return;
  case Phase::Deciding:
    out += "working out what to do";
    return;
  case Phase::Applying:
    out += "applying the server's changes here";
    if (progress.total != 0) {
      append_count_pair(out, ", ", progress.done, " of ", progress.total, " steps");
    }
    return;
  case Phase::Uploading:
    out += "uploading";
    if (progress.total != 0) {
      append_count_pair(out, ", ", progress.done, " of ", progress.total, " chunks");
    }
    return;
  case Phase::Committing:
    out += "sending commits";
    if (progress.total != 0) {
      append_count_pair(out, ", ", progress.done, " of ", progress.total, "");
    }
    return;
  case Phase::Recording:
    out += "recording what it did";
    return;
  case Phase::Other:
    break;
  }
  out += "busy";
}

void append_span(std::string& out, std::int64_t seconds) {
  const auto n = static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds);
  if (n < 60) {
    out += std::to_string(n);
    out += " s";
  } else if (n < 3600) {
    out += std::to_string(n / 60);
    out += " min ";
    out += std::to_string(n % 60);
    out += " s";
  } else {
    out += std::to_string(n / 3600);
    out += " h ";
    out += std::to_string(n % 3600 / 60);
    out += " min";
  }
}

// now − started without overflow: a daemon may send any 64-bit start time.
std::int64_t elapsed(Time started, Time now) {
  if (started >= now) {
    return 0;
  }
  const std::uint64_t difference = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(started);
  constexpr auto k_most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(difference > k_most ? k_most : difference);
}

} // namespace

std::string doing(const Progress& progress) {
  std::string out;
  append_doing(out, progress);
  return out;
}

std::string brief(const Progress& progress, Time now) {
  std::string out;
  out.reserve(64);
  append_doing(out, progress);
  out += ", for ";
  append_span(out, elapsed(progress.started, now));
  return out;
}

std::string span(std::int64_t seconds) {
  std::string out;
  append_span(out, seconds);
  return out;
}

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes < 1024) {
    return std::to_string(bytes) + " bytes";
  }
  static constexpr std::array<std::string_view, 4> k_units = {"KiB", "MiB", "GiB", "TiB"};
  double x = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // The step looks at the value before rounding, so 1,048,575 bytes reads "1024.0 KiB".
  while (x >= 1024.0 && unit + 1 < k_units.size()) {
    x /= 1024.0;
    ++unit;
  }
  // to_chars rounds the exact binary value, an exact half to even, whatever the C locale says.
  std::array<char, 32> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), x, std::chars_format::fixed, 1).ptr;
  std::string out(digits.data(), end);
  out += ' ';
  out += k_units[unit];
  return out;
}

std::string entry_size_text(EntryKind kind, std::uint64_t bytes, std::uint64_t files) {
  switch (kind) {
  case EntryKind::File:
    return byte_size_text(bytes);
  case EntryKind::Dir:
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + byte_size_text(bytes);
  case EntryKind::Symlink:
    break;
  }
  return "a symlink";
}

std::string entry_size_text(const DeletedItem& item) {
  return entry_size_text(item.kind, item.bytes, item.files);
}

} // namespace protocol
