#pragma once
// The tray's end of one running window helper: a reader thread frames the helper's lines, worker
// threads run each call through the dispatcher and answer it when it ends (calls overlap freely,
// answers are written one at a time), and the end of the helper is noticed, reaped and logged.
// Calls that may wait on a daemon have workers of their own.

#include "helper_link/messages.hpp"

#include "util/json.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace helper_link {

// Runs one host command: its name and JSON arguments to its result as compact JSON text (valid
// JSON and valid UTF-8, passed on as it is) or its failure text.
using Dispatcher =
    std::function<util::Result<std::string>(std::string_view name, const util::Json& arguments)>;

// What a link reaches beyond its socket. Every function may be called on any of the link's threads.
struct LinkHooks {
  Dispatcher dispatch;
  // A line for the tray's log.
  std::function<void(const std::string& message)> log;
  // Every event the helper reports, with its members (may be empty).
  std::function<void(const Event& event)> on_event;
  // Whether a command may wait on a daemon: those run on workers of their own, so that the others
  // (a page's snapshot first) never wait behind them. None: every command is one of the others.
  std::function<bool(std::string_view name)> waits_on_daemons;
  // At most this many commands of each kind run at once; later calls of the kind wait for a worker.
  std::size_t workers = 8;
  std::size_t line_limit = k_helper_line_limit;
};

class HelperLink {
public:
  // Takes over `socket_fd` (this end of the pair) and, when `pid` is not -1, the helper process,
  // and starts reading. `ended` runs once, on the reader thread, after the helper's end of the
  // socket closed and the process (if any) was reaped.
  static std::shared_ptr<HelperLink> start(int socket_fd, pid_t pid, LinkHooks hooks,
                                           std::function<void()> ended);

  // Sends an order to the helper; fails with the system error once the helper is gone.
  util::Result<void> send(Order order);

  // Whether the helper's end of the socket has closed.
  bool ended() const;

  // Closes the link from this side: the helper sees the end of its stream and leaves.
  void shut_down();

  ~HelperLink();
  HelperLink(const HelperLink&) = delete;
  HelperLink& operator=(const HelperLink&) = delete;

  struct State;

private:
  explicit HelperLink(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

} // namespace helper_link
