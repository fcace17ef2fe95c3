#pragma once

// The JSON helpers every record's coding uses. Include only from .cpp files:
// nlohmann/json.hpp is slow to compile.
//
// Rules, the same for every record:
// - objects are written in field order; an absent optional is left out;
// - reading, a missing or null key is an absent optional; a missing required
//   key, a value of the wrong JSON type, an integer out of the field's range or
//   an enumeration text that names no case fails the whole record;
// - keys a record does not know are ignored;
// - dates are seconds since 2001-01-01 UTC (or ISO 8601 where a file says so),
//   from year 1 through year 9999: a date outside that range (or not finite)
//   fails to decode, and an ISO 8601 form writes it as null;
// - durations are [high 64 bits signed, low 64 bits unsigned] of attoseconds;
// - a whole-valued double is written without a fraction ("3", not "3.0");
//   a double that is not finite is written as null and a required real reads
//   null back as NaN;
// - maps keyed by text are objects, maps keyed by anything else are flat
//   arrays alternating key and value;
// - an enumeration with values is {"case":{"_0":...}} (see writeCase/readCase).
//
// A record's coding is declared in its header with OMBRELITH_JSON_CODING(Type)
// next to its field list (OMBRELITH_RECORD, see Record.h), and defined in its
// .cpp with one line, OMBRELITH_JSON_FIELDS(Type): an object with one key per
// field, in list order. Only a record whose JSON has a shape of its own (an
// enumeration with values, a value checked beyond its type, a key computed
// from another) writes toJSON/fromJSON by hand with ObjectWriter/ObjectReader.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core::json {

class Encoder {
 public:
  explicit Encoder(Options options = {}) : options_(options) {}
  const Options& options() const { return options_; }

 private:
  Options options_;
};

// Collects the first failure of a decode together with the path to it. Once a
// decode has failed, further reads are skipped and the record is discarded.
class Decoder {
 public:
  explicit Decoder(Options options = {}) : options_(options) {}
  const Options& options() const { return options_; }

  bool failed() const { return error_.has_value(); }
  const std::optional<DecodeError>& error() const { return error_; }
  void fail(std::string reason);

