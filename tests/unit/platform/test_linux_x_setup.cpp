// The first exchange of an X connection, as the tray makes it before loading the toolkit: the cookie
// chosen from the authority file as Xlib chooses it, the request's bytes, and the server's answer.

#include "platform/x_setup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::XAuthEntry;

// An authority file entry's bytes: big-endian family, then four counted fields.
std::string entry_bytes(const XAuthEntry& entry) {
  std::string bytes;
  const auto counted = [&bytes](const std::string& text) {
    bytes.push_back(static_cast<char>(text.size() >> 8U));
    bytes.push_back(static_cast<char>(text.size() & 0xFFU));
    bytes += text;
  };
  bytes.push_back(static_cast<char>(entry.family >> 8U));
  bytes.push_back(static_cast<char>(entry.family & 0xFFU));
  counted(entry.address);
  counted(entry.number);
  counted(entry.name);
  counted(entry.data);
  return bytes;
}

const std::string k_cookie_name = "MIT-MAGIC-COOKIE-1";

platform::XAuthPeer local(const std::string& host_name) {
  return {platform::k_x_family_local, host_name};
}

TEST(XSetup, TheCookieForThisHostAndDisplay) {
  const XAuthEntry other_host{256, "elsewhere", "1", k_cookie_name, "A"};
  const XAuthEntry other_display{256, "desk", "2", k_cookie_name, "B"};
  const XAuthEntry other_kind{256, "desk", "1", "XDM-AUTHORIZATION-1", "C"};
  const XAuthEntry this_one{256, "desk", "1", k_cookie_name, std::string("D\0\xff", 3)};
  const XAuthEntry any_host{65535, "", "1", k_cookie_name, "E"};
  const std::string file = entry_bytes(other_host) + entry_bytes(other_display) + entry_bytes(other_kind) +
                           entry_bytes(this_one) + entry_bytes(any_host);
  const auto entries = platform::read_x_authority(file);
  ASSERT_EQ(entries.size(), 5U);
  EXPECT_EQ(entries[3], this_one);
  EXPECT_EQ(platform::choose_x_cookie(entries, local("desk"), "1"), this_one);
  EXPECT_EQ(platform::choose_x_cookie(entries, local("laptop"), "1"), any_host);
  EXPECT_EQ(platform::choose_x_cookie(entries, local("laptop"), "7"), std::nullopt);
  // A file cut off inside an entry keeps the whole entries before it.
  EXPECT_EQ(platform::read_x_authority(file.substr(0, file.size() - 1)).size(), 4U);
  EXPECT_TRUE(platform::read_x_authority("").empty());
}

// Over TCP the cookie is looked up by the server's address, except that the loopback address stands
// for this host by name; an entry of one family never stands for another.
TEST(XSetup, TheCookieForADisplayOverTcp) {
  const std::string v4("\x0a\x01\x02\x03", 4);
  const std::string v6("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x05", 16);
  const std::string mapped_prefix("\0\0\0\0\0\0\0\0\0\0\xff\xff", 12);
  struct PeerCase {
    const char* what;
    std::string address;
    platform::XAuthPeer peer;
  };
  const PeerCase cases[] = {
      {"IPv4 loopback", std::string("\x7f\0\0\x01", 4), local("desk")},
      {"another IPv4 loopback address",
       std::string("\x7f\0\0\x02", 4),
       {platform::k_x_family_internet, std::string("\x7f\0\0\x02", 4)}},
      {"IPv4", v4, {platform::k_x_family_internet, v4}},
      {"IPv6 loopback", std::string(15, '\0') + "\x01", local("desk")},
      {"IPv6", v6, {platform::k_x_family_internet6, v6}},
      {"IPv4 mapped into IPv6", mapped_prefix + v4, {platform::k_x_family_internet, v4}},
      {"IPv4 loopback mapped into IPv6", mapped_prefix + std::string("\x7f\0\0\x01", 4), local("desk")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::x_auth_peer_for_ip(c.address, "desk"), c.peer);
  }

  const XAuthEntry by_name{platform::k_x_family_local, "10.1.2.3", "0", k_cookie_name, "A"};
  const XAuthEntry by_v6{platform::k_x_family_internet6, v6, "0", k_cookie_name, "B"};
  const XAuthEntry by_v4{platform::k_x_family_internet, v4, "0", k_cookie_name, "C"};
  const std::vector<XAuthEntry> entries = {by_name, by_v6, by_v4};
  EXPECT_EQ(platform::choose_x_cookie(entries, {platform::k_x_family_internet, v4}, "0"), by_v4);
  EXPECT_EQ(platform::choose_x_cookie(entries, {platform::k_x_family_internet6, v6}, "0"), by_v6);
  EXPECT_EQ(platform::choose_x_cookie(entries, {platform::k_x_family_internet, v4}, "1"), std::nullopt);
}

TEST(XSetup, TheRequestCarriesTheCookiePadded) {
  EXPECT_EQ(platform::x_setup_request(std::nullopt), std::string("l\0\x0b\0\0\0\0\0\0\0\0\0", 12));
  const std::string with =
      platform::x_setup_request(XAuthEntry{256, "desk", "1", k_cookie_name, "0123456789abcdef"});
  ASSERT_EQ(with.size(), 12U + 20U + 16U);
  EXPECT_EQ(with.substr(6, 4), std::string("\x12\0\x10\0", 4));
  EXPECT_EQ(with.substr(12, 20), k_cookie_name + std::string(2, '\0'));
  EXPECT_EQ(with.substr(32), "0123456789abcdef");
}

TEST(XSetup, TheAnswerAcceptsOrGivesTheServersReason) {
  const std::string reason = "Authorization required, but no authorization protocol specified\n";
  // Failed: the reason's length in byte 1, what follows in 4-byte units in bytes 6 and 7.
  std::string failed("\0", 1);
  failed.push_back(static_cast<char>(reason.size()));
  failed += std::string("\x0b\0\0\0", 4);
  const std::size_t units = (reason.size() + 3) / 4;
  failed.push_back(static_cast<char>(units));
  failed.push_back('\0');
  failed += reason + std::string(units * 4 - reason.size(), '\0');

  EXPECT_EQ(platform::read_x_setup_answer(failed.substr(0, 7)), std::nullopt);
  EXPECT_EQ(platform::read_x_setup_answer(failed.substr(0, failed.size() - 1)), std::nullopt);
  const auto refused = platform::read_x_setup_answer(failed);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->accepted);
  EXPECT_EQ(refused->reason, "Authorization required, but no authorization protocol specified");

  const auto accepted = platform::read_x_setup_answer(std::string("\x01\0\x0b\0\0\0\x40\0", 8));
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->accepted);

  const auto silent = platform::read_x_setup_answer(std::string("\0\0\x0b\0\0\0\0\0", 8));
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->reason, "no reason given");
}

} // namespace
