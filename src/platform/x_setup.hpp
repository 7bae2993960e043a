#pragma once
// The first exchange of an X connection, as Xlib makes it, so that a display that refuses this
// program (no cookie for it) or never answers is found before the toolkit is loaded: the toolkit
// would print the X library's lines and abort instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One entry of an X authority file (~/.Xauthority, or the file XAUTHORITY names).
struct XAuthEntry {
  std::uint16_t family = 0;
  std::string address;
  std::string number; // the display number, as text
  std::string name;   // "MIT-MAGIC-COOKIE-1"
  std::string data;
  bool operator==(const XAuthEntry&) const = default;
};

// The entries of an authority file's bytes; a cut-off last entry is left out.
std::vector<XAuthEntry> read_x_authority(std::string_view bytes);

// The address families of authority entries.
inline constexpr std::uint16_t k_x_family_internet = 0;
inline constexpr std::uint16_t k_x_family_internet6 = 6;
inline constexpr std::uint16_t k_x_family_local = 256;
inline constexpr std::uint16_t k_x_family_wild = 65535;

// Whom the cookie for a connection is looked up by: a family and its address (this host's name for
// the local family, the server's address bytes for the internet ones).
struct XAuthPeer {
  std::uint16_t family = k_x_family_local;
  std::string address;
  bool operator==(const XAuthPeer&) const = default;
};

// The peer Xlib looks a cookie up by for a TCP connection to the server at `address_bytes` (4 bytes
// of IPv4 or 16 of IPv6): the loopback address (127.0.0.1 or ::1) stands for this host, by its
// name; an IPv4 address mapped into IPv6 counts as IPv4.
XAuthPeer x_auth_peer_for_ip(std::string_view address_bytes, std::string_view host_name);

// The cookie Xlib would send: the first MIT-MAGIC-COOKIE-1 entry for this peer (or any host) and
// this display number (or any). None: the connection is made without one.
std::optional<XAuthEntry> choose_x_cookie(const std::vector<XAuthEntry>& entries, const XAuthPeer& peer,
                                          std::string_view display_number);

// The connection's setup request, little-endian, protocol 11.0, with the cookie when there is one.
std::string x_setup_request(const std::optional<XAuthEntry>& cookie);

// What the server's first bytes say: none while they are too few to tell; else accepted (an empty
// text) or refused, with the server's reason.
struct XSetupAnswer {
  bool accepted = false;
  std::string reason;
};
std::optional<XSetupAnswer> read_x_setup_answer(std::string_view bytes);

} // namespace platform