  // Marks where the decoder is while a nested value is read.
  class Scope {
   public:
    Scope(Decoder& d, std::string segment) : d_(d), size_(d.path_.size()) { d_.path_ += segment; }
    ~Scope() { d_.path_.resize(size_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Decoder& d_;
    std::size_t size_;
  };
  Scope key(std::string_view name) {
    std::string segment;
    segment.reserve(name.size() + 1);
    if (!path_.empty()) segment.push_back('.');
    segment.append(name);
    return Scope(*this, std::move(segment));
  }
  Scope index(std::size_t i) { return Scope(*this, "[" + std::to_string(i) + "]"); }

 private:
  Options options_;
  std::string path_;
  std::optional<DecodeError> error_;
};

// ---- Primitive forms -------------------------------------------------------

// A double as JSON: whole values become integers so they print without ".0".
Value number(double value);

Value encodeDate(Date date, const Encoder& encoder);
std::optional<Date> decodeDate(const Value& in, Decoder& decoder);

Value encodeDuration(Duration duration);
std::optional<Duration> decodeDuration(const Value& in, Decoder& decoder);

// Both give nothing for a date outside years 1 through 9999.
std::optional<std::string> formatISO8601(Date date);
std::optional<Date> parseISO8601(std::string_view text);

// Reads a JSON integer (or an exactly whole float) into a 64-bit range check.
std::optional<std::int64_t> decodeSigned(const Value& in, std::int64_t min, std::int64_t max, Decoder& d);
std::optional<std::uint64_t> decodeUnsigned(const Value& in, std::uint64_t max, Decoder& d);

const char* typeName(const Value& v);

// ---- Generic dispatch ------------------------------------------------------

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
}  // namespace detail

template <class T>
void encodeValue(Value& out, const T& value, Encoder& encoder);
template <class T>
void decodeValue(const Value& in, T& out, Decoder& decoder);

template <class T>
void encodeValue(Value& out, const T& value, Encoder& encoder) {
  if constexpr (std::is_same_v<T, bool>) {
    out = value;
  } else if constexpr (std::is_integral_v<T>) {
    out = value;
  } else if constexpr (std::is_floating_point_v<T>) {
    out = number(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = value;
  } else if constexpr (std::is_same_v<T, Date>) {
    out = encodeDate(value, encoder);
  } else if constexpr (std::is_same_v<T, Duration>) {
    out = encodeDuration(value);
  } else if constexpr (TextEnum<T>) {
    out = std::string(toString(value));
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) encodeValue(out, *value, encoder);
    else out = nullptr;
  } else if constexpr (detail::IsVector<T>::value || detail::IsSet<T>::value) {
    out = Value::array();
    for (const auto& element : value) {
      Value item;
      encodeValue(item, element, encoder);
      out.push_back(std::move(item));
    }
  } else if constexpr (detail::IsMap<T>::value) {
    if constexpr (std::is_same_v<typename T::key_type, std::string>) {
      out = Value::object();
      for (const auto& [k, v] : value) encodeValue(out[k], v, encoder);
    } else {
      out = Value::array();
      for (const auto& [k, v] : value) {
        Value key, item;
        encodeValue(key, k, encoder);
        encodeValue(item, v, encoder);
        out.push_back(std::move(key));
        out.push_back(std::move(item));
      }
    }
  } else {
    toJSON(out, value, encoder);  // the record's own coding, found by ADL
  }
}

template <class T>
void decodeValue(const Value& in, T& out, Decoder& decoder) {
  if (decoder.failed()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_boolean()) return decoder.fail(std::string("expected a Boolean, found ") + typeName(in));
    out = in.get<bool>();
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    if (auto v = decodeSigned(in, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), decoder))
      out = static_cast<T>(*v);
  } else if constexpr (std::is_integral_v<T>) {
    if (auto v = decodeUnsigned(in, std::numeric_limits<T>::max(), decoder)) out = static_cast<T>(*v);
  } else if constexpr (std::is_floating_point_v<T>) {
    // A figure that was not a number is written as null (JSON has no NaN); it
    // reads back as NaN so the record survives the round trip.
    if (in.is_null()) {
      out = std::numeric_limits<T>::quiet_NaN();
      return;
    }
    if (!in.is_number()) return decoder.fail(std::string("expected a number, found ") + typeName(in));
    out = static_cast<T>(in.get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!in.is_string()) return decoder.fail(std::string("expected a text, found ") + typeName(in));
    out = in.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, Date>) {
    if (auto d = decodeDate(in, decoder)) out = *d;
  } else if constexpr (std::is_same_v<T, Duration>) {
    if (auto d = decodeDuration(in, decoder)) out = *d;
  } else if constexpr (TextEnum<T>) {
    if (!in.is_string()) return decoder.fail(std::string("expected a text, found ") + typeName(in));
    const auto& text = in.get_ref<const std::string&>();
    if (auto v = fromString<T>(text)) out = *v;
    else decoder.fail("unknown case \"" + text + "\"");
  } else if constexpr (detail::IsOptional<T>::value) {
    if (in.is_null()) {
      out.reset();
    } else {
      typename T::value_type v{};
      decodeValue(in, v, decoder);
      out = std::move(v);
    }
  } else if constexpr (detail::IsVector<T>::value || detail::IsSet<T>::value) {
    if (!in.is_array()) return decoder.fail(std::string("expected an array, found ") + typeName(in));
    out.clear();
    if constexpr (detail::IsVector<T>::value) out.reserve(in.size());
    for (std::size_t i = 0; i < in.size() && !decoder.failed(); ++i) {
      auto scope = decoder.index(i);
      typename T::value_type v{};
      decodeValue(in[i], v, decoder);
      if constexpr (detail::IsVector<T>::value) out.push_back(std::move(v));
      else out.insert(std::move(v));
    }
  } else if constexpr (detail::IsMap<T>::value) {
    out.clear();
    if constexpr (std::is_same_v<typename T::key_type, std::string>) {
      if (!in.is_object()) return decoder.fail(std::string("expected an object, found ") + typeName(in));
      for (const auto& [k, v] : in.items()) {
        auto scope = decoder.key(k);
        typename T::mapped_type value{};
        decodeValue(v, value, decoder);
        if (decoder.failed()) return;
        out.emplace(k, std::move(value));
      }
    } else {
      if (!in.is_array()) return decoder.fail(std::string("expected an array, found ") + typeName(in));
      if (in.size() % 2 != 0) return decoder.fail("a key without a value");
      for (std::size_t i = 0; i < in.size(); i += 2) {
        typename T::key_type key{};
        typename T::mapped_type value{};
        {
          auto scope = decoder.index(i);
          decodeValue(in[i], key, decoder);
        }
        {
          auto scope = decoder.index(i + 1);
          decodeValue(in[i + 1], value, decoder);
        }
        if (decoder.failed()) return;
        out.insert_or_assign(std::move(key), std::move(value));
      }
    }
  } else {
    fromJSON(in, out, decoder);  // the record's own coding, found by ADL
  }
}

// ---- Records ---------------------------------------------------------------

// Writes a record's fields in order; absent optionals are left out.
class ObjectWriter {
 public:
  ObjectWriter(Value& out, Encoder& encoder) : out_(out), encoder_(encoder) { out_ = Value::object(); }

  template <class T>
  ObjectWriter& field(std::string_view key, const T& value) {
    if constexpr (detail::IsOptional<T>::value) {
      if (!value) return *this;
    }
    Value item;
    encodeValue(item, value, encoder_);
    out_[std::string(key)] = std::move(item);
    return *this;
  }

 private:
  Value& out_;
  Encoder& encoder_;
};

