#include "helper_link/helper_link.hpp"

#include "helper_link/line_framer.hpp"
#include "i18n/translate.hpp"
#include "platform/platform.hpp"

#include "platform/helper_process.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <variant>

namespace helper_link {

// Shared by the reader and the workers, which are detached: a command may wait on a daemon for
// minutes, and neither the helper's end nor the tray's quitting should wait for it. Whoever holds
// the state last closes the socket.
struct HelperLink::State {
  int socket_fd = -1;
  pid_t pid = -1;
  LinkHooks hooks;
  std::function<void()> ended_callback;

  std::mutex write_mutex;

  // The calls waiting for a worker and the workers of one kind of call.
  struct Lane {
    std::condition_variable changed;
    std::deque<PageCall> queue;
    std::size_t workers = 0;
    std::size_t idle_workers = 0;
  };
  std::mutex queue_mutex;
  Lane quick;        // calls that make no daemon exchange
  Lane daemon_calls; // calls that may wait on a daemon
  bool closing = false;

  std::atomic<bool> ended{false};
  // What the helper said before it went: its window showed, it closed in order, why it ended.
  bool shown = false;
  bool closed = false;
  std::string ended_why;

  ~State() {
    if (socket_fd >= 0) {
      ::close(socket_fd);
    }
  }

  util::Result<void> write(std::string_view line) {
    const std::lock_guard lock(write_mutex);
    return platform::write_all(socket_fd, line);
  }

  void log(const std::string& message) const {
    if (hooks.log) {
      hooks.log(message);
    }
  }
};

namespace {

using State = HelperLink::State;

void work(const std::shared_ptr<State>& state, State::Lane& lane) {
  std::unique_lock lock(state->queue_mutex);
  for (;;) {
    ++lane.idle_workers;
    lane.changed.wait(lock, [&] { return state->closing || !lane.queue.empty(); });
    --lane.idle_workers;
    if (lane.queue.empty()) {
      --lane.workers;
      return;
    }
    PageCall call = std::move(lane.queue.front());
    lane.queue.pop_front();
    lock.unlock();
    util::Result<std::string> answer = state->hooks.dispatch(call.command, call.arguments);
    // A helper that went meanwhile cannot take the answer; its page has gone with it.
    (void)state->write(answer_line(call.id, std::move(answer)));
    lock.lock();
  }
}

void enqueue(const std::shared_ptr<State>& state, PageCall call) {
  const bool daemon_call = state->hooks.waits_on_daemons && state->hooks.waits_on_daemons(call.command);
  State::Lane& lane = daemon_call ? state->daemon_calls : state->quick;
  const std::lock_guard lock(state->queue_mutex);
  lane.queue.push_back(std::move(call));
  if (lane.idle_workers == 0 && lane.workers < state->hooks.workers) {
    ++lane.workers;
    std::thread([state, &lane] { work(state, lane); }).detach();
  }
  lane.changed.notify_one();
}

void take_event(State& state, const Event& event) {
  if (event.name == "shown") {
    state.shown = true;
  } else if (event.name == "closed") {
    state.closed = true;
  } else if (event.name == "ended") {
    if (auto why = util::JsonObject(event.members).text("why")) {
      state.ended_why = *why;
    }
  } else if (event.name == "log") {
    if (auto text = util::JsonObject(event.members).text("text")) {
      state.log("the window's helper: " + *text);
    }
  }
  if (state.hooks.on_event) {
    state.hooks.on_event(event);
  }
}

void take_line(const std::shared_ptr<State>& state, std::string_view line) {
  auto message = read_helper_line(line);
  if (!message) {
    state->log("the window's helper sent a line that is neither a call nor an event: " + message.error());
    return;
  }
  if (auto* call = std::get_if<PageCall>(&*message)) {
    enqueue(state, std::move(*call));
  } else {
    take_event(*state, std::get<Event>(std::move(*message)));
  }
}

// Says in the log how the helper went, unless it went because its window was closed.
void report_end(State& state, const std::string& how) {
  const bool orderly = state.closed && how == "it exited with status 0";
  if (orderly) {
    return;
  }
  const std::string why = state.ended_why.empty() ? how : state.ended_why + "; " + how;
  if (!state.shown) {
    state.log("cannot open the window: the window's helper ended before its window showed: " + why);
  } else {
    state.log("the window's helper ended: " + why);
  }
}

void read_until_end(const std::shared_ptr<State>& state) {
  LineFramer framer(state->hooks.line_limit);
  std::array<char, 65536> buffer{};
  std::string how;
  for (;;) {
    const util::Result<std::size_t> got =
        platform::receive_some(state->socket_fd, buffer.data(), buffer.size());
    if (!got || *got == 0) {
      break;
    }
    auto framed = framer.add(std::string_view(buffer.data(), *got),
                             [&](std::string_view line) { take_line(state, line); });
    if (!framed) {
      // Not our helper's behaviour: the link is closed, and the helper leaves when it sees that.
      state->log("the window's helper sent " + framed.error() + ": closing the link to it");
      break;
    }
  }
  platform::shut_down_socket(state->socket_fd);
  state->ended = true;
  {
    const std::lock_guard lock(state->queue_mutex);
    state->closing = true;
    // Calls not yet started have nobody left to answer.
    state->quick.queue.clear();
    state->daemon_calls.queue.clear();
  }
  state->quick.changed.notify_all();
  state->daemon_calls.changed.notify_all();
  if (state->pid != -1) {
    const util::Result<std::string> waited = platform::wait_for_helper(state->pid);
    how = waited ? *waited : "cannot wait for it: " + waited.error();
  } else {
    how = "its end of the link closed";
  }
  report_end(*state, how);
  // The tray lives for the whole login; what the window's calls used should not stay with it.
  platform::release_free_memory();
  if (state->ended_callback) {
    state->ended_callback();
  }
}

} // namespace

std::shared_ptr<HelperLink> HelperLink::start(int socket_fd, pid_t pid, LinkHooks hooks,
                                              std::function<void()> ended) {
  auto state = std::make_shared<State>();
  state->socket_fd = socket_fd;
  state->pid = pid;
  state->hooks = std::move(hooks);
  state->ended_callback = std::move(ended);
  std::thread([state] { read_until_end(state); }).detach();
  return std::shared_ptr<HelperLink>(new HelperLink(std::move(state)));
}

util::Result<void> HelperLink::send(Order order) {
  if (m_state->ended) {
    return util::fail(i18n::tr("the window's helper has ended"));
  }
  return m_state->write(order_line(order));
}

bool HelperLink::ended() const {
  return m_state->ended;
}

void HelperLink::shut_down() {
  platform::shut_down_socket(m_state->socket_fd);
}

HelperLink::~HelperLink() = default;

} // namespace helper_link
