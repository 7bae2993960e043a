#pragma once
// Every point in time the tray shows, in words: "16:52" today, "3 Mar 16:52" on another day,
// on the 24-hour or 12-hour clock of the tray's settings, in the device's time zone.

#include "protocol/messages.hpp"
#include "settings/settings.hpp"

#include <string>

namespace status {

// The current time in whole seconds since the Unix epoch; 0 when the clock reads before 1970.
protocol::Time unix_now();

// Writes many times against one "today" and one clock, so a list of times costs one clock read.
class TimeWords {
public:
  // Today is now's local date; the clock is the one in force at construction.
  explicit TimeWords(protocol::Time now);
  TimeWords(protocol::Time now, settings::Clock clock);

  // "%H:%M" or "%-I:%M %p", after "%-d %b " when t falls on another local date than today (no year).
  // A time the local calendar cannot hold is written as its number of seconds.
  std::string operator()(protocol::Time t) const;
  void append(std::string& out, protocol::Time t) const;

private:
  settings::Clock m_clock;
  bool m_today_known = false;
  int m_today_year = 0;
  int m_today_day = 0; // day of the year
};

// t in words against the current time and clock; both are read at each call.
std::string time_in_words(protocol::Time t);

// t in words with `now` as the current time and the clock in force.
std::string time_in_words(protocol::Time t, protocol::Time now);

} // namespace status