// Reads a record's fields; the first problem fails the decoder.
class ObjectReader {
 public:
  ObjectReader(const Value& in, Decoder& decoder);

  // The value under a key, or null when the key is missing.
  const Value* find(std::string_view key) const;

  template <class T>
  T required(std::string_view key) {
    T value{};
    if (decoder_.failed()) return value;
    auto scope = decoder_.key(key);
    const Value* v = find(key);
    if (!v) {
      decoder_.fail("missing key");
      return value;
    }
    decodeValue(*v, value, decoder_);
    return value;
  }

  template <class T>
  std::optional<T> optional(std::string_view key) {
    if (decoder_.failed()) return std::nullopt;
    const Value* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    auto scope = decoder_.key(key);
    T value{};
    decodeValue(*v, value, decoder_);
    if (decoder_.failed()) return std::nullopt;
    return value;
  }

  // A key whose absence means a documented default rather than a failure.
  template <class T>
  T value(std::string_view key, T fallback) {
    auto v = optional<T>(key);
    return v ? std::move(*v) : std::move(fallback);
  }

  Decoder& decoder() { return decoder_; }

 private:
  const Value* object_ = nullptr;
  Decoder& decoder_;
};

// A record as the object of its field list: keys in list order, an absent
// optional left out. Reading, a missing optional field is absent, a field that
// keeps its default keeps the struct's default, and any other missing key
// fails the record.
template <Record R>
void writeFields(Value& out, const R& record, Encoder& encoder) {
  ObjectWriter writer(out, encoder);
  fieldsOf<R>()([&](const auto&... f) { (writer.field(f.key, record.*f.member), ...); });
}

template <Record R>
void readFields(const Value& in, R& record, Decoder& decoder) {
  ObjectReader reader(in, decoder);
  R value{};
  auto read = [&](const auto& f) {
    auto& member = value.*f.member;
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (detail::IsOptional<M>::value) {
      member = reader.optional<typename M::value_type>(f.key);
    } else {
      if (f.ifMissing == IfMissing::keepsDefault) member = reader.value<M>(f.key, std::move(member));
      else member = reader.required<M>(f.key);
    }
  };
  fieldsOf<R>()([&](const auto&... f) { (read(f), ...); });
  record = std::move(value);
}

// Enumerations with values: {"name": {...payload...}}. Returns the payload
// object to fill; a case without values keeps it empty ({}).
Value& writeCase(Value& out, std::string_view name);

// Reads the one key of an enumeration-with-values object. Fails (and returns
// nothing) unless `in` is an object with exactly one key holding an object.
std::optional<std::pair<std::string, const Value*>> readCase(const Value& in, Decoder& decoder);

// ---- Entry points ------------------------------------------------------------

template <class T>
Value encode(const T& value, Options options = {}) {
  Encoder encoder(options);
  Value out;
  encodeValue(out, value, encoder);
  return out;
}

template <class T>
Result<T> decode(const Value& in, Options options = {}) {
  Decoder decoder(options);
  T out{};
  decodeValue(in, out, decoder);
  if (decoder.failed()) return std::unexpected(*decoder.error());
  return out;
}

// Compact text; invalid UTF-8 in a text (process names are bytes on Linux)
// is replaced rather than failing the whole document.
std::string dump(const Value& value, int indent = -1);
std::string dump(const SortedValue& value, int indent = -1);

// Documents nested deeper than this are refused: writing one back, and most
// code that walks one, recurses once per level.
inline constexpr int maxNesting = 64;

enum class Comments { refused, ignored };

// Parses without throwing; a syntax error, or nesting deeper than maxNesting,
// is a DecodeError. Every JSON text from outside is parsed through one of these.
Result<Value> parse(std::string_view text, Comments comments = Comments::refused);
// The same for readers that want the document's keys sorted.
Result<SortedValue> parseSorted(std::string_view text, Comments comments = Comments::refused);

// The same document with every object's keys sorted, for files that must be.
SortedValue sorted(const Value& value);

template <class T>
std::string encodeText(const T& value, Options options = {}) {
  return dump(encode(value, options));
}

template <class T>
Result<T> decodeText(std::string_view text, Options options = {}) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return decode<T>(*parsed, options);
}

}  // namespace ombrelith::core::json

// Defines a record's declared coding from its field list; write it in the
// record's namespace in its .cpp file.
#define OMBRELITH_JSON_FIELDS(Type)                                                                 \
  void toJSON(::ombrelith::core::json::Value& out, const Type& value,                              \
              ::ombrelith::core::json::Encoder& encoder) {                                          \
    ::ombrelith::core::json::writeFields(out, value, encoder);                                      \
  }                                                                                                 \
  void fromJSON(const ::ombrelith::core::json::Value& in, Type& value,                             \
                ::ombrelith::core::json::Decoder& decoder) {                                        \
    ::ombrelith::core::json::readFields(in, value, decoder);                                        \
  }                                                                                                 \
  static_assert(true, "")
