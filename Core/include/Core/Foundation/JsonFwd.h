#pragma once

// The light half of the JSON helpers: what a record's header needs to declare
// its coding. Implementations include Core/JsonCoding.h in their .cpp files.
//
// A record declares, in its own namespace (found by argument-dependent lookup):
//   void toJSON(json::Value& out, const Record& value, json::Encoder& encoder);
//   void fromJSON(const json::Value& in, Record& value, json::Decoder& decoder);
// OMBRELITH_JSON_CODING(Record) writes both declarations; the record's .cpp
// defines both from its field list with OMBRELITH_JSON_FIELDS(Record) (see
// Record.h and JsonCoding.h).

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ombrelith::core::json {

// Objects keep their keys in the order they were written (records are
// written in field order); SortedValue is for files whose keys must be sorted.
using Value = nlohmann::ordered_json;
using SortedValue = nlohmann::json;

struct DecodeError {
  std::string path;    // where decoding stopped, for example "processes[3].pid"
  std::string reason;  // what was wrong there
  std::string describe() const;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
using Result = std::expected<T, DecodeError>;

enum class DateForm {
  referenceSeconds,  // a number of seconds since 2001-01-01 00:00:00 UTC
  iso8601,           // "2026-12-16T19:54:15Z"
};

struct Options {
  DateForm dates = DateForm::referenceSeconds;
};

class Encoder;
class Decoder;

}  // namespace ombrelith::core::json

#define OMBRELITH_JSON_CODING(Type)                                                                \
  void toJSON(::ombrelith::core::json::Value& out, const Type& value,                             \
              ::ombrelith::core::json::Encoder& encoder);                                          \
  void fromJSON(const ::ombrelith::core::json::Value& in, Type& value,                            \
                ::ombrelith::core::json::Decoder& decoder)
