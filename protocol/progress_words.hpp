#pragma once
// Number wording shared with the daemons: what a sync round is doing, how long it has run,
// and how big a deleted entry was. Pure functions: no I/O, no clock reads.

#include "protocol/messages.hpp"

#include <cstdint>
#include <string>

namespace protocol {

// The phase's words and its counts, if the phase has any: "sending commits, 3 of 10".
std::string doing(const Progress& progress);

// "{doing}, for {span}" with the time since the round started (a start in the future reads "0 s").
std::string brief(const Progress& progress, Time now);

// An elapsed time: "59 s", "1 min 0 s", "26 h 3 min". Negative reads as 0.
std::string span(std::int64_t seconds);

// "1023 bytes", "1.0 KiB", … up to "TiB", one decimal rounded half to even.
std::string byte_size_text(std::uint64_t bytes);

// The size column of a deleted entry: a file's size, "{n} file(s), {size}" for a folder, "a symlink".
std::string entry_size_text(EntryKind kind, std::uint64_t bytes, std::uint64_t files);
std::string entry_size_text(const DeletedItem& item);

} // namespace protocol
