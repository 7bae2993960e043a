// How fast replies are read: a Deleted reply line just under the 16 MiB limit (90,000 items) through
// the socket framing and the decoder, against nlohmann's own document and event readers on the same
// bytes, and a typical status push. Heap use is counted by replacing the global allocation
// functions; `peak_extra_MiB` is the most the heap grew above its size before the step.

#include "busy_status.hpp"
#include "platform/platform.hpp"
#include "protocol/codec.hpp"
#include "protocol/framing.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<std::int64_t> g_heap_bytes{0};
std::atomic<std::int64_t> g_heap_peak{0};

void* counted_allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  const auto now = g_heap_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
  auto peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return block;
}

void counted_free(void* block) noexcept {
  if (block != nullptr) {
    g_heap_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
  }
}

} // namespace

void* operator new(std::size_t size) {
  return counted_allocate(size);
}
void* operator new[](std::size_t size) {
  return counted_allocate(size);
}
void operator delete(void* block) noexcept {
  counted_free(block);
}
void operator delete[](void* block) noexcept {
  counted_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  counted_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  counted_free(block);
}

namespace {

using namespace protocol;

constexpr std::size_t k_items = 90'000;
constexpr double k_mib = 1024.0 * 1024.0;

// Measures the heap's growth during one step.
class HeapWatch {
public:
  HeapWatch() : m_start(g_heap_bytes.load()) { g_heap_peak = m_start; }
  double peak_extra_mib() const { return static_cast<double>(g_heap_peak.load() - m_start) / k_mib; }

private:
  std::int64_t m_start;
};

void check(bool condition, const char* what) {
  if (!condition) {
    throw std::runtime_error(what);
  }
}

reply::Deleted deleted_reply(std::size_t path_padding) {
  reply::Deleted deleted;
  deleted.head = 1'234'567;
  for (std::size_t index = 0; index < k_items; ++index) {
    DeletedItem item;
    item.id = "del-" + std::to_string(index);
    item.seq = 1'000'000 + index;
    item.time = 1'700'000'000 + static_cast<Time>(index);
    item.device_name = "Ann's Mac";
    item.path = "Docs/" + std::string(path_padding, 'x') + "/file-" + std::to_string(index) + ".txt";
    item.kind = index % 10 == 0 ? EntryKind::Dir : EntryKind::File;
    item.bytes = 4096 * index;
    item.files = index % 10 == 0 ? 12 : 1;
    item.folder_gone = index % 7 == 0;
    deleted.items.push_back(std::move(item));
  }
  return deleted;
}

// The line, padded so that with its newline it comes just under 16 MiB.
const std::string& big_line() {
  static const std::string line = [] {
    const std::size_t plain = write_reply(deleted_reply(0)).size();
    const std::size_t room = k_max_line_bytes - 1 - 4096;
    check(plain < room, "items small enough");
    return write_reply(deleted_reply((room - plain) / k_items));
  }();
  return line;
}

// The same object with the tag as its last member, the decoder's longest way round.
const std::string& big_line_tag_last() {
  static const std::string line = [] {
    const std::string& first = big_line();
    const std::string tag = R"("reply":"deleted",)";
    return "{" + first.substr(1 + tag.size(), first.size() - 2 - tag.size()) + R"(,"reply":"deleted"})";
  }();
  return line;
}

const std::string& status_push() {
  static const std::string line = [] {
    DaemonStatus status = bench_support::busy_status(4242);
    status.skips = {"a file name too long for the server"};
    status.update = UpdateStatus{};
    return write_reply(reply::Status{status});
  }();
  return line;
}

void big_line_counters(benchmark::State& state, double peak_mib) {
  state.counters["line_MiB"] = static_cast<double>(big_line().size()) / k_mib;
  state.counters["peak_extra_MiB"] = peak_mib;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(big_line().size()));
}

// (a) The line written into one end of a socket pair and read from the other by the framing's
// 8 KiB-buffer reader.
void socket_read(benchmark::State& state) {
  const std::string message = big_line() + "\n";
  double peak = 0;
  for (auto _ : state) {
    int ends[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
    std::thread writer([&] { (void)platform::write_all(ends[0], message); });
    const HeapWatch watch;
    LineReader reader;
    const LineRead read = reader.read_line(ends[1]);
    peak = watch.peak_extra_mib();
    // Closing the reading end first frees the writer even when the read stopped early.
    ::close(ends[1]);
    writer.join();
    ::close(ends[0]);
    check(read.kind == LineRead::Kind::Line && read.line.size() == big_line().size(), "line read whole");
  }
  big_line_counters(state, peak);
}

// (b) read_reply on the line, tag first as write_reply puts it, and tag last.
void decode(benchmark::State& state, const std::string& line) {
  double peak = 0;
  for (auto _ : state) {
    const HeapWatch watch;
    auto reply = read_reply(line);
    peak = watch.peak_extra_mib();
    check(reply.has_value() && std::get<reply::Deleted>(*reply).items.size() == k_items, "decoded");
    benchmark::DoNotOptimize(reply);
  }
  big_line_counters(state, peak);
}
void read_reply_tag_first(benchmark::State& state) {
  decode(state, big_line());
}
void read_reply_tag_last(benchmark::State& state) {
  decode(state, big_line_tag_last());
}

// (c) nlohmann's document parse and its event parse with a handler that keeps nothing.
void nlohmann_dom(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    const HeapWatch watch;
    auto document = nlohmann::json::parse(big_line());
    peak = watch.peak_extra_mib();
    benchmark::DoNotOptimize(document);
  }
  big_line_counters(state, peak);
}

struct NullHandler {
  using json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

void nlohmann_sax_null(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    const HeapWatch watch;
    NullHandler handler;
    check(nlohmann::json::sax_parse(big_line(), &handler), "sax parse");
    peak = watch.peak_extra_mib();
  }
  big_line_counters(state, peak);
}

// The daemon's side: writing the big reply.
void write_big_reply(benchmark::State& state) {
  const auto reply = read_reply(big_line());
  check(reply.has_value(), "decoded");
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_reply(*reply));
  }
  big_line_counters(state, 0);
}

// A status push with 100 recent entries.
void read_status_push(benchmark::State& state) {
  for (auto _ : state) {
    auto reply = read_reply(status_push());
    check(reply.has_value() && std::get<reply::Status>(*reply).status.recent.size() == 100, "decoded");
    benchmark::DoNotOptimize(reply);
  }
  state.counters["line_bytes"] = static_cast<double>(status_push().size());
}

// The status push through nlohmann's event parse alone, for comparison.
void nlohmann_sax_null_status_push(benchmark::State& state) {
  for (auto _ : state) {
    NullHandler handler;
    check(nlohmann::json::sax_parse(status_push(), &handler), "sax parse");
  }
}

BENCHMARK(socket_read)->Unit(benchmark::kMillisecond);
BENCHMARK(read_reply_tag_first)->Unit(benchmark::kMillisecond);
BENCHMARK(read_reply_tag_last)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_dom)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_sax_null)->Unit(benchmark::kMillisecond);
BENCHMARK(write_big_reply)->Unit(benchmark::kMillisecond);
BENCHMARK(read_status_push)->Unit(benchmark::kMicrosecond);
BENCHMARK(nlohmann_sax_null_status_push)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
