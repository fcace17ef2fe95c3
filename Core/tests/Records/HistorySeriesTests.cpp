/*
 * Checks the records behind the history charts: their JSON form, the joining of a system counter
 * with recorded usage, and the text of store errors. Points and app totals are compared with exact
 * text, decoded back, and then damaged one field at a time to show that a bad record is refused
 * whole. The joining rules are laid out as a table around one span start, with the machine's start
 * moved before, onto or after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/HistoryStores.h"

namespace ombrelith::core {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SpanTotal. Moved into the test namespace below, it would no longer be found and a failed
// comparison would not print the total this way.
void PrintTo(const SpanTotal& t, std::ostream* os) {
  *os << "{" << t.value << (t.isLowerBound ? ", lower bound}" : "}");
}

namespace history_series_tests {

AppIdentity editor() {
  return AppIdentity{"com.example.editor", "Editor", "com.example.editor", "editor", AppIdentity::Kind::app};
}

TEST(HistorySeries, RecordsRoundTripInFieldOrder) {
  // Dates are written as a plain number of seconds from the reference date, and whole numbers
  // carry no decimal point, so the maximum reads 97.
  SeriesPoint point{dateFromReference(725000000), 12.5, 97};
  EXPECT_EQ(json::encodeText(point), R"({"at":725000000,"average":12.5,"maximum":97})");
  EXPECT_EQ(json::decodeText<SeriesPoint>(json::encodeText(point)), point);

  // The large value must come out as 1500000000, in full digits and without an exponent.
  AppTotal total{editor(), 1.5e9};
  EXPECT_EQ(json::encodeText(total),
            R"({"app":{"id":"com.example.editor","name":"Editor","bundleID":"com.example.editor",)"
            R"("iconKey":"editor","kind":"app"},"value":1500000000})");
  EXPECT_EQ(json::decodeText<AppTotal>(json::encodeText(total)), total);
  EXPECT_EQ(total.id(), "com.example.editor");

  // Extra keys are ignored.
  auto v = json::encode(total);
  v["rank"] = 1;
  EXPECT_EQ(json::decode<AppTotal>(v), total);
}

TEST(HistorySeries, BadRecordsFailWhole) {
  struct Damage {
    const char* what;
    std::function<void(json::Value&)> apply;
  };
  // A Boolean does not pass as a number, so a maximum of true is refused instead of read as 1.
  // Date text is refused as well, since a point's time is stored only as a number.
  const Damage pointDamages[] = {
      {"no at", [](json::Value& v) { v.erase("at"); }},
      {"no average", [](json::Value& v) { v.erase("average"); }},
      {"no maximum", [](json::Value& v) { v.erase("maximum"); }},
      {"maximum as a Boolean", [](json::Value& v) { v["maximum"] = true; }},
      {"average as text", [](json::Value& v) { v["average"] = "1"; }},
      {"at as text", [](json::Value& v) { v["at"] = "2026-01-01T00:00:00Z"; }},
  };
  for (const auto& damage : pointDamages) {
    auto v = json::encode(SeriesPoint{dateFromReference(1), 2, 3});
    damage.apply(v);
    EXPECT_FALSE(json::decode<SeriesPoint>(v)) << damage.what;
  }
  // The last row damages the nested app and not the total itself. A failure inside it has to fail
  // the whole total.
  const Damage totalDamages[] = {
      {"no value", [](json::Value& v) { v.erase("value"); }},
      {"no app", [](json::Value& v) { v.erase("app"); }},
      {"value as a Boolean", [](json::Value& v) { v["value"] = true; }},
      {"app of unknown kind", [](json::Value& v) { v["app"]["kind"] = "daemon"; }},
  };
  for (const auto& damage : totalDamages) {
    auto v = json::encode(AppTotal{editor(), 4});
    damage.apply(v);
    EXPECT_FALSE(json::decode<AppTotal>(v)) << damage.what;
  }
}

TEST(HistorySeries, CombineJoinsCounterAndRecord) {
  const Date spanStart = dateFromReference(1'000'000);
  auto at = [&](double secondsAfterStart) { return dateFromReference(1'000'000 + secondsAfterStart); };
  struct Case {
    const char* what;
    Date boot;
    // The counter runs from the machine's start and may be unavailable. beforeBoot is what was
    // recorded in the span before that start, and sinceStart is what was recorded over the whole
    // span.
    std::optional<std::uint64_t> sinceStartup;
    double beforeBoot;
    double sinceStart;
    std::optional<Date> firstRecorded;
    SpanTotal expected;
  };
  // Without a counter the record stands alone, giving 10 or 30. If the machine started at or after
  // the span's start, the counter is added to what was recorded before: 5000 + 20 = 5020. If it
  // started earlier, the counter also covers time outside the span, so the smaller of counter and
  // record is taken: 3 billion against 5 billion, 2 billion against 3. The total is a lower bound
  // when nothing was recorded or the record begins more than an hour late: 3600 seconds still
  // passes, 3601 does not.
  const Case cases[] = {
      {"record starts exactly an hour late", at(-50), std::nullopt, 0, 10, at(3600), {10, false}},
      {"record starts an hour and a second late", at(-50), std::nullopt, 0, 10, at(3601), {10, true}},
      {"record before the span", at(-50), std::nullopt, 0, 10, at(-9000), {10, false}},
      {"nothing recorded, counter present", at(100), 500, 20, 30, std::nullopt, {520, true}},
      {"no counter, machine started in the span", at(100), std::nullopt, 20, 30, at(0), {30, false}},
      {"no counter, machine started before the span", at(-100), std::nullopt, 20, 30, at(0), {30, false}},
      {"started when the span began", at(0), 5000, 20, 30, at(0), {5020, false}},
      {"started in the span", at(100), 5000, 20, 30, at(0), {5020, false}},
      {"started before the span, counter larger", at(-100), 5'000'000'000, 0, 3'000'000'000, at(0),
       {3'000'000'000, false}},
      {"started before the span, counter smaller", at(-100), 2'000'000'000, 0, 3'000'000'000, at(0),
       {2'000'000'000, false}},
      {"started before the span, late record", at(-100), 2'000'000'000, 0, 3'000'000'000, at(7200),
       {2'000'000'000, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpanTotal::combine(spanStart, c.boot, c.sinceStartup, c.beforeBoot, c.sinceStart, c.firstRecorded),
              c.expected)
        << c.what;
  }
}

TEST(HistorySeries, StoreErrorsDescribeThemselves) {
  // The database's own message is passed on as it stands, without the code 11.
  EXPECT_EQ((StoreError{StoreError::Kind::database, 11, "database disk image is malformed"}.describe()),
            "database disk image is malformed");
  EXPECT_EQ((StoreError{StoreError::Kind::fileWriteNoPermission, 0, ""}.describe()),
            "The file couldn’t be saved because you don’t have permission.");
  EXPECT_EQ((StoreError{StoreError::Kind::database, 5, ""}.describe()), "The history database reported error 5.");
}

}  // namespace history_series_tests
}  // namespace ombrelith::core
