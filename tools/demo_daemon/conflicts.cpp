#include "demo_daemon/conflicts.hpp"

#include <algorithm>

namespace demo {
namespace {

constexpr std::string_view k_marker = " (conflict from ";
constexpr std::size_t k_date_size = 10; // YYYY-MM-DD

// Where the extension starts: the last dot that is not at the very start of the name.
std::size_t extension_start(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_date(std::string_view text) {
  if (text.size() != k_date_size || text[4] != '-' || text[7] != '-') {
    return false;
  }
  if (!digits(text.substr(0, 4)) || !digits(text.substr(5, 2)) || !digits(text.substr(8, 2))) {
    return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

std::string conflict_copy_name(std::string_view original, std::string_view device_name,
                               std::string_view date) {
  const auto split = extension_start(original);
  std::string name(original.substr(0, split));
  name += k_marker;
  name += device_name;
  name += ' ';
  name += date;
  name += ')';
  name += original.substr(split);
  return name;
}

std::optional<ConflictName> parse_conflict_name(std::string_view file_name) {
  const auto marker = file_name.rfind(k_marker);
  if (marker == std::string_view::npos || marker == 0) {
    return std::nullopt;
  }
  const auto close = file_name.rfind(')');
  if (close == std::string_view::npos || close < marker + k_marker.size() + k_date_size + 2) {
    return std::nullopt;
  }
  const std::string_view extension = file_name.substr(close + 1);
  // What follows the marker is the extension conflict_copy_name moved there: nothing, or one dot
  // and a name without further dots.
  if (!extension.empty() && (extension.front() != '.' || extension.find('.', 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  const std::string_view date = file_name.substr(close - k_date_size, k_date_size);
  if (!is_date(date) || file_name[close - k_date_size - 1] != ' ') {
    return std::nullopt;
  }
  const auto device_start = marker + k_marker.size();
  const std::string_view device = file_name.substr(device_start, close - k_date_size - 1 - device_start);
  if (device.empty()) {
    return std::nullopt;
  }
  std::string original(file_name.substr(0, marker));
  original += extension;
  // The original's name must split where the copy's did, or the copy was not made from it.
  if (extension_start(original) != marker) {
    return std::nullopt;
  }
  return ConflictName{std::move(original), std::string(device), std::string(date)};
}

std::vector<protocol::OpenConflict>
list_conflicts(const std::filesystem::path& root, const Tree& tree,
               const std::function<std::uint64_t(const std::string&)>& seq_for) {
  std::vector<protocol::OpenConflict> open;
  for (const auto& [path, entry] : tree.entries) {
    if (entry.kind != protocol::EntryKind::File) {
      continue;
    }
    const std::string folder = parent_of(path);
    const std::string file_name = folder.empty() ? path : path.substr(folder.size() + 1);
    const auto parsed = parse_conflict_name(file_name);
    if (!parsed) {
      continue;
    }
    protocol::OpenConflict conflict;
    conflict.seq = seq_for(path);
    conflict.time = entry.mtime_ns / 1'000'000'000;
    conflict.device_name = parsed->device_name;
    conflict.copy = (root / path).string();
    conflict.copy_display = path;
    const std::string original = folder.empty() ? parsed->original : folder + "/" + parsed->original;
    if (tree.entries.contains(original)) {
      conflict.original = (root / original).string();
      conflict.original_display = original;
    }
    open.push_back(std::move(conflict));
  }
  std::sort(open.begin(), open.end(),
            [](const auto& left, const auto& right) { return left.seq < right.seq; });
  return open;
}

} // namespace demo
