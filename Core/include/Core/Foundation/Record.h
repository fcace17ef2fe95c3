#pragma once

// One field list per record. A record names its fields once, right after the
// struct, and its hash and JSON form are derived from that list (equality is
// the compiler's own `= default`):
//
//   struct DriveSpace {
//     std::uint64_t totalBytes = 0;
//     std::uint64_t availableBytes = 0;
//     friend bool operator==(const DriveSpace&, const DriveSpace&) = default;
//   };
//   OMBRELITH_RECORD(DriveSpace, totalBytes, availableBytes);
//   OMBRELITH_JSON_CODING(DriveSpace);  // if it has a JSON form
//
// and its .cpp defines the coding with OMBRELITH_JSON_FIELDS(DriveSpace) (see
// JsonCoding.h). Each field's JSON key is its member's name, in list order,
// which is the struct's order. A field whose key may be missing and then keeps
// the struct's default is listed by hand with IfMissing::keepsDefault:
//
//   constexpr auto recordFields(std::type_identity<AlertState>) {
//     return [](auto&& visit) {
//       return visit(field("lastFired", &AlertState::lastFired),
//                    field("levelAtLastAlert", &AlertState::levelAtLastAlert, IfMissing::keepsDefault));
//     };
//   }
//
// A field list is a function that hands every field to a visitor at once,
// `fieldsOf<R>()([](const auto&... field) { ... })`, rather than a std::tuple:
// the headers that declare records are read by most of the build, and
// building a tuple of a record's fields (its constructors' constraints, for
// every element) cost about twice as much as all the rest of those headers.
//
// The list is checked against the struct when it is declared: it names every
// member exactly once, so a member added without listing it fails the build.
// The list is a function found by argument-dependent lookup (not a trait to
// specialise) so a record in any namespace, or nested in a class, declares it
// where it stands.

#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>

#include "Core/Foundation/Hashing.h"

namespace ombrelith::core {

// What reading a record does when a field's key is missing. An optional field
// is simply absent; any other field fails the record unless it keeps its default.
enum class IfMissing { fails, keepsDefault };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  IfMissing ifMissing = IfMissing::fails;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, IfMissing ifMissing = IfMissing::fails) {
  return {key, member, ifMissing};
}

// Only the records' own overloads, found by argument-dependent lookup, count.
void recordFields() = delete;

template <class R>
concept Record = requires {
  recordFields(std::type_identity<R>{});
};

template <Record R>
constexpr auto fieldsOf() {
  return recordFields(std::type_identity<R>{});
}

namespace detail {

// Stands in for any member when counting an aggregate's members.
struct AnyMember {
  template <class T>
  operator T&() const;
};

template <class R, std::size_t... I>
constexpr bool initialisesFrom(std::index_sequence<I...>) {
  return requires { R{(static_cast<void>(I), AnyMember{})...}; };
}

// An aggregate takes up to as many initialisers as it has members, so it has
// exactly N when N initialise it and N + 1 do not. Two trials rather than a
// count up from zero: each trial converts to every member's type, and the
// headers that declare records are read by most of the build.
template <class R, std::size_t N>
constexpr bool hasMemberCount() {
  return initialisesFrom<R>(std::make_index_sequence<N>{}) && !initialisesFrom<R>(std::make_index_sequence<N + 1>{});
}

template <class A, class B>
constexpr bool sameMember(const A& a, const B& b) {
  if constexpr (std::is_same_v<A, B>)
    return a.member == b.member;
  else
    return false;
}

}  // namespace detail

// True when the list names no member twice and, for an aggregate, names as
// many members as the struct has: together, every member exactly once.
template <Record R>
constexpr bool listsEveryMemberOnce() {
  constexpr auto fields = fieldsOf<R>();
  constexpr std::size_t listed = fields([](const auto&... f) { return sizeof...(f); });
  // Each field matches itself; any further match is a member listed twice.
  constexpr std::size_t matches = fields([](const auto&... f) {
    std::size_t n = 0;
    [[maybe_unused]] auto count = [&](const auto& g) {
      return (std::size_t{0} + ... + std::size_t{detail::sameMember(f, g)});
    };
    ((n += count(f)), ...);
    return n;
  });
  if constexpr (std::is_aggregate_v<R>)
    return matches == listed && detail::hasMemberCount<R, listed>();
  else
    return matches == listed;
}

// The fields' hashes combined in list order, so equal records hash alike.
template <Record R>
std::size_t hashRecord(const R& record) {
  std::size_t seed = 0;
  fieldsOf<R>()([&](const auto&... f) { (hashCombine(seed, hashValue(record.*f.member)), ...); });
  return seed;
}

}  // namespace ombrelith::core

// Every record hashes through its field list.
template <ombrelith::core::Record R>
struct std::hash<R> {
  std::size_t operator()(const R& record) const { return ombrelith::core::hashRecord(record); }
};

// OMBRELITH_RECORD(Type, member, ...): the field list of Type, each key its
// member's name. Write it in Type's namespace, right after Type.
#define OMBRELITH_RECORD(Type, ...)                                                                                 \
  constexpr auto recordFields(::std::type_identity<Type>) {                                                         \
    return [](auto&& visit) { return visit(OMBRELITH_FOR_EACH_FIELD(OMBRELITH_RECORD_FIELD, Type, __VA_ARGS__)); }; \
  }                                                                                                                 \
  static_assert(::ombrelith::core::listsEveryMemberOnce<Type>(),                                                    \
                "OMBRELITH_RECORD(" #Type ", ...) must name every member of " #Type " exactly once")

#define OMBRELITH_RECORD_FIELD(Type, member) ::ombrelith::core::field(#member, &Type::member)

// A preprocessor loop: OMBRELITH_FOR_EACH_FIELD(m, T, a, b) is m(T, a), m(T, b).
#define OMBRELITH_FOR_EACH_FIELD(macro, Type, ...) \
  __VA_OPT__(OMBRELITH_FIELDS_EXPAND(OMBRELITH_FIELDS_STEP(macro, Type, __VA_ARGS__)))
#define OMBRELITH_FIELDS_STEP(macro, Type, first, ...) \
  macro(Type, first) __VA_OPT__(, OMBRELITH_FIELDS_AGAIN OMBRELITH_FIELDS_PARENS(macro, Type, __VA_ARGS__))
#define OMBRELITH_FIELDS_PARENS ()
#define OMBRELITH_FIELDS_AGAIN() OMBRELITH_FIELDS_STEP
#define OMBRELITH_FIELDS_EXPAND(...) \
  OMBRELITH_FIELDS_EXPAND3(OMBRELITH_FIELDS_EXPAND3(OMBRELITH_FIELDS_EXPAND3(OMBRELITH_FIELDS_EXPAND3(__VA_ARGS__))))
#define OMBRELITH_FIELDS_EXPAND3(...) \
  OMBRELITH_FIELDS_EXPAND2(OMBRELITH_FIELDS_EXPAND2(OMBRELITH_FIELDS_EXPAND2(OMBRELITH_FIELDS_EXPAND2(__VA_ARGS__))))
#define OMBRELITH_FIELDS_EXPAND2(...) \
  OMBRELITH_FIELDS_EXPAND1(OMBRELITH_FIELDS_EXPAND1(OMBRELITH_FIELDS_EXPAND1(OMBRELITH_FIELDS_EXPAND1(__VA_ARGS__))))
#define OMBRELITH_FIELDS_EXPAND1(...) __VA_ARGS__
