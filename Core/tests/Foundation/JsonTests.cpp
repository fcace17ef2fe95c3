/*
 * Pins down the JSON form of the core types by encoding values, comparing the exact text, and
 * decoding them again. Reading, with its toJSON and fromJSON pair, stands for an ordinary record;
 * the later tests cover numbers, dates, durations, maps, enumerations and UUIDs on their own.
 * Decoding returns either a value or an error that carries a path and a reason, so refusals are
 * checked as results, not as exceptions. The expected texts are literal, so a change in key order,
 * number format or rounding shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <map>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::core {
namespace json_tests {

// The name space closes after this enumeration because a specialization of EnumCases has to be
// declared in a name space that encloses the template. It must also come before the first code
// that encodes or decodes a Kind.
enum class Kind { app, terminal, system };

}  // namespace json_tests

template <>
struct EnumCases<json_tests::Kind> {
  using Kind = json_tests::Kind;
  // The texts are matched exactly when decoding, so "App" is refused further down. The size 3 has
  // to follow the enumeration: with too small a size this does not compile, and with too large a
  // one the spare entries would pair Kind::app with a blank text.
  static constexpr std::array<std::pair<Kind, std::string_view>, 3> values{
      {{Kind::app, "app"}, {Kind::terminal, "terminal"}, {Kind::system, "system"}}};
};

namespace json_tests {

// A record with one field of every kind the helpers handle.
struct Reading {
  std::int32_t pid = 0;
  std::string name;
  std::optional<std::string> path;
  Date start;
  Duration cpu{};
  std::uint64_t bytes = 0;
  bool complete = false;
  Kind kind = Kind::app;
  std::vector<std::string> tags;
  double ratio = 0;
  // The comparison covers every member, ratio included. A Reading whose ratio is NaN is therefore
  // unequal even to itself, and the NaN test has to look at the field alone.
  friend bool operator==(const Reading&, const Reading&) = default;
};

// The order of the field calls is the order of the keys in the text. An absent path adds no key at
// all, rather than a null.
void toJSON(json::Value& out, const Reading& r, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("pid", r.pid)
      .field("name", r.name)
      .field("path", r.path)
      .field("start", r.start)
      .field("cpu", r.cpu)
      .field("bytes", r.bytes)
      .field("complete", r.complete)
      .field("kind", r.kind)
      .field("tags", r.tags)
      .field("ratio", r.ratio);
}

void fromJSON(const json::Value& in, Reading& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  // The braces fill Reading by position and are evaluated from left to right, so a change in the
  // order of the members has to be made here too. Failures are not looked at here: they go through
  // the decoder d and come out as the error of json::decode.
  r = Reading{o.required<std::int32_t>("pid"),   o.required<std::string>("name"),
              o.optional<std::string>("path"),  o.required<Date>("start"),
              o.required<Duration>("cpu"),      o.required<std::uint64_t>("bytes"),
              o.required<bool>("complete"),     o.required<Kind>("kind"),
              o.required<std::vector<std::string>>("tags"), o.required<double>("ratio")};
}

Reading sample() {
  // The values sit at the edges of the format. The time has a half second that a double holds
  // exactly, bytes is 2^64 - 1, which a double could not hold, and ratio is a whole number that
  // must be written as 2, not 2.0.
  return Reading{42, "Safari", std::nullopt, dateFromReference(725000000.5), std::chrono::milliseconds(1500),
                 18446744073709551615ull, true, Kind::terminal, {"a", "b"}, 2.0};
}

TEST(Json, WritesFieldsInDeclarationOrderAndLeavesOutAbsentOptionals) {
  // 1500 ms are 1.5e18 attoseconds. That is below 2^64, so the first number of the cpu pair is 0
  // and the second holds it all.
  EXPECT_EQ(json::encodeText(sample()),
            R"({"pid":42,"name":"Safari","start":725000000.5,"cpu":[0,1500000000000000000],)"
            R"("bytes":18446744073709551615,"complete":true,"kind":"terminal","tags":["a","b"],"ratio":2})");
  auto withPath = sample();
  withPath.path = "/usr/bin/x";
  auto text = json::encodeText(withPath);
  EXPECT_NE(text.find(R"("name":"Safari","path":"/usr/bin/x","start")"), std::string::npos) << text;
}

TEST(Json, RoundTripsAndReadsMissingOrNullOptionalsAsAbsent) {
  auto r = sample();
  // The result holds a value or an error, and comparing it with r is false for an error, so this
  // one check covers both success and content.
  EXPECT_EQ(json::decodeText<Reading>(json::encodeText(r)), r);
  r.path = "p";
  EXPECT_EQ(json::decodeText<Reading>(json::encodeText(r)), r);

  auto v = json::encode(sample());
  // The sample has no path, so its key was missing from v; this adds it as an explicit null, which
  // must read the same way. For a required key null is an error, as the next test shows.
  v["path"] = nullptr;
  v["unknownKey"] = "ignored";
  auto decoded = json::decode<Reading>(v);
  ASSERT_TRUE(decoded) << decoded.error().describe();
  EXPECT_EQ(decoded->path, std::nullopt);
}

TEST(Json, BadRecordsFailWhole) {
  struct Case {
    const char* what;
    std::function<void(json::Value&)> damage;
    std::string path;
  };
  // Each entry damages one thing and names the path the error must report. 3000000000 is above the
  // int32 limit of 2147483647, and for a wrong element the path includes its index, as in tags[1].
  const Case cases[] = {
      {"missing key", [](json::Value& v) { v.erase("name"); }, "name"},
      {"text for a number", [](json::Value& v) { v["pid"] = "42"; }, "pid"},
      {"number for a Boolean", [](json::Value& v) { v["complete"] = 1; }, "complete"},
      {"int32 overflow", [](json::Value& v) { v["pid"] = 3000000000u; }, "pid"},
      {"negative unsigned", [](json::Value& v) { v["bytes"] = -1; }, "bytes"},
      {"fraction for an integer", [](json::Value& v) { v["pid"] = 4.5; }, "pid"},
      {"unknown case", [](json::Value& v) { v["kind"] = "App"; }, "kind"},
      {"wrong element type", [](json::Value& v) { v["tags"][1] = 7; }, "tags[1]"},
      {"duration of one integer", [](json::Value& v) { v["cpu"] = json::Value::array({1}); }, "cpu"},
      {"null for a required key", [](json::Value& v) { v["name"] = nullptr; }, "name"},
  };
  for (const auto& c : cases) {
    // A new encoding for every case keeps the damage of one from hiding that of the next.
    auto v = json::encode(sample());
    c.damage(v);
    auto decoded = json::decode<Reading>(v);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().path, c.path) << c.what << ": " << decoded.error().describe();
  }
  // Well-formed JSON of the wrong shape fails as well: a record has to be an object.
  EXPECT_FALSE(json::decodeText<Reading>("[1,2]"));
  auto syntax = json::decodeText<Reading>("{\"pid\":");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().reason, "not valid JSON");
}

TEST(Json, NotANumberSurvivesAsNull) {
  auto r = sample();
  // JSON has no way to write NaN, so it becomes null, and a required double accepts null and turns
  // it back into NaN. A required text does not accept null.
  r.ratio = std::numeric_limits<double>::quiet_NaN();
  auto text = json::encodeText(r);
  EXPECT_NE(text.find(R"("ratio":null)"), std::string::npos) << text;
  auto back = json::decodeText<Reading>(text);
  ASSERT_TRUE(back) << back.error().describe();
  EXPECT_TRUE(std::isnan(back->ratio));
}

TEST(Json, IntegralFloatsReadAsIntegers) {
  // A float is accepted for an integer when it has no fraction, so 7.0 reads as 7 while 4.5 was
  // refused above. The range of the target type is still checked: 255 fits a uint8, 256 does not.
  EXPECT_EQ(json::decode<std::int32_t>(json::Value(7.0)), 7);
  EXPECT_EQ(json::decode<std::uint8_t>(json::Value(255)), 255);
  EXPECT_FALSE(json::decode<std::uint8_t>(json::Value(256)));
  EXPECT_EQ(json::decode<std::int64_t>(json::Value(INT64_MIN)), INT64_MIN);
}

TEST(Json, DatesAreReferenceSecondsAndWholeNumbersHaveNoFraction) {
  EXPECT_EQ(json::encodeText(dateFromReference(0)), "0");
  EXPECT_EQ(json::encodeText(dateFromReference(725000000)), "725000000");
  EXPECT_EQ(json::encodeText(dateFromReference(-1.25)), "-1.25");
  // Awkward fractions survive the text form unchanged.
  const double awkward = 787654321.1234567;
  // The text must carry enough digits to give back the same double, since the two dates are
  // compared exactly.
  EXPECT_EQ(json::decodeText<Date>(json::encodeText(dateFromReference(awkward))), dateFromReference(awkward));
  // The reference time is 2001-01-01T00:00:00Z, which is 978307200 seconds after the Unix epoch.
  EXPECT_EQ(ReferenceClock::fromUnixSeconds(978307200.0), dateFromReference(0));

  json::Options iso{json::DateForm::iso8601};
  EXPECT_EQ(json::encodeText(dateFromReference(0), iso), R"("2001-01-01T00:00:00Z")");
  // The offset is taken off: 20:00 at +01:00 is 19:00 UTC, or 1797447600 Unix seconds.
  EXPECT_EQ(json::decodeText<Date>(R"("2026-12-16T20:00:00+01:00")", iso),
            ReferenceClock::fromUnixSeconds(1797447600.0));
  // A space in place of the T, and no zone, is refused. In the default form a date must be a
  // number, so the quoted number below fails too.
  EXPECT_FALSE(json::decodeText<Date>(R"("2026-12-16 20:00:00")", iso));
  EXPECT_FALSE(json::decodeText<Date>("\"725000000\""));
}

TEST(Json, DurationsAreExactAttosecondPairs) {
  using namespace std::chrono;
  struct Case {
    Duration duration;
    const char* text;
  };
  // A pair [h,l] stands for h * 2^64 + l attoseconds, with l unsigned. 60 s are 6e19 = 3 * 2^64 +
  // 4659767778871345152. For -1 s the high part is -1 and the low part makes up the difference:
  // 2^64 - 1e18 = 17446744073709551616.
  const Case cases[] = {
      {std::chrono::seconds(1), "[0,1000000000000000000]"},
      {std::chrono::seconds(60), "[3,4659767778871345152]"},
      {minutes(5), "[16,4852094820647174144]"},
      {minutes(10), "[32,9704189641294348288]"},
      {hours(1), "[195,2884905626637434880]"},
      {hours(24), "[4683,13897502818169782272]"},
      {std::chrono::seconds(-1), "[-1,17446744073709551616]"},
      {Duration(0), "[0,0]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::encodeText(c.duration), c.text);
    EXPECT_EQ(json::decodeText<Duration>(c.text), c.duration) << c.text;
  }
  // Sub-nanosecond remainders round to the nearest nanosecond.
  EXPECT_EQ(json::decodeText<Duration>("[0,1500000000]"), Duration(2));
  // Only the high number carries the sign, so a negative low one is refused.
  EXPECT_FALSE(json::decodeText<Duration>("[0,-1]"));
  EXPECT_FALSE(json::decodeText<Duration>("[9223372036854775807,0]"));
}

TEST(Json, DurationsOutsideTheNanosecondRangeFailToDecode) {
  // The pair spans 128 bits; the nanosecond count only 64.
  for (const char* outside : {"[9223372036854775807,18446744073709551615]", "[-9223372036854775808,0]",
                              "[-9223372036854775808,18446744073709551615]", "[9223372036854775807,0]",
                              "[499999999,18446744073209551616]",    // the largest plus half a nanosecond
                              "[-500000001,18446744073209551616]"})  // the smallest minus half a nanosecond
    EXPECT_FALSE(json::decodeText<Duration>(outside)) << outside;
  // Just inside, the rounding lands on the edges themselves.
  EXPECT_EQ(json::decodeText<Duration>("[499999999,18446744073209551615]"), Duration::max());
  // This pair is one attosecond less than half a nanosecond below the smallest duration, so it
  // still rounds to it. One attosecond lower, as in the list above, it is refused.
  EXPECT_EQ(json::decodeText<Duration>("[-500000001,18446744073209551617]"), Duration::min());
  for (Duration edge : {Duration::max(), Duration::min()})
    EXPECT_EQ(json::decodeText<Duration>(json::encodeText(edge)), edge);
}

TEST(Json, DatesOutsideYearsOneThroughNineThousandNineHundredNinetyNineAreRefused) {
  const json::Options iso{json::DateForm::iso8601};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;    // since 2001-01-01
    const char* text;  // the ISO form; null where it has none
  };
  // The second entry is half a second before the year 10000. Its text must drop the fraction,
  // because rounding up would give a year with five digits.
  const Case inside[] = {
      {-63113904000.0, "0001-01-01T00:00:00Z"},
      {252423993599.5, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : inside) {
    EXPECT_EQ(json::formatISO8601(dateFromReference(c.seconds)), c.text);
    EXPECT_EQ(json::decode<Date>(json::Value(c.seconds)), dateFromReference(c.seconds)) << c.seconds;
  }
  // The first two values lie just outside, by half a second below year 1 and at the first instant
  // of year 10000. All of them are refused when read, have no ISO form and are written as null, so
  // no date text is made up for them.
  for (double seconds : {-63113904000.5, 252423993600.0, 1e300, -1e300, nan, inf, -inf}) {
    EXPECT_FALSE(json::decode<Date>(json::Value(seconds))) << seconds;
    EXPECT_EQ(json::formatISO8601(dateFromReference(seconds)), std::nullopt) << seconds;
    EXPECT_EQ(json::encodeText(dateFromReference(seconds), iso), "null") << seconds;
  }
  EXPECT_FALSE(json::decodeText<Date>("1e300"));
  // The offset counts towards the range. 9999-12-31T23:59:59 at -00:01 is 59 seconds into the year
  // 10000 in UTC, and 0001-01-01T00:00:00 at +00:01 falls in year 0.
  for (const char* text : {R"("0000-12-31T23:59:59Z")", R"("9999-12-31T23:59:59-00:01")",
                           R"("0001-01-01T00:00:00+00:01")", R"("-001-01-01T00:00:00Z")"})
    EXPECT_FALSE(json::decodeText<Date>(text, iso)) << text;
  EXPECT_EQ(json::decodeText<Date>(R"("9999-12-31T23:59:59.5Z")", iso), dateFromReference(252423993599.5));
}

TEST(Json, DocumentsNestedDeeperThanTheLimitAreRefused) {
  auto nested = [](int depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::string brackets(100, '[');
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
    json::Comments comments = json::Comments::refused;
  };
  // The limit is 64 open levels, counted only for brackets that are structure. The 100 brackets
  // inside texts and comments would pass the limit if they were counted. In the last case each
  // opening is followed by a commented closing; a count that took those for real would never reach
  // 65.
  const Case cases[] = {
      {"arrays at the limit", nested(64, "[", "1", "]"), true},
      {"arrays past it", nested(65, "[", "1", "]"), false},
      {"objects past it", nested(65, R"({"a":)", "1", "}"), false},
      {"a file nested 200,000 deep", nested(200000, "[", "", "]"), false},
      {"brackets in a text", "[\"" + brackets + "\"]", true},
      {"brackets after an escaped quote", "[\"\\\"" + brackets + "\"]", true},
      {"brackets in comments", "[// " + brackets + "\n/* " + brackets + " */1]", true, json::Comments::ignored},
      {"closings hidden in comments", nested(65, "[/*]*/", "", "]"), false, json::Comments::ignored},
  };
  for (const auto& c : cases) {
    auto parsed = json::parse(c.text, c.comments);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.what;
    // Both ways of parsing must apply the same limit.
    EXPECT_EQ(json::parseSorted(c.text, c.comments).has_value(), c.accepted) << c.what;
    if (!c.accepted && !parsed) {
      EXPECT_EQ(parsed.error().describe(), "nested deeper than 64 levels") << c.what;
    }
  }
}

