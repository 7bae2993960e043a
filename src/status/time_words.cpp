#include "status/time_words.hpp"

#include "i18n/fill.hpp"
#include "i18n/translate.hpp"

#include <charconv>
#include <chrono>
#include <ctime>

namespace status {
namespace {

bool to_local(protocol::Time t, std::tm& local) {
  const auto seconds = static_cast<std::time_t>(t);
  return ::localtime_r(&seconds, &local) != nullptr;
}

// Month names and the halves of the day from the catalogue, not from the C library: the person's
// language has them whether or not its system locale is installed.
const char* month_word(int month) {
  switch (month) {
  case 0:
    return i18n::trp("month", "Jan");
  case 1:
    return i18n::trp("month", "Feb");
  case 2:
    return i18n::trp("month", "Mar");
  case 3:
    return i18n::trp("month", "Apr");
  case 4:
    return i18n::trp("month", "May");
  case 5:
    return i18n::trp("month", "Jun");
  case 6:
    return i18n::trp("month", "Jul");
  case 7:
    return i18n::trp("month", "Aug");
  case 8:
    return i18n::trp("month", "Sep");
  case 9:
    return i18n::trp("month", "Oct");
  case 10:
    return i18n::trp("month", "Nov");
  default:
    return i18n::trp("month", "Dec");
  }
}

void append_two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Appends "16:52", or on the 12-hour clock "4:52 PM".
void append_clock(std::string& out, const std::tm& local, settings::Clock clock) {
  if (clock != settings::Clock::H12) {
    append_two_digits(out, local.tm_hour);
    out += ':';
    append_two_digits(out, local.tm_min);
    return;
  }
  std::string time = std::to_string(local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12);
  time += ':';
  append_two_digits(time, local.tm_min);
  // TRANSLATORS: {time} is a time on the 12-hour clock, such as 4:52.
  out += i18n::fill(local.tm_hour < 12 ? i18n::tr("{time} AM") : i18n::tr("{time} PM"), {{"time", time}});
}

} // namespace

protocol::Time unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<protocol::Time>(seconds);
}

TimeWords::TimeWords(protocol::Time now) : TimeWords(now, settings::current_clock()) {}

TimeWords::TimeWords(protocol::Time now, settings::Clock clock) : m_clock(clock) {
  std::tm local{};
  if (to_local(now, local)) {
    m_today_known = true;
    m_today_year = local.tm_year;
    m_today_day = local.tm_yday;
  }
}

void TimeWords::append(std::string& out, protocol::Time t) const {
  std::tm local{};
  if (!to_local(t, local)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, t).ptr;
    out.append(digits, end);
    return;
  }
  const bool today = m_today_known && local.tm_year == m_today_year && local.tm_yday == m_today_day;
  if (today) {
    append_clock(out, local, m_clock);
    return;
  }
  // TRANSLATORS: a time on another day than today: {day} is the day of the month, {month} its
  // short name, {time} the time of day; "3 Mar 16:52".
  const std::string_view pattern = i18n::tr("{day} {month} {time}");
  if (pattern == "{day} {month} {time}") {
    // As English writes it, without a pattern to fill: a list of times writes many.
    out += std::to_string(local.tm_mday);
    out += ' ';
    out += month_word(local.tm_mon);
    out += ' ';
    append_clock(out, local, m_clock);
    return;
  }
  std::string time;
  append_clock(time, local, m_clock);
  out += i18n::fill(
      pattern, {{"day", std::to_string(local.tm_mday)}, {"month", month_word(local.tm_mon)}, {"time", time}});
}

std::string TimeWords::operator()(protocol::Time t) const {
  std::string out;
  append(out, t);
  return out;
}

std::string time_in_words(protocol::Time t) {
  return TimeWords(unix_now())(t);
}

std::string time_in_words(protocol::Time t, protocol::Time now) {
  return TimeWords(now)(t);
}

} // namespace status
