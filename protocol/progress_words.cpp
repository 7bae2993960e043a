#include "protocol/progress_words.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

namespace protocol {
namespace {

using i18n::fill;
using i18n::tr;
using i18n::trn;

std::string grouped(std::uint64_t number) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  // TRANSLATORS: what separates the thousands in a number: 1,234,567.
  const std::string_view separator = i18n::trp("thousands separator", ",");
  std::string out;
  out.reserve(count + count / 3 * separator.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && (count - i) % 3 == 0) {
      out += separator;
    }
    out += digits[i];
  }
  return out;
}

std::string scanning(std::uint64_t entries, std::uint64_t known) {
  if (known >= entries && known >= 1) {
    // English keeps one form ("1 of about 1 entries").
    return fill(trn("looking at the tree, {done} of about {total} entries",
                    "looking at the tree, {done} of about {total} entries", known),
                {{"done", grouped(entries)}, {"total", grouped(known)}});
  }
  return fill(trn("looking at the tree, {n} entry", "looking at the tree, {n} entries", entries),
              {{"n", grouped(entries)}});
}

// English keeps one form for these counts ("1 operations", "1 of 1 steps"); only scanning has a
// singular. Other languages have their forms.
std::string doing_words(const Progress& progress) {
  switch (progress.phase) {
  case Phase::Loading:
    return tr("loading what this device knows");
  case Phase::Journal:
    if (progress.done != 0) {
      return fill(trn("taking the server's journal, {n} operations",
                      "taking the server's journal, {n} operations", progress.done),
                  {{"n", grouped(progress.done)}});
    }
    return tr("taking the server's journal");
  case Phase::Scanning:
    return scanning(progress.entries, progress.entries_known);
  case Phase::Deciding:
    return tr("working out what to do");
  case Phase::Applying:
    if (progress.total != 0) {
      return fill(trn("applying the server's changes here, {done} of {total} steps",
                      "applying the server's changes here, {done} of {total} steps", progress.total),
                  {{"done", grouped(progress.done)}, {"total", grouped(progress.total)}});
    }
    return tr("applying the server's changes here");
  case Phase::Uploading:
    if (progress.total != 0) {
      return fill(
          trn("uploading, {done} of {total} chunks", "uploading, {done} of {total} chunks", progress.total),
          {{"done", grouped(progress.done)}, {"total", grouped(progress.total)}});
    }
    return tr("uploading");
  case Phase::Committing:
    if (progress.total != 0) {
      return fill(tr("sending commits, {done} of {total}"),
                  {{"done", grouped(progress.done)}, {"total", grouped(progress.total)}});
    }
    return tr("sending commits");
  case Phase::Recording:
    return tr("recording what it did");
  case Phase::Other:
    break;
  }
  return tr("busy");
}

std::string span_words(std::int64_t seconds) {
  const auto n = static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds);
  if (n < 60) {
    // TRANSLATORS: a span of seconds, as a short unit: "42 s".
    return fill(tr("{seconds} s"), {{"seconds", std::to_string(n)}});
  }
  if (n < 3600) {
    return fill(tr("{minutes} min {seconds} s"),
                {{"minutes", std::to_string(n / 60)}, {"seconds", std::to_string(n % 60)}});
  }
  return fill(tr("{hours} h {minutes} min"),
              {{"hours", std::to_string(n / 3600)}, {"minutes", std::to_string(n % 3600 / 60)}});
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
  return doing_words(progress);
}

std::string brief(const Progress& progress, Time now) {
  // TRANSLATORS: {doing} is what a daemon does ("uploading, 3 of 9 chunks"), {span} for how long.
  return fill(tr("{doing}, for {span}"),
              {{"doing", doing_words(progress)}, {"span", span_words(elapsed(progress.started, now))}});
}

std::string span(std::int64_t seconds) {
  return span_words(seconds);
}

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes < 1024) {
    // English keeps one form ("1 bytes").
    return fill(trn("{n} bytes", "{n} bytes", bytes), {{"n", std::to_string(bytes)}});
  }
  static constexpr std::array<const char*, 4> k_units = {
      i18n::marked("{size} KiB"), i18n::marked("{size} MiB"), i18n::marked("{size} GiB"),
      i18n::marked("{size} TiB")};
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
  std::string number(digits.data(), end);
  // TRANSLATORS: what separates the whole from the tenths in a size: 1.5 MiB.
  const std::string_view point = i18n::trp("decimal separator", ".");
  if (point != ".") {
    number.replace(number.find('.'), 1, point);
  }
  return fill(tr(k_units[unit]), {{"size", number}});
}

std::string entry_size_text(EntryKind kind, std::uint64_t bytes, std::uint64_t files) {
  switch (kind) {
  case EntryKind::File:
    return byte_size_text(bytes);
  case EntryKind::Dir:
    // TRANSLATORS: a folder's size: how many files it holds, and their size ("2 files, 1.5 MiB").
    return fill(trn("{n} file, {size}", "{n} files, {size}", files),
                {{"n", std::to_string(files)}, {"size", byte_size_text(bytes)}});
  case EntryKind::Symlink:
    break;
  }
  return tr("a symlink");
}

std::string entry_size_text(const DeletedItem& item) {
  return entry_size_text(item.kind, item.bytes, item.files);
}

} // namespace protocol
