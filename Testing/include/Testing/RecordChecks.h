#pragma once

// Checks that a record's field list reaches equality and hashing: starting
// from a sample, each listed field is changed in turn, and the changed record
// must differ from the sample and hash differently. A field left out of
// operator== (or hashed wrongly) fails here, where comparing a record's hash
// with the hash of its own copy never can.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::testing {

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

// Changes a value to a different one; false when it knows no way to.
template <class T>
bool change(T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    value = !value;
  } else if constexpr (core::TextEnum<T>) {
    const auto cases = core::allCases<T>();
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (cases[i] == value) {
        value = cases[(i + 1) % cases.size()];
        return cases.size() > 1;
      }
    value = cases[0];
  } else if constexpr (std::is_enum_v<T>) {
    value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) + 1);
  } else if constexpr (std::is_integral_v<T>) {
    value = static_cast<T>(value + 1);
  } else if constexpr (std::is_floating_point_v<T>) {
    value = std::isfinite(value) ? value + 1 + std::abs(value) : 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    value += "x";
  } else if constexpr (std::is_same_v<T, core::Date>) {
    value += std::chrono::seconds(1);
  } else if constexpr (std::is_same_v<T, core::Duration>) {
    value += std::chrono::seconds(1);
  } else if constexpr (std::is_same_v<T, core::UUID>) {
    value = core::UUID::random();
  } else if constexpr (IsOptional<T>::value) {
    if (value)
      value.reset();
    else
      value.emplace();
  } else if constexpr (IsVariant<T>::value) {
    if constexpr (std::variant_size_v<T> < 2) {
      return std::visit([](auto& alternative) { return change(alternative); }, value);
    } else {
      const std::size_t next = (value.index() + 1) % std::variant_size_v<T>;
      [&]<std::size_t... I>(std::index_sequence<I...>) { ((I == next ? (value.template emplace<I>(), 0) : 0), ...); }
      (std::make_index_sequence<std::variant_size_v<T>>{});
    }
  } else if constexpr (IsArray<T>::value) {
    return value.size() > 0 && change(value[0]);
  } else if constexpr (core::Record<T>) {
    // The first field that can change stands for the whole record.
    return core::fieldsOf<T>()([&](const auto&... f) { return (change(value.*f.member) || ...); });
  } else if constexpr (requires {
                         value.clear();
                         value.empty();
                         value.emplace();
                       }) {
    if (value.empty())
      value.emplace();  // a set or a map
    else
      value.clear();
  } else if constexpr (requires {
                         value.clear();
                         value.empty();
                         value.emplace_back();
                       }) {
    if (value.empty())
      value.emplace_back();
    else
      value.clear();
  } else {
    return false;
  }
  return true;
}

}  // namespace detail

// For each field of `sample`'s field list: a copy with only that field changed
// compares unequal to the sample and hashes differently.
template <core::Record R>
void expectEveryFieldCounts(const R& sample) {
  const std::hash<R> hash;
  auto check = [&](const auto& field) {
    R changed = sample;
    if (!detail::change(changed.*field.member)) {
      ADD_FAILURE() << "cannot change the field \"" << field.key << "\"";
      return;
    }
    EXPECT_FALSE(changed == sample) << "equality misses the field \"" << field.key << "\"";
    EXPECT_NE(hash(changed), hash(sample)) << "the hash misses the field \"" << field.key << "\"";
  };
  core::fieldsOf<R>()([&](const auto&... field) { (check(field), ...); });
}

}  // namespace ombrelith::testing
