#pragma once

// One way to hash values: combine the hashes of every part in order, so equal
// values hash equally. A text-valued enumeration hashes as its text. Records
// do not write a std::hash of their own: they declare their field list with
// OMBRELITH_RECORD (see Record.h) and hash through it. hashFields is for the
// few types whose parts are not a record's fields.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashValue(const T& value);

namespace detail {
template <class T>
struct Hasher {
  std::size_t operator()(const T& v) const {
    if constexpr (TextEnum<T>)
      return std::hash<std::string_view>{}(toString(v));
    else if constexpr (std::is_enum_v<T>)
      return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(v));
    else
      return std::hash<T>{}(v);
  }
};
template <class R, class P>
struct Hasher<std::chrono::duration<R, P>> {
  std::size_t operator()(const std::chrono::duration<R, P>& d) const { return std::hash<R>{}(d.count()); }
};
template <class T, std::size_t N>
struct Hasher<std::array<T, N>> {
  std::size_t operator()(const std::array<T, N>& a) const {
    std::size_t seed = N;
    for (const auto& e : a) hashCombine(seed, hashValue(e));
    return seed;
  }
};
template <class T>
struct Hasher<std::optional<T>> {
  std::size_t operator()(const std::optional<T>& o) const { return o ? hashValue(*o) + 1 : 0; }
};
template <class A, class B>
struct Hasher<std::pair<A, B>> {
  std::size_t operator()(const std::pair<A, B>& p) const {
    std::size_t seed = hashValue(p.first);
    hashCombine(seed, hashValue(p.second));
    return seed;
  }
};
template <class T, class A>
struct Hasher<std::vector<T, A>> {
  std::size_t operator()(const std::vector<T, A>& v) const {
    std::size_t seed = v.size();
    for (const auto& e : v) hashCombine(seed, hashValue(e));
    return seed;
  }
};
template <class T, class C, class A>
struct Hasher<std::set<T, C, A>> {
  std::size_t operator()(const std::set<T, C, A>& v) const {
    std::size_t seed = v.size();
    for (const auto& e : v) hashCombine(seed, hashValue(e));
    return seed;
  }
};
template <class K, class V, class C, class A>
struct Hasher<std::map<K, V, C, A>> {
  std::size_t operator()(const std::map<K, V, C, A>& m) const {
    std::size_t seed = m.size();
    for (const auto& [k, v] : m) {
      hashCombine(seed, hashValue(k));
      hashCombine(seed, hashValue(v));
    }
    return seed;
  }
};
template <class... Ts>
struct Hasher<std::variant<Ts...>> {
  std::size_t operator()(const std::variant<Ts...>& v) const {
    std::size_t seed = v.index();
    std::visit([&](const auto& x) { hashCombine(seed, hashValue(x)); }, v);
    return seed;
  }
};
}  // namespace detail

template <class T>
std::size_t hashValue(const T& value) {
  return detail::Hasher<T>{}(value);
}

template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
  std::size_t seed = 0;
  (hashCombine(seed, hashValue(fields)), ...);
  return seed;
}

}  // namespace ombrelith::core
