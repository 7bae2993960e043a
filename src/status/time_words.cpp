#include "status/time_words.hpp"

#include <charconv>
#include <chrono>
#include <ctime>
#include <locale.h>

namespace status {
namespace {

// Month names and AM/PM in English whatever locale the process runs under (a GUI toolkit may
// have set the user's one).
locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool to_local(protocol::Time t, std::tm& local) {
  const auto seconds = static_cast<std::time_t>(t);
  return ::localtime_r(&seconds, &local) != nullptr;
}

std::size_t format(char* buffer, std::size_t size, const std::tm& local, settings::Clock clock,
                   bool with_date) {
  // Literal formats only, so the compiler checks each one.
  const locale_t locale = c_locale();
  if (clock == settings::Clock::H12) {
    return with_date ? ::strftime_l(buffer, size, "%-d %b %-I:%M %p", &local, locale)
                     : ::strftime_l(buffer, size, "%-I:%M %p", &local, locale);
  }
  return with_date ? ::strftime_l(buffer, size, "%-d %b %H:%M", &local, locale)
                   : ::strftime_l(buffer, size, "%H:%M", &local, locale);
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
  char buffer[64];
  const std::size_t length = format(buffer, sizeof buffer, local, m_clock, !today);
  out.append(buffer, length);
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
