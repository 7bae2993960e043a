#include "app/tray_request.hpp"

#include "util/text.hpp"

namespace app {
namespace {

constexpr std::string_view k_verb = "open";
constexpr std::string_view k_quit = "quit";

// Built by appending: g++ at -O3 takes `"\"" + text + "\""` for overlapping copies (-Wrestrict).
std::string quoted(std::string_view bytes) {
  std::string text = "\"";
  text += util::visible_controls(util::utf8_lossy(bytes));
  text += '"';
  return text;
}

} // namespace

std::string window_request_line(protocol::Tab tab) {
  std::string line(k_verb);
  line.push_back(' ');
  line.append(protocol::tab_name(tab));
  line.push_back('\n');
  return line;
}

std::string quit_request_line() {
  return std::string(k_quit) + "\n";
}

util::Result<void> check_requester(const util::Result<uid_t>& peer_uid, uid_t own_uid) {
  if (!peer_uid) {
    return util::fail("cannot tell whose program sent it: " + peer_uid.error());
  }
  if (*peer_uid != own_uid) {
    return util::fail("it came from a program of user " + std::to_string(*peer_uid) +
                      ", not of this tray's user " + std::to_string(own_uid));
  }
  return {};
}

util::Result<TrayRequest> read_tray_request(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\n') {
    if (bytes.size() >= k_window_request_limit) {
      return util::fail("it is longer than " + std::to_string(k_window_request_limit) + " bytes");
    }
    return util::fail("it ended before its newline: " + quoted(bytes));
  }
  const std::string_view line = bytes.substr(0, bytes.size() - 1);
  if (line == k_quit) {
    return TrayRequest{TrayRequest::Kind::Quit};
  }
  if (line == k_verb) {
    return TrayRequest{TrayRequest::Kind::OpenWindow, protocol::Tab::Status};
  }
  if (line.starts_with(k_verb) && line.size() > k_verb.size() && line[k_verb.size()] == ' ') {
    const std::string_view tab = line.substr(k_verb.size() + 1);
    if (const auto named = protocol::parse_tab(tab)) {
      return TrayRequest{TrayRequest::Kind::OpenWindow, *named};
    }
    if (tab.find(' ') == std::string_view::npos) {
      return util::fail("no such tab: " + quoted(tab));
    }
  }
  return util::fail("not a window request: " + quoted(line));
}

} // namespace app
