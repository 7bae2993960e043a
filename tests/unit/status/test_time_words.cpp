#include "settings/settings.hpp"
#include "status/time_words.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <optional>

namespace {

using settings::Clock;
using status::TimeWords;

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    m_zone.emplace("TZ", zone);
    ::tzset();
  }
  ~TimeZone() {
    m_zone.reset();
    ::tzset();
  }

private:
  std::optional<testing_support::ScopedEnv> m_zone;
};

// Seconds since the epoch of a UTC date and time.
protocol::Time utc(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return static_cast<protocol::Time>(::timegm(&parts));
}

TEST(TimeWords, TodayOtherDaysAndBothClocks) {
  const TimeZone zone("UTC");
  const protocol::Time now = utc(2023, 12, 13, 14, 0);
  struct Case {
    protocol::Time t;
    const char* h24;
    const char* h12;
  };
  const Case cases[] = {
      {utc(2023, 12, 13, 9, 5), "09:05", "9:05 AM"},
      {utc(2023, 12, 12, 9, 5), "12 Dec 09:05", "12 Dec 9:05 AM"},
      {utc(2023, 12, 13, 16, 52), "16:52", "4:52 PM"},
      {utc(2023, 12, 13, 0, 0), "00:00", "12:00 AM"},
      {utc(2023, 12, 13, 12, 0), "12:00", "12:00 PM"},
      {utc(2023, 12, 13, 23, 59), "23:59", "11:59 PM"},
      {utc(2023, 12, 14, 0, 0), "14 Dec 00:00", "14 Dec 12:00 AM"},
      {utc(2023, 3, 3, 16, 52), "3 Mar 16:52", "3 Mar 4:52 PM"},
      // Another year with the same day of the year: no year is written, but it is another day.
      {utc(2022, 12, 13, 9, 5), "13 Dec 09:05", "13 Dec 9:05 AM"},
      {0, "1 Jan 00:00", "1 Jan 12:00 AM"},
      {-1, "31 Dec 23:59", "31 Dec 11:59 PM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeWords(now, Clock::H24)(c.t), c.h24) << c.t;
    EXPECT_EQ(TimeWords(now, Clock::H12)(c.t), c.h12) << c.t;
  }
}

TEST(TimeWords, TimesTheCalendarCannotHoldAreTheirSeconds) {
  const TimeZone zone("UTC");
  const protocol::Time now = utc(2023, 12, 13, 14, 0);
  constexpr auto k_max = std::numeric_limits<protocol::Time>::max();
  constexpr auto k_min = std::numeric_limits<protocol::Time>::min();
  EXPECT_EQ(TimeWords(now, Clock::H24)(k_max), "9223372036854775807");
  EXPECT_EQ(TimeWords(now, Clock::H12)(k_min), "-9223372036854775808");
  // A now the calendar cannot hold makes every day another day.
  EXPECT_EQ(TimeWords(k_max, Clock::H24)(now), "13 Dec 14:00");
}

TEST(TimeWords, TodayIsTheLocalDate) {
  // Ten hours east of UTC: 15:00 UTC on the 13th is 01:00 on the 14th there.
  const TimeZone zone("XYZ-10");
  const protocol::Time now = utc(2023, 12, 13, 15, 0);
  EXPECT_EQ(TimeWords(now, Clock::H24)(now), "01:00");
  EXPECT_EQ(TimeWords(now, Clock::H24)(utc(2023, 12, 13, 13, 59)), "13 Dec 23:59");
  EXPECT_EQ(TimeWords(now, Clock::H24)(utc(2023, 12, 13, 14, 0)), "00:00");
}

TEST(TimeWords, FollowsTheClockInForceAtEachCall) {
  const TimeZone zone("UTC");
  testing_support::TempDir dir;
  const testing_support::ScopedEnv user_dir("VELTO_USER_DIR", dir.path().string());
  settings::load_settings();
  const protocol::Time now = utc(2023, 12, 13, 14, 0);
  const protocol::Time t = utc(2023, 12, 13, 9, 5);
  EXPECT_EQ(status::time_in_words(t, now), "09:05");
  ASSERT_TRUE(settings::set_clock(Clock::H12).has_value());
  EXPECT_EQ(status::time_in_words(t, now), "9:05 AM");
  EXPECT_EQ(TimeWords(now)(utc(2023, 12, 12, 21, 30)), "12 Dec 9:30 PM");
  ASSERT_TRUE(settings::set_clock(Clock::H24).has_value());
  EXPECT_EQ(status::time_in_words(t, now), "09:05");
  // Without a now, today is the real one.
  EXPECT_EQ(status::time_in_words(utc(2001, 2, 3, 4, 5)), "3 Feb 04:05");
}

} // namespace