TEST(Json, MapsKeyedByTextAreObjectsAndOthersFlatArrays) {
  std::map<std::string, int> byText{{"b", 2}, {"a", 1}};
  EXPECT_EQ(json::encodeText(byText), R"({"a":1,"b":2})");
  // A Kind key is written as its text, yet the map is still a flat array of key, value, key,
  // value. Entries follow the order of the enumeration, so app precedes system.
  std::map<Kind, int> byKind{{Kind::system, 3}, {Kind::app, 1}};
  EXPECT_EQ(json::encodeText(byKind), R"(["app",1,"system",3])");
  using KindMap = std::map<Kind, int>;
  EXPECT_EQ(json::decodeText<KindMap>(R"(["app",1,"system",3])"), byKind);
  // An odd number of elements leaves a key without its value and is refused, as is a key that
  // names no case.
  EXPECT_FALSE(json::decodeText<KindMap>(R"(["app",1,"system"])"));
  EXPECT_FALSE(json::decodeText<KindMap>(R"(["apps",1])"));
}

TEST(Json, EnumerationsWithValuesHaveOneCaseKey) {
  json::Value v;
  // writeCase returns the object under the case's key, so values are added to it directly. A case
  // without values keeps an empty object, as "none" shows below.
  json::writeCase(v, "process")["_0"] = 501;
  EXPECT_EQ(json::dump(v), R"({"process":{"_0":501}})");
  json::Value empty;
  json::writeCase(empty, "none");
  EXPECT_EQ(json::dump(empty), R"({"none":{}})");

  json::Decoder d;
  auto c = json::readCase(v, d);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, "process");
  EXPECT_EQ((*c->second)["_0"], 501);

  // The value must be an object with exactly one key whose own value is an object. Each bad text
  // breaks one part of that, and the failure must also be recorded in the decoder, so each text
  // gets a new one.
  for (const char* bad : {R"({"a":{},"b":{}})", R"({})", R"({"a":5})", R"("a")"}) {
    json::Decoder failing;
    EXPECT_FALSE(json::readCase(*json::parse(bad), failing)) << bad;
    EXPECT_TRUE(failing.failed()) << bad;
  }
}

