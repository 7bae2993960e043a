// One request and its reply within a time limit: the exchange runs on a detached worker thread, so a
// daemon that accepts and never answers costs the caller no more than the time-out.

#include "daemon_link/link.hpp"
#include "daemon_link/link_errors.hpp"
#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include "protocol/codec.hpp"
#include "util/os_error.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace daemon_link {
namespace {

// The one message a worker hands to the asking thread. Shared, so that whichever side goes last
// frees it: a worker that outlives its caller drops its result here.
struct Handoff {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<LinkResult<protocol::Reply>> result;
  bool worker_done = false;
};

LinkResult<protocol::Reply> exchange(const std::string& root_id, const protocol::Request& request) {
  auto connection = connect(root_id);
  if (!connection) {
    return connection.error();
  }
  const auto sent = send(*connection, request);
  if (!sent) {
    return unreachable(i18n::fill(i18n::tr("cannot ask the daemon: {reason}"), {{"reason", sent.error()}}));
  }
  auto next = next_reply(*connection);
  if (!next) {
    return unreachable(next.error());
  }
  if (!next->has_value()) {
    return unreachable(i18n::tr("the daemon closed without an answer"));
  }
  return std::move(**next);
  // The connection closes here, before the result is handed over.
}

// Runs on the worker thread and touches nothing but its own copies and the handoff.
void work(const std::shared_ptr<Handoff>& handoff, const std::string& root_id,
          const protocol::Request& request) {
  std::optional<LinkResult<protocol::Reply>> result;
  try {
    result.emplace(exchange(root_id, request));
  } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): nothing is the answer here
    // Out of memory for a reply: hand nothing over, which the caller reports as no answer.
  }
  const std::lock_guard lock(handoff->mutex);
  handoff->result = std::move(result);
  handoff->worker_done = true;
  handoff->arrived.notify_one();
}

// Whole seconds as a plain number; shorter time-outs (only tests use them) as decimal seconds.
std::string seconds_text(std::chrono::milliseconds timeout) {
  const auto count = timeout.count();
  std::string text = std::to_string(count / 1000);
  if (const auto thousandths = count % 1000; thousandths != 0) {
    std::string fraction = std::to_string(1000 + thousandths).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text;
}

} // namespace

LinkResult<protocol::Reply> ask(std::string_view root_id, const protocol::Request& request,
                                std::chrono::milliseconds timeout) {
  auto handoff = std::make_shared<Handoff>();
  try {
    std::thread(work, handoff, std::string(root_id), request).detach();
  } catch (const std::system_error& error) {
    return unreachable(i18n::fill(i18n::tr("cannot start a thread to ask the daemon: {reason}"),
                                  {{"reason", util::os_error_text(error.code().value())}}));
  }
  std::unique_lock lock(handoff->mutex);
  const bool done = handoff->arrived.wait_for(lock, timeout, [&] { return handoff->worker_done; });
  if (!done || !handoff->result) {
    // TRANSLATORS: {seconds} is a number of seconds, "s" their unit.
    return unreachable(i18n::fill(i18n::tr("the daemon did not answer within {seconds} s"),
                                  {{"seconds", seconds_text(timeout)}}));
  }
  return std::move(*handoff->result);
}

LinkError unexpected_reply(const protocol::Reply& reply) {
  if (const auto* error = std::get_if<protocol::reply::Error>(&reply)) {
    return unreachable(error->text);
  }
  return unreachable(
      // TRANSLATORS: {reply} is the daemon's reply as the protocol writes it, other than the one asked for.
      i18n::fill(i18n::tr("the daemon answered {reply}"), {{"reply", protocol::debug_form(reply)}}));
}

util::Result<void> ask_done(std::string_view root_id, const protocol::Request& request,
                            std::chrono::milliseconds timeout) {
  if (const auto done = ask_for<protocol::reply::Done>(root_id, request, timeout); !done) {
    return util::fail(done.error().text);
  }
  return {};
}

} // namespace daemon_link
