#pragma once
// An in-process stand-in for a root's daemon: a thread serving a Unix socket at a root's control
// address, each connection following a script chosen by the test. It records every request line it
// reads, so tests can check what the tray wrote (or that it wrote nothing).
//
//   ScopedEnv dir("VELTO_USER_DIR", temp.path().string());
//   FakeDaemon daemon("root-1", {FakeDaemon::answer({R"({"reply":"done"})"})});
//   ... daemon_link::ask_done("root-1", protocol::request::Pause{}) ...
//   EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"op":"pause"})"});
//
// For a subscription, a script such as {read_request(), write_line(status), hold_open()} keeps the
// connection open and push() streams more lines on it. Destroying the daemon closes every connection
// (a reader on the other side sees the end of the stream), joins its threads and removes the socket
// file; a new FakeDaemon at the same address then plays a restarted daemon.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// One step of what the fake daemon does on a connection. After the last step it closes the
// connection; so does a Read step that finds the stream ended or broken.
struct FakeStep {
  enum class Kind {
    Read,  // read one request line (up to its newline) and record it
    Write, // write `bytes` exactly as given
    Close, // close the connection now
    Hold,  // keep the connection open, writing every pushed line, until the daemon stops
  };
  Kind kind = Kind::Close;
  std::string bytes;
};

FakeStep read_request();
FakeStep write_bytes(std::string bytes);
// `json` followed by a newline.
FakeStep write_line(std::string json);
FakeStep close_connection();
FakeStep hold_open();

using FakeScript = std::vector<FakeStep>;

class FakeDaemon {
public:
  // Listens at the control address of root_id in the current user directory (set VELTO_USER_DIR to a
  // temporary folder first), replacing a socket file already there. Connection n follows scripts[n];
  // the last script serves every later connection. Throws when the socket cannot be served.
  FakeDaemon(std::string_view root_id, std::vector<FakeScript> scripts);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // Read one request, answer with these lines (a newline added to each), close.
  static FakeScript answer(const std::vector<std::string>& lines);

  // The request lines read so far on all connections, without their newlines, in the order read.
  std::vector<std::string> requests() const;
  // How many connections were accepted so far.
  std::size_t connections() const;
  // Waits until at least `count` request lines were read; false after 30 s without them.
  bool wait_for_requests(std::size_t count) const;

  // Adds `json` to the lines every held connection writes (with a newline): a connection that reaches
  // its Hold step writes every line pushed so far, in order, then each new one as it comes.
  void push(std::string json);

  const std::filesystem::path& socket_path() const { return m_path; }

private:
  void accept_loop();
  void serve(int fd, const FakeScript& script);
  void hold(int fd);

  std::filesystem::path m_path;
  std::vector<FakeScript> m_scripts;
  int m_listen_fd = -1;
  std::thread m_acceptor;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  std::size_t m_accepted = 0;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_pushed;
  std::set<int> m_open_fds;
  std::vector<std::thread> m_servers;
};

// Leaves a socket file at `path` that nobody listens on, as a daemon that stopped without cleaning
// up does: connecting to it is refused.
void make_stale_socket(const std::filesystem::path& path);

} // namespace testing_support
