#include "platform/x_setup.hpp"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view k_cookie_name = "MIT-MAGIC-COOKIE-1";

// Reads the authority file's big-endian counted fields in turn.
class Fields {
public:
  explicit Fields(std::string_view bytes) : m_bytes(bytes) {}
  bool number(std::uint16_t& value) {
    if (m_bytes.size() < 2) {
      return false;
    }
    value = static_cast<std::uint16_t>((static_cast<unsigned char>(m_bytes[0]) << 8U) |
                                       static_cast<unsigned char>(m_bytes[1]));
    m_bytes.remove_prefix(2);
    return true;
  }
  bool text(std::string& value) {
    std::uint16_t length = 0;
    if (!number(length) || m_bytes.size() < length) {
      return false;
    }
    value.assign(m_bytes.substr(0, length));
    m_bytes.remove_prefix(length);
    return true;
  }
  bool empty() const { return m_bytes.empty(); }

private:
  std::string_view m_bytes;
};

void append_little16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xFFU));
  out.push_back(static_cast<char>((value >> 8U) & 0xFFU));
}

void append_padded(std::string& out, std::string_view text) {
  out.append(text);
  out.append((4 - text.size() % 4) % 4, '\0');
}

std::uint16_t little16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8U));
}

} // namespace

std::vector<XAuthEntry> read_x_authority(std::string_view bytes) {
  std::vector<XAuthEntry> entries;
  Fields fields(bytes);
  while (!fields.empty()) {
    XAuthEntry entry;
    if (!fields.number(entry.family) || !fields.text(entry.address) || !fields.text(entry.number) ||
        !fields.text(entry.name) || !fields.text(entry.data)) {
      break;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

XAuthPeer x_auth_peer_for_ip(std::string_view address_bytes, std::string_view host_name) {
  const std::string_view v4_mapped("\0\0\0\0\0\0\0\0\0\0\xff\xff", 12);
  if (address_bytes.size() == 16 && address_bytes.starts_with(v4_mapped)) {
    address_bytes.remove_prefix(12);
  }
  const std::string_view v4_loopback("\x7f\0\0\x01", 4);
  const std::string_view v6_loopback("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 16);
  if (address_bytes == v4_loopback || address_bytes == v6_loopback) {
    return XAuthPeer{k_x_family_local, std::string(host_name)};
  }
  return XAuthPeer{address_bytes.size() == 4 ? k_x_family_internet : k_x_family_internet6,
                   std::string(address_bytes)};
}

std::optional<XAuthEntry> choose_x_cookie(const std::vector<XAuthEntry>& entries, const XAuthPeer& peer,
                                          std::string_view display_number) {
  for (const XAuthEntry& entry : entries) {
    const bool this_host =
        entry.family == k_x_family_wild || (entry.family == peer.family && entry.address == peer.address);
    const bool this_display = entry.number.empty() || entry.number == display_number;
    if (this_host && this_display && entry.name == k_cookie_name) {
      return entry;
    }
  }
  return std::nullopt;
}

std::string x_setup_request(const std::optional<XAuthEntry>& cookie) {
  const std::string_view name = cookie ? std::string_view(cookie->name) : std::string_view();
  const std::string_view data = cookie ? std::string_view(cookie->data) : std::string_view();
  std::string request;
  request.push_back('l'); // little-endian
  request.push_back('\0');
  append_little16(request, 11);
  append_little16(request, 0);
  append_little16(request, name.size());
  append_little16(request, data.size());
  append_little16(request, 0);
  append_padded(request, name);
  append_padded(request, data);
  return request;
}

std::optional<XSetupAnswer> read_x_setup_answer(std::string_view bytes) {
  if (bytes.size() < 8) {
    return std::nullopt;
  }
  const auto status = static_cast<unsigned char>(bytes[0]);
  if (status == 1) {
    return XSetupAnswer{true, ""};
  }
  // Failed and Authenticate both say in 4-byte units how much follows their first 8 bytes; Failed
  // also gives the reason's own length in its second byte.
  const std::size_t follows = std::size_t{4} * little16(bytes, 6);
  if (bytes.size() < 8 + follows) {
    return std::nullopt;
  }
  const std::size_t length =
      status == 0 ? std::min<std::size_t>(static_cast<unsigned char>(bytes[1]), follows) : follows;
  std::string reason(bytes.substr(8, length));
  while (!reason.empty() && (reason.back() == '\0' || reason.back() == '\n')) {
    reason.pop_back();
  }
  if (reason.empty()) {
    reason = status == 0 ? "no reason given" : "it asks for another kind of authentication";
  }
  return XSetupAnswer{false, reason};
}

} // namespace platform
