#pragma once
// A value or why there is none: how every fallible operation reports back. Why is a sentence for a
// person unless a caller must branch on the kind of failure, which then has a type of its own
// (the daemon link's LinkError). Member names follow std::expected so that a later move to C++23 is
// mechanical.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace util {

// The failure side of a Result, as std::unexpected is std::expected's.
template <typename E> struct Unexpected {
  E error;
};
// The usual failure: a sentence without a final full stop.
using Failure = Unexpected<std::string>;

inline Failure fail(std::string text) {
  return Failure{std::move(text)};
}

template <typename T, typename E = std::string> class [[nodiscard]] Result {
public:
  // A value is copied or moved straight into place: no temporary of T between the caller and the
  // variant, which also keeps gcc's flow analysis from losing track of a moved-from temporary.
  Result(const T& held) : m_data(std::in_place_index<0>, held) {}
  Result(T&& held) : m_data(std::in_place_index<0>, std::move(held)) {}
  template <typename F>
    requires std::is_constructible_v<E, F&&>
  Result(Unexpected<F> failure) : m_data(std::in_place_index<1>, E(std::move(failure.error))) {}
  // A failure with a type of its own is returned as it is.
  Result(E error)
    requires(!std::is_same_v<E, std::string> && !std::is_same_v<E, T>)
      : m_data(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return m_data.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(m_data);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(m_data);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(m_data));
  }
  const E& error() const {
    assert(!has_value());
    return std::get<1>(m_data);
  }
  // The failure, to hand on from a function that fails for the same reason: `return read.failure();`.
  Unexpected<E> failure() const { return Unexpected<E>{error()}; }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

private:
  std::variant<T, E> m_data;
};

template <typename E> class [[nodiscard]] Result<void, E> {
public:
  Result() = default;
  template <typename F>
    requires std::is_constructible_v<E, F&&>
  Result(Unexpected<F> failure) : m_error(E(std::move(failure.error))) {}

  bool has_value() const { return !m_error.has_value(); }
  explicit operator bool() const { return has_value(); }
  const E& error() const {
    assert(m_error);
    return *m_error; // NOLINT(bugprone-unchecked-optional-access): asking a success for its error is a bug
  }
  Unexpected<E> failure() const { return Unexpected<E>{error()}; }

private:
  std::optional<E> m_error;
};

// The first failure among several results, in the order given; nullptr when all hold values.
template <typename... Results> const std::string* first_failure(const Results&... results) {
  const std::string* found = nullptr;
  ((found = (found == nullptr && !results.has_value()) ? &results.error() : found), ...);
  return found;
}

} // namespace util
