/*
 * Pins the fixed facts of the metric records: case order, text and JSON forms, titles, history
 * spans, status thresholds and the CSV formatting of texts and numbers. The tests share no state;
 * where many inputs follow one rule, a local table lists input and expected outcome and a loop
 * checks each row. Order and spelling are tested literally, so reordering an enum or rewording a
 * column title fails here first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Foundation/CSV.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {
namespace metric_tests {

// NaN compares false with every number, so a chain of threshold comparisons could drop it into an
// unintended branch. The status and CSV tables use it to fix the outcome.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Metric, CasesKeepTheirFixedOrderAndTextForms) {
  const auto all = allCases<Metric>();
  // An assertion, not an expectation: the indexed reads below must not run on a shorter list.
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ(all.front(), Metric::cpu);
  EXPECT_EQ(all[8], Metric::energyImpact);
  EXPECT_EQ(all[9], Metric::cpuTemperature);
  EXPECT_EQ(all.back(), Metric::batteryTempInUse);
  int systemOnly = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Metric m = all[i];
    // The enum value equals its position in the list, so a case inserted in the middle shifts the
    // ones after it and fails here.
    EXPECT_EQ(static_cast<std::size_t>(m), i);
    EXPECT_EQ(fromString<Metric>(toString(m)), m);
    EXPECT_EQ(json::decodeText<Metric>(json::encodeText(m)), m);
    EXPECT_FALSE(csvName(m).empty()) << toString(m);
    EXPECT_FALSE(title(m).empty()) << toString(m);
    // Positions 0 to 8 are the figures that also exist per app; from 9 on they describe the whole
    // machine. That leaves 21 - 9 = 12 system-only cases, the count checked after the loop.
    EXPECT_EQ(isSystemOnly(m), i >= 9) << toString(m);
    systemOnly += isSystemOnly(m);
  }
  EXPECT_EQ(systemOnly, 12);
  EXPECT_EQ(json::encodeText(Metric::diskRead), "\"diskRead\"");
}

TEST(Metric, UnknownTextsNameNoCase) {
  // Lookup is exact: letter case counts, and an unknown text gives an absent value instead of a
  // default case.
  EXPECT_EQ(fromString<Metric>("CPU"), std::nullopt);
  EXPECT_EQ(fromString<Metric>("diskread"), std::nullopt);
  EXPECT_EQ(fromString<Metric>(""), std::nullopt);
  EXPECT_FALSE(json::decodeText<Metric>("\"Cpu\""));
  // The number 3 would be a valid case position, but the JSON form is the name in quotes, so a
  // bare number is refused.
  EXPECT_FALSE(json::decodeText<Metric>("3"));
}

TEST(Metric, TitlesAndColumnTitles) {
  // The catalog falls back to the English key when it has no translation.
  EXPECT_EQ(title(Metric::netIn), "Received");
  EXPECT_EQ(title(Metric::batteryTempInUse), "In use");
  EXPECT_EQ(csvName(Metric::energy), "Power (mW)");
  EXPECT_EQ(csvName(Metric::cpuTemperature), "CPU temperature (°C)");
  EXPECT_EQ(csvName(Metric::thermalPressure), "Thermal pressure (0 nominal to 3 critical)");
  EXPECT_EQ(csvName(Metric::batteryTempInUse), "Battery temperature while not charging (°C)");
}

TEST(HistoryRange, FixedSpansLabelsAndIds) {
  using std::chrono::seconds;
  // One row ties a range to its id, label and length. Days count as 86,400 seconds, so d7 is 7 *
  // 86,400 = 604,800, and y1 is 365 days, 31,536,000 seconds, with no leap day.
  struct Case {
    HistoryRange range;
    const char* id;
    const char* label;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {HistoryRange::h12, "h12", "12 h", 43'200},     {HistoryRange::h24, "h24", "24 h", 86'400},
      {HistoryRange::d7, "d7", "7 d", 604'800},       {HistoryRange::d30, "d30", "30 d", 2'592'000},
      {HistoryRange::d90, "d90", "90 d", 7'776'000},  {HistoryRange::y1, "y1", "1 y", 31'536'000},
  };
  const auto all = allCases<HistoryRange>();
  // Stops before the loop, which uses one index for both lists and would read past the table if a
  // range were added without a row.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(all[i], c.range);
    EXPECT_EQ(id(c.range), c.id);
    EXPECT_EQ(label(c.range), c.label);
    EXPECT_EQ(duration(c.range), seconds(c.seconds)) << c.id;
    // The id doubles as the text form, so the same string must lead back to the case.
    EXPECT_EQ(fromString<HistoryRange>(c.id), c.range);
  }
  EXPECT_EQ(json::encodeText(HistoryRange::d30), "\"d30\"");
  EXPECT_FALSE(json::decodeText<HistoryRange>("\"D30\""));
}

TEST(HistoryRetention, Choices) {
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(HistoryRetention::choices, (std::array<int, 5>{7, 14, 30, 90, 365}));
  EXPECT_EQ(HistoryRetention::defaultDays, 365);
}

TEST(MetricStatus, OrderTitlesAndTextForms) {
  EXPECT_LT(MetricStatus::normal, MetricStatus::elevated);
  EXPECT_LT(MetricStatus::elevated, MetricStatus::critical);
  EXPECT_GE(MetricStatus::critical, MetricStatus::critical);
  // By case order, not by text: "critical" < "elevated" alphabetically.
  EXPECT_GT(MetricStatus::critical, MetricStatus::elevated);
  EXPECT_EQ(title(MetricStatus::normal), "Normal");
  EXPECT_EQ(title(MetricStatus::elevated), "Elevated");
  EXPECT_EQ(title(MetricStatus::critical), "Critical");
  // Compares addresses, not texts: both calls must return a reference to one lasting string.
  EXPECT_EQ(&title(MetricStatus::critical), &title(MetricStatus::critical));  // resolved once
  EXPECT_EQ(json::encodeText(MetricStatus::elevated), "\"elevated\"");
  EXPECT_EQ(fromString<MetricStatus>("Elevated"), std::nullopt);
}

TEST(MetricStatus, FromCPUPercentAndDiskFreeFraction) {
  struct Case {
    double value;
    MetricStatus expected;
  };
  // Lower bounds are inclusive: 50 is already elevated and 85 already critical, while 49.99 and
  // 84.99 stay one step below. Values past 100 remain critical, and NaN counts as normal.
  for (const Case& c : {Case{49.99, MetricStatus::normal}, Case{50, MetricStatus::elevated},
                        Case{84.99, MetricStatus::elevated}, Case{85, MetricStatus::critical},
                        Case{250, MetricStatus::critical}, Case{nan, MetricStatus::normal}})
    EXPECT_EQ(metricStatusForCPUPercent(c.value), c.expected) << c.value;
  // Here a smaller value is worse, and a value on the boundary belongs to the milder status: 0.1
  // is normal and 0.05 elevated, while 0.0999 and 0.0499 fall one step lower.
  for (const Case& c : {Case{0.1, MetricStatus::normal}, Case{0.0999, MetricStatus::elevated},
                        Case{0.05, MetricStatus::elevated}, Case{0.0499, MetricStatus::critical},
                        Case{0, MetricStatus::critical}, Case{nan, MetricStatus::normal}})
    EXPECT_EQ(metricStatusForDiskFreeFraction(c.value), c.expected) << c.value;
}

TEST(CSV, Fields) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Two rules combine. A comma, quote or line break, including the Unicode ones, puts the field in
  // quotes with inner quotes doubled; a tab or spaces alone do not. A text starting like a formula
  // first gets an apostrophe, even with a tab or carriage return ahead of the sign. So "\r=1"
  // needs both: apostrophe in front, then quotes around the whole. An "=" further in, as in
  // "a=b-c", changes nothing.
  const Case cases[] = {
      {"", ""},
      {"Safari", "Safari"},
      {"  tab\there  ", "  tab\there  "},
      {"a,b", "\"a,b\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rlf", "\"cr\rlf\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"vt\vff\f", "\"vt\vff\f\""},
      {"next\u0085line", "\"next\u0085line\""},
      {"line\u2028sep", "\"line\u2028sep\""},
      {"para\u2029sep", "\"para\u2029sep\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      // A comma carrying a combining mark is still a comma to a CSV reader.
      {"a,\u0301b", "\"a,\u0301b\""},
      // Bytes that only resemble the separators stay unquoted.
      {"caf\u00e9 \u2027 \u20ac", "caf\u00e9 \u2027 \u20ac"},
      // A text a spreadsheet would run as a formula is shown as text instead.
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-rf", "'-rf"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"a=b-c", "a=b-c"},
      {"'quoted", "'quoted"},
  };
  for (const auto& c : cases) EXPECT_EQ(CSV::field(c.in), c.out) << c.in;
}

TEST(CSV, Numbers) {
  struct Case {
    std::optional<double> in;
    const char* out;
  };
  // Absent and non-finite values give an empty cell. Whole numbers below 1e15 in magnitude print
  // without decimals, the rest with three: 2.5 becomes 2.500, while 1e15 itself already takes the
  // decimal form. Negative zero loses its sign.
  const Case cases[] = {
      {std::nullopt, ""},
      {nan, ""},
      {inf, ""},
      {-inf, ""},
      {3.0, "3"},
      {42, "42"},
      {-3, "-3"},
      {-0.0, "0"},
      {2.5, "2.500"},
      {0.5, "0.500"},
      {-0.25, "-0.250"},
      {1.0 / 3.0, "0.333"},
      {1e15 - 1, "999999999999999"},
      {-(1e15 - 1), "-999999999999999"},
      {1e15, "1000000000000000.000"},
      {12345.6789, "12345.679"},
  };
  // The message checks for a value first, since dereferencing the absent case would be undefined.
  for (const auto& c : cases) EXPECT_EQ(CSV::number(c.in), c.out) << (c.in ? std::to_string(*c.in) : "absent");
}

}  // namespace metric_tests
}  // namespace ombrelith::core