TEST(Json, SortedFormAndHostileText) {
  json::Value v = json::Value::object();
  v["zeta"] = 1;
  v["alpha"] = json::Value::object({{"y", 1}, {"b", 2}});
  // Keys keep the order in which they were added unless sorted is called, which also sorts the
  // nested objects.
  EXPECT_EQ(json::dump(v), R"({"zeta":1,"alpha":{"y":1,"b":2}})");
  EXPECT_EQ(json::dump(json::sorted(v)), R"({"alpha":{"b":2,"y":1},"zeta":1})");
  // Linux process names are bytes; a name that is not UTF-8 must not break the document.
  EXPECT_NO_THROW(json::encodeText(std::string("bad\xff\xfename")));
  EXPECT_EQ(json::encodeText(std::string("a\"b\n")), R"("a\"b\n")");
}

TEST(Json, UUIDsAreUpperCaseText) {
  // Lower case is accepted when parsing and upper case is always written. The dashes are required.
  auto u = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(u);
  EXPECT_EQ(json::encodeText(*u), R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")");
  EXPECT_EQ(json::decodeText<UUID>(json::encodeText(*u)), *u);
  EXPECT_FALSE(json::decodeText<UUID>(R"("E621E1F8C36C495A93FC0C247A3E6E5F")"));
  EXPECT_FALSE(UUID::parse("g621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
  auto r = UUID::random();
  EXPECT_NE(r, UUID::random());
  // Index 14 is the first digit of the third group, after 8 digits, a dash, 4 digits and a dash.
  // It holds the version, 4 for random UUIDs.
  EXPECT_EQ(r.text()[14], '4');
}

}  // namespace json_tests
}  // namespace ombrelith::core
