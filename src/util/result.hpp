#pragma once
// A value or a sentence for a person: how every fallible operation reports back.
// Member names follow std::expected so that a later move to C++23 is mechanical.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace util {

// The failure side of a Result: a sentence without a final full stop.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T> class [[nodiscard]] Result {
public:
  Result(T held) : m_data(std::in_place_index<0>, std::move(held)) {}
  Result(Failure failure) : m_data(std::in_place_index<1>, std::move(failure.text)) {}

  bool has_value() const { return m_data.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(m_data); }
  const T& value() const& { assert(has_value()); return std::get<0>(m_data); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(m_data)); }
  const std::string& error() const { assert(!has_value()); return std::get<1>(m_data); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

private:
  std::variant<T, std::string> m_data;
};

template <> class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Failure failure) : m_error(std::move(failure.text)), m_failed(true) {}

  bool has_value() const { return !m_failed; }
  explicit operator bool() const { return has_value(); }
  const std::string& error() const { assert(m_failed); return m_error; }

private:
  std::string m_error;
  bool m_failed = false;
};

// The first failure among several results, in the order given; nullptr when all hold values.
template <typename... Results> const std::string* first_failure(const Results&... results) {
  const std::string* found = nullptr;
  ((found = (found == nullptr && !results.has_value()) ? &results.error() : found), ...);
  return found;
}

} // namespace util
