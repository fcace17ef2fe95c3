/*
 * Pins down the exact texts shown for numbers, sizes, power, temperatures, durations, dates, paths
 * and battery states. Most tests are tables whose rows go through a formatter, many of them once
 * in English and once in German, so rounding, separators and spacing are checked together. The
 * temperature tests also write a unit into a preferences store of their own and expect the next
 * call to follow it. The last test renders the same texts from several threads and compares them
 * with what one thread gets afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/SystemSample.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace formatters_tests {

using testing::TestFolder;
namespace F = Formatters;

// At namespace scope, so the lambdas in the tables can use it without a capture.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const std::string dash = "\u2013";
// German separates the number from the percent sign with this no-break space, while units such as
// kB and W follow an ordinary space. The two look alike in a failure message.
const std::string nbsp = "\u00A0";

// One expected text per locale: English (United States) and German (Germany).
struct Case {
  std::string_view name;
  // A plain function pointer, so a row's lambda must not capture anything. The lambdas take auto,
  // which becomes std::string_view through this type.
  std::string (*format)(std::string_view locale);
  std::string english;
  std::string german;
};

// Each failure is labelled with the row's name, as both expectations report the same line for
// every row.
void checkBothLocales(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.format("en_US"), c.english) << c.name;
    EXPECT_EQ(c.format("de_DE"), c.german) << c.name;
  }
}

// Values are percentages already, not fractions: 84.5 means 84.5 %. Ties go away from zero, so
// 84.5 gives 85 and 12.25 gives 12.3, where rounding to even would give 84 and 12.2. The "<1%"
// form is for values above zero that would round to 0 without decimals; zero itself stays "0%",
// and with one decimal 0.3 can be written out.
TEST(Formatters, Percentages) {
  checkBothLocales({
      {"below half a percent", [](auto l) { return F::percent(0.3, 0, l); }, "<1%", "<1" + nbsp + "%"},
      {"half rounds up", [](auto l) { return F::percent(0.5, 0, l); }, "1%", "1" + nbsp + "%"},
      {"zero", [](auto l) { return F::percent(0, 0, l); }, "0%", "0" + nbsp + "%"},
      {"one digit has no <", [](auto l) { return F::percent(0.3, 1, l); }, "0.3%", "0,3" + nbsp + "%"},
      {"whole, away from zero", [](auto l) { return F::percent(84.5, 0, l); }, "85%", "85" + nbsp + "%"},
      {"digit, halves up", [](auto l) { return F::percent(12.25, 1, l); }, "12.3%", "12,3" + nbsp + "%"},
      {"grouping", [](auto l) { return F::percent(1234, 0, l); }, "1,234%", "1.234" + nbsp + "%"},
      {"negative digits mean 0", [](auto l) { return F::percent(42.4, -1, l); }, "42%", "42" + nbsp + "%"},
      {"infinite", [](auto l) { return F::percent(inf, 0, l); }, dash, dash},
      {"not a number", [](auto l) { return F::percent(nan, 2, l); }, dash, dash},
  });
}

// One convention for every byte count, memory included: SI units, as the
// desktop's own monitor and `free --si` show them.
TEST(Formatters, SizesAreSIWithOneDecimalBelowAHundred) {
  // The unit and the number of decimals depend on the rounded value, not the raw one. 999.6 bytes
  // round to 1000 and so become 1.0 kB, 999,960 bytes are 999.96 kB and become 1.0 MB rather than
  // 1,000 kB, and 99.96 kB would read 100.0, so it loses its decimal. PB is the last unit, so 1e21
  // bytes are written as a million of them. Negative and not-a-number inputs read as nothing used,
  // but infinity is a dash.
  checkBothLocales({
      {"0", [](auto l) { return F::bytes(0, l); }, "0 B", "0 B"},
      {"below the base", [](auto l) { return F::bytes(999, l); }, "999 B", "999 B"},
      {"rounds to the base", [](auto l) { return F::bytes(999.6, l); }, "1.0 kB", "1,0 kB"},
      {"memory is SI too", [](auto l) { return F::memory(1'023, l); }, "1.0 kB", "1,0 kB"},
      {"memory of 25.3e9 bytes", [](auto l) { return F::memory(25.3e9, l); }, "25.3 GB", "25,3 GB"},
      {"memory of 16 GiB", [](auto l) { return F::memory(17'179'869'184ull, l); }, "17.2 GB", "17,2 GB"},
      {"memory in use", [](auto l) { return F::memory(4'800'000'000ull, l); }, "4.8 GB", "4,8 GB"},
      {"one digit below 10", [](auto l) { return F::bytes(1'234'567, l); }, "1.2 MB", "1,2 MB"},
      {"one digit below 100", [](auto l) { return F::bytes(9'960, l); }, "10.0 kB", "10,0 kB"},
      {"99.96 kB reaches 100: whole", [](auto l) { return F::bytes(99'960, l); }, "100 kB", "100 kB"},
      {"whole from 100", [](auto l) { return F::bytes(253e9, l); }, "253 GB", "253 GB"},
      {"999.96 kB", [](auto l) { return F::bytes(999'960, l); }, "1.0 MB", "1,0 MB"},
      {"stop at PB", [](auto l) { return F::bytes(1e21, l); }, "1,000,000 PB", "1.000.000 PB"},
      {"u64 max", [](auto l) { return F::bytes(18'446'744'073'709'551'615ull, l); }, "18,447 PB", "18.447 PB"},
      {"negative", [](auto l) { return F::bytes(-1, l); }, "0 B", "0 B"},
      {"memory negative", [](auto l) { return F::memory(-5.0, l); }, "0 B", "0 B"},
      {"not a number", [](auto l) { return F::memory(nan, l); }, "0 B", "0 B"},
      {"infinite", [](auto l) { return F::bytes(inf, l); }, dash, dash},
  });
  // French writes octets, so the unit's name follows the locale too and not just the separators.
  EXPECT_TRUE(F::bytes(1'500, "fr_FR").ends_with(" ko")) << F::bytes(1'500, "fr_FR");
  EXPECT_EQ(F::memory(3.5e9, "fr_CA"), F::bytes(3.5e9, "fr_CA"));
}

// Compact drops the space after the arrow but keeps the one before the unit.
TEST(Formatters, RatesCarryArrowsAndPerSecond) {
  checkBothLocales({
      {"rate", [](auto l) { return F::rate(1'234'567, l); }, "1.2 MB/s", "1,2 MB/s"},
      {"download", [](auto l) { return F::download(2'500, false, l); }, "\u2193 2.5 kB/s", "\u2193 2,5 kB/s"},
      {"download compact", [](auto l) { return F::download(2'500, true, l); }, "\u21932.5 kB/s",
       "\u21932,5 kB/s"},
      {"upload", [](auto l) { return F::upload(0, false, l); }, "\u2191 0 B/s", "\u2191 0 B/s"},
      {"upload compact", [](auto l) { return F::upload(999, true, l); }, "\u2191999 B/s", "\u2191999 B/s"},
  });
}

// The input is in milliwatts and the text in watts. Decimals shrink as the rounded value grows:
// 0.994 W keeps two, 0.996 W would round to 1.00 and so is shown with one, and 9.95 W would round
// to 10.0 and so is shown with none. 5 mW is the smallest amount here that rounds up to 0.01; 3 mW
// gets the "<" form, while zero and below are a plain "0 W".
TEST(Formatters, PowerInWatts) {
  checkBothLocales({
      {"3 mW", [](auto l) { return F::power(3, l); }, "<0.01 W", "<0,01 W"},
      {"5 mW", [](auto l) { return F::power(5, l); }, "0.01 W", "0,01 W"},
      {"994 mW", [](auto l) { return F::power(994, l); }, "0.99 W", "0,99 W"},
      {"996 mW", [](auto l) { return F::power(996, l); }, "1.0 W", "1,0 W"},
      {"9,950 mW", [](auto l) { return F::power(9'950, l); }, "10 W", "10 W"},
      {"12,345 mW", [](auto l) { return F::power(12'345, l); }, "12 W", "12 W"},
      {"zero", [](auto l) { return F::power(0, l); }, "0 W", "0 W"},
      {"negative", [](auto l) { return F::power(-20, l); }, "0 W", "0 W"},
      {"not a number", [](auto l) { return F::power(nan, l); }, "0 W", "0 W"},
      {"infinite", [](auto l) { return F::power(inf, l); }, dash, dash},
  });
}

TEST(Formatters, TemperaturesInTheChosenScale) {
  // 36.6 °C is 97.88 °F, so the two scales give 37 and 98. No letter names the scale; just the
  // degree sign follows the number.
  EXPECT_EQ(F::temperature(36.6, "en_US", TemperatureUnit::celsius), "37\u00B0");
  EXPECT_EQ(F::temperature(36.6, "de_DE", TemperatureUnit::fahrenheit), "98\u00B0");
  EXPECT_EQ(F::temperature(36.6, "en_US", TemperatureUnit::automatic), "98\u00B0");
  EXPECT_EQ(F::temperature(36.6, "de_DE", TemperatureUnit::automatic), "37\u00B0");
  EXPECT_EQ(F::temperature(-0.4, "de_DE", TemperatureUnit::celsius), "0\u00B0");  // never "-0°"
  // A tie goes away from zero on the negative side as well: -12.5 gives -13, not -12.
  EXPECT_EQ(F::temperature(-12.5, "de_DE", TemperatureUnit::celsius), "-13\u00B0");
  EXPECT_EQ(F::temperature(nan, "en_US", TemperatureUnit::celsius), dash);

  EXPECT_TRUE(F::prefersFahrenheit("en_US"));
  EXPECT_TRUE(F::prefersFahrenheit("ar_US"));  // the test must also read Arabic-Indic digits
  EXPECT_FALSE(F::prefersFahrenheit("de_DE"));
  EXPECT_FALSE(F::prefersFahrenheit("en_GB"));
  // An explicit measurement system in the locale wins over its region.
  EXPECT_FALSE(F::prefersFahrenheit("en_US@measure=metric"));
}

TEST(Formatters, AutomaticTemperatureUnitFollowsTheLocaleAndReadsTheCLocaleAsMetric) {
  struct {
    const char* locale;
    bool fahrenheit;
  } cases[] = {{"C", false},           {"C.UTF-8", false},    {"POSIX", false}, {"en_US_POSIX", false},
               {"de_DE.UTF-8", false}, {"en_US.UTF-8", true}, {"es_US", true},  {"en_BS", true}};
  // The region decides and not the language: Spanish in the United States reads Fahrenheit, as
  // does English in the Bahamas. An encoding suffix changes nothing, and en_US_POSIX counts as the
  // C locale despite its US. 56 °C is 132.8 °F, hence 133.
  for (const auto& c : cases) {
    EXPECT_EQ(F::prefersFahrenheit(c.locale), c.fahrenheit) << c.locale;
    EXPECT_EQ(F::temperature(56, c.locale, TemperatureUnit::automatic), c.fahrenheit ? "133\u00B0" : "56\u00B0")
        << c.locale;
  }
}

TEST(Formatters, TemperatureUnitIsReadFromTheGivenStoreOnEveryCall) {
  TestFolder folder;
  Preferences preferences(folder / "preferences.json");
  // Nothing is stored yet, so a missing key means automatic.
  EXPECT_EQ(currentTemperatureUnit(preferences), TemperatureUnit::automatic);
  struct {
    std::string stored;
    TemperatureUnit unit;
  } cases[] = {{"fahrenheit", TemperatureUnit::fahrenheit},
               {"celsius", TemperatureUnit::celsius},
               {"automatic", TemperatureUnit::automatic},
               {"Celsius", TemperatureUnit::automatic},
               {"kelvin", TemperatureUnit::automatic}};
  // The stored text must match exactly: "Celsius" with a capital and unknown units fall back to
  // automatic instead of failing. The rows share one store, each overwriting the last, so a unit
  // remembered from an earlier call would show up here.
  for (const auto& c : cases) {
    ASSERT_TRUE(preferences.setText(temperatureUnitDefaultsKey, c.stored));
    EXPECT_EQ(currentTemperatureUnit(preferences), c.unit) << c.stored;
  }
  ASSERT_TRUE(preferences.setInteger(temperatureUnitDefaultsKey, 2));  // not a text
  EXPECT_EQ(currentTemperatureUnit(preferences), TemperatureUnit::automatic);

  // Metric texts follow a change at once.
  ASSERT_TRUE(preferences.setText(temperatureUnitDefaultsKey, "fahrenheit"));
  // The locale is chosen against the stored unit, here and in the next check, so the text proves
  // that an explicit choice outranks the region.
  EXPECT_EQ(F::metric(36.6, Metric::cpuTemperature, "de_DE", preferences), "98\u00B0");
  ASSERT_TRUE(preferences.setText(temperatureUnitDefaultsKey, "celsius"));
  EXPECT_EQ(F::metric(36.6, Metric::cpuTemperature, "en_US", preferences), "37\u00B0");
  // With the key gone the locale decides again: the same 36.6 reads 98 in the United States and 37
  // in Germany, for metric and axis texts alike.
  ASSERT_TRUE(preferences.remove(temperatureUnitDefaultsKey));
  EXPECT_EQ(F::metric(36.6, Metric::batteryTempInUse, "en_US", preferences), "98\u00B0");
  EXPECT_EQ(F::axis(36.6, Metric::gpuTemperature, "de_DE", preferences), "37\u00B0");

  // These names are the texts stored above, so renaming one would turn a saved choice into
  // automatic.
  EXPECT_EQ(toString(TemperatureUnit::fahrenheit), "fahrenheit");
  EXPECT_EQ(fromString<TemperatureUnit>("celsius"), TemperatureUnit::celsius);
}

// Ties go to the even digit here, unlike in percentages: 4.25 gives 4.2 and 4.35 gives 4.4. From
// ten seconds on there is no decimal. Rounding comes before the split into units, so 59.6 becomes
// 60 and reads "1m" rather than "60s". Minutes are the largest unit: 7,205 seconds are 120 minutes
// and 5 seconds.
TEST(Formatters, SecondsAsMinutesAndSeconds) {
  checkBothLocales({
      {"fraction below 10", [](auto l) { return F::seconds(4.25, l); }, "4.2s", "4,2 Sek."},
      {"fraction halves to even", [](auto l) { return F::seconds(4.35, l); }, "4.4s", "4,4 Sek."},
      {"whole from 10", [](auto l) { return F::seconds(42.4, l); }, "42s", "42 Sek."},
      {"minutes and seconds", [](auto l) { return F::seconds(65.4, l); }, "1m 5s", "1 Min., 5 Sek."},
      {"zero seconds hidden", [](auto l) { return F::seconds(120.2, l); }, "2m", "2 Min."},
      {"rounds into a minute", [](auto l) { return F::seconds(59.6, l); }, "1m", "1 Min."},
      {"no hours", [](auto l) { return F::seconds(7'205, l); }, "120m 5s", "120 Min., 5 Sek."},
      {"negative", [](auto l) { return F::seconds(-3, l); }, "0.0s", "0,0 Sek."},
      {"not a number", [](auto l) { return F::seconds(nan, l); }, "0.0s", "0,0 Sek."},
      {"infinite", [](auto l) { return F::seconds(inf, l); }, dash, dash},
  });
}

TEST(Formatters, HoursAndMinutesRoundTheLastUnitShown) {
  struct Case {
    double seconds;
    // The most units the text may have; a part that is zero is left out, so 3,600 seconds with two
    // units read "1h".
    int units;
    const char* text;
  };
  // The value is rounded to the last unit that will be shown, and a carry moves up. 3,725 s are 1
  // h 2 min 5 s and give "1h 2m"; 6,000 s are 1 h 40 min and give "2h" when one unit is allowed;
  // 3,590 s are 59 min 50 s, which round to 60 minutes and so to "1h". 29 s are less than half a
  // minute and give "0m".
  const std::vector<Case> cases{
      {0, 2, "0m"},       {3'600, 2, "1h"},   {3'660, 2, "1h 1m"}, {3'725, 2, "1h 2m"}, {6'000, 1, "2h"},
      {4'200, 1, "1h"},   {2'700, 1, "45m"},  {29, 2, "0m"},       {3'599, 1, "1h"},    {3'590, 2, "1h"},
      {18'720, 2, "5h 12m"}, {-5, 2, "0m"},   {nan, 1, "0m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(F::hoursAndMinutes(c.seconds, c.units, "en_US"), c.text) << c.seconds << " s, " << c.units;
  // Infinity can't be split into units and gets the dash, while not a number counts as zero above.
  EXPECT_EQ(F::hoursAndMinutes(inf, 2, "en_US"), "\u2013");
}

TEST(Formatters, AndLists) {
  using Names = std::vector<std::string>;
  // The joining word and the comma before it both come from the locale: English has one before
  // "and" in a list of three, German has none before "und".
  checkBothLocales({
      {"none", [](auto l) { return F::andList({}, l); }, "", ""},
      {"one", [](auto l) { return F::andList({"Mail"}, l); }, "Mail", "Mail"},
      {"two", [](auto l) { return F::andList(Names{"Mail", "Xcode"}, l); }, "Mail and Xcode", "Mail und Xcode"},
      {"three", [](auto l) { return F::andList(Names{"Mail", "Xcode", "Zed"}, l); }, "Mail, Xcode, and Zed",
       "Mail, Xcode und Zed"},
  });
}

TEST(Formatters, DurationsShowTheLargestWholeUnits) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // These texts cut off where hoursAndMinutes rounds: 59.9 s stay "59s" and 3,599 s read "59m",
  // not "1h". At most two units are shown, so 90,060 s, which are a day, an hour and a minute,
  // lose the minute. Seconds are dropped from one minute up. Negative durations read "0s".
  struct {
    Duration duration;
    std::string text;
  } cases[] = {
      {milliseconds(59'900), "59s"},  {seconds(60), "1m"},          {seconds(3'599), "59m"},
      {seconds(3'600), "1h"},         {seconds(3'660), "1h 1m"},    {seconds(86'399), "23h 59m"},
      {seconds(86'400), "1d"},        {seconds(90'000), "1d 1h"},   {seconds(90'060), "1d 1h"},
      {seconds(2 * 86'400 + 59), "2d"}, {seconds(0), "0s"},         {seconds(-30), "0s"},
      {milliseconds(-500), "0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(F::duration(c.duration), c.text) << c.duration.count();

  EXPECT_EQ(toMilliseconds(milliseconds(1'500)), 1'500);
  EXPECT_EQ(toMilliseconds(std::chrono::microseconds(-1'999)), -1);  // toward zero
}

TEST(Formatters, LoadAverageAndCalendarDay) {
  const LoadAverage load{1.234, 0.5, 12.0};
  // Two decimals for each value, with two spaces between them.
  EXPECT_EQ(F::loadAverage(load, "en_US"), "1.23  0.50  12.00");
  EXPECT_EQ(F::loadAverage(load, "de_DE"), "1,23  0,50  12,00");
  // A value that is not a number is replaced by itself; the other two stay readable.
  EXPECT_EQ(F::loadAverage(LoadAverage{nan, 1, 2}, "en_US"), dash + "  1.00  2.00");

  // 2026-03-09 23:30 UTC is already the 10th in Berlin and still the 9th in New York.
  const Date late = ReferenceClock::fromUnixSeconds(1'773'099'000);
  EXPECT_EQ(F::localDay(late, "UTC"), "2026-03-09");
  EXPECT_EQ(F::localDay(late, "Europe/Berlin"), "2026-03-10");
  EXPECT_EQ(F::localDay(late, "America/New_York"), "2026-03-09");
  // This second is 1 January of year 1 when Gregorian rules are carried back through all years;
  // with Julian dates before 1582 it would be the 3rd. The year is padded to four digits.
  EXPECT_EQ(F::localDay(ReferenceClock::fromUnixSeconds(-62'135'596'800), "UTC"), "0001-01-01");
  // A date that is not a number can't be turned into a day and must not yield a made-up one.
  EXPECT_EQ(F::localDay(dateFromReference(std::numeric_limits<double>::quiet_NaN()), "UTC"), dash);
}

TEST(Formatters, DisplayPathShortensOnlyTheHomeFolder) {
  struct {
    std::string path, home, shown;
  } cases[] = {
      {"/home/a", "/home/a", "~"},
      {"/home/a/x", "/home/a", "~/x"},
      {"/home/a/", "/home/a", "~/"},
      {"/home/ab", "/home/a", "/home/ab"},
      {"/srv/home/a/x", "/home/a", "/srv/home/a/x"},
      {"/home/a/x", "", "/home/a/x"},
      {"/home/\u00E9l\u00E8ve/Documents", "/home/\u00E9l\u00E8ve", "~/Documents"},
  };
  // The home folder must be a prefix that ends at a slash or at the end of the path, so "/home/ab"
  // is not inside "/home/a", and a match further along the path doesn't count. An empty home
  // shortens nothing; otherwise any absolute path would gain a tilde.
  for (const auto& c : cases) EXPECT_EQ(F::displayPath(c.path, c.home), c.shown) << c.path;
}

TEST(Formatters, MetricValuesInTheirUnits) {
  struct {
    // Empty means there was no reading, which is shown as a dash and not as zero.
    std::optional<double> value;
    Metric metric;
    std::string english, german;
  } cases[] = {
      {12.5, Metric::cpu, "13%", "13" + nbsp + "%"},
      {0.2, Metric::gpu, "<1%", "<1" + nbsp + "%"},
      {80, Metric::batteryLevel, "80%", "80" + nbsp + "%"},
      {41.6, Metric::memoryPressure, "42%", "42" + nbsp + "%"},
      {1.5 * 1024 * 1024 * 1024, Metric::memory, "1.6 GB", "1,6 GB"},
      {512 * 1024, Metric::swapUsed, "524 kB", "524 kB"},
      {3, Metric::energy, "<0.01 W", "<0,01 W"},
      {15'250, Metric::powerDraw, "15 W", "15 W"},
      {1'234'567, Metric::diskRead, "1.2 MB/s", "1,2 MB/s"},
      {999, Metric::netOut, "999 B/s", "999 B/s"},
      {250e9, Metric::diskFree, "250 GB", "250 GB"},
      {12.34, Metric::energyImpact, "12.3", "12,3"},
      {1'234.4, Metric::fanSpeed, "1,234 rpm", "1.234 rpm"},
      {0.5, Metric::fanSpeed, "Off", "Off"},
      {2.4, Metric::thermalPressure, "Serious", "Serious"},
      {2.5, Metric::thermalPressure, "Critical", "Critical"},
      {7, Metric::thermalPressure, "Critical", "Critical"},
      {1e300, Metric::thermalPressure, "Critical", "Critical"},
      {-1, Metric::thermalPressure, "Nominal", "Nominal"},
      {0.25, Metric::onBattery, "25%", "25" + nbsp + "%"},
      {std::nullopt, Metric::cpu, dash, dash},
      {nan, Metric::memory, dash, dash},
      {inf, Metric::fanSpeed, dash, dash},
      {-inf, Metric::thermalPressure, dash, dash},
  };
  // Each metric brings its own scale: cpu is in percent already, onBattery is a fraction (0.25
  // gives 25%), and energy and powerDraw are in milliwatts. Thermal pressure is rounded to the
  // nearest level and held within Nominal and Critical, so 2.4 is Serious, 2.5 and 7 are Critical.
  // The limit has to apply before any conversion to an integer, as 1e300 fits none. Anything not
  // finite is a dash here, even for memory, where F::memory gives "0 B" for not a number.
  for (const auto& c : cases) {
    EXPECT_EQ(F::metric(c.value, c.metric, "en_US"), c.english) << toString(c.metric);
    EXPECT_EQ(F::metric(c.value, c.metric, "de_DE"), c.german) << toString(c.metric);
  }
}

TEST(Formatters, AxisLabelsDropTheEnergyScoreFraction) {
  // Whole numbers suffice for the energy score on an axis; the other metrics keep the text that
  // metric() gives.
  EXPECT_EQ(F::axis(12.34, Metric::energyImpact, "en_US"), "12");
  EXPECT_EQ(F::metric(12.34, Metric::energyImpact, "en_US"), "12.3");
  EXPECT_EQ(F::axis(1'500, Metric::energyImpact, "de_DE"), "1.500");
  EXPECT_EQ(F::axis(nan, Metric::energyImpact, "en_US"), dash);
  EXPECT_EQ(F::axis(2'048, Metric::memory, "en_US"), "2.0 kB");
  EXPECT_EQ(F::axis(50, Metric::cpu, "de_DE"), "50" + nbsp + "%");
}

TEST(Formatters, BatteryTexts) {
  using Source = BatteryStats::PowerSource;
  // Fields are set by name on a default object, so the ones not listed here keep their defaults.
  auto battery = [](Source source, double percent, bool charging, std::optional<Duration> left,
                    std::optional<double> watts) {
    BatteryStats b;
    b.percent = percent;
    b.isCharging = charging;
    b.source = source;
    b.timeRemaining = left;
    b.powerDrawWatts = watts;
    return b;
  };
  using std::chrono::seconds;
  struct {
    std::string_view name;
    BatteryStats stats;
    std::string time, power;
  } cases[] = {
      {"adapter, charging", battery(Source::ac, 50, true, seconds(600), 0.0), "Charging", "Charging"},
      {"adapter, 96 %", battery(Source::ac, 96, false, std::nullopt, 0.0), "Full", "Full"},
      {"adapter, 95 %", battery(Source::ac, 95, false, std::nullopt, std::nullopt), "Full", "Full"},
      {"adapter, 94 %", battery(Source::ac, 94, false, std::nullopt, 0.0), "Not charging", "Not charging"},
      {"battery, estimate", battery(Source::battery, 60, false, seconds(3'660), 8.25), "1h 1m", "8.3 W"},
      {"battery, charging flag ignored", battery(Source::battery, 60, true, seconds(90'000), 0.004), "1d 1h",
       "<0.01 W"},
      {"battery, no estimate", battery(Source::battery, 60, false, std::nullopt, std::nullopt), dash, dash},
  };
  // The power source is looked at first. On the adapter the charging flag and then the level
  // decide, 95 % and up being "Full", and the estimate and the watts are ignored. On battery the
  // flag is ignored instead, and each text stands on its own value, with a dash where that is
  // missing. The draw is in watts here, not milliwatts: 8.25 gives 8.3 W.
  for (const auto& c : cases) {
    EXPECT_EQ(F::batteryTime(c.stats), c.time) << c.name;
    EXPECT_EQ(F::batteryPower(c.stats, "en_US"), c.power) << c.name;
  }
  EXPECT_EQ(F::batteryPower(battery(Source::battery, 60, false, std::nullopt, 12.5), "de_DE"), "13 W");

  // The order matters to callers that pick by position, as the thread test below does with index
  // 2.
  const std::array<std::string, 4> states{"Charging", "Full", "Not charging", dash};
  EXPECT_EQ(F::batteryStateTexts(), states);
}

// Formatters are cached and shared; many threads asking at once, while the
// caches of these locales are still cold, must get what one thread gets.
TEST(Formatters, GiveTheSameTextsFromManyThreadsAtOnce) {
  // No other test here uses these locales, so their first use falls inside the threads. Rendering
  // one of them before the threads start would warm the caches and defeat the test.
  const std::vector<std::string> locales{"it_IT", "nl_NL", "sv_SE", "pt_BR", "ja_JP", "es_MX"};
  // Joins texts from several formatters into one string, so a single comparison notices a slip in
  // any of them. It captures nothing and can be called from all threads.
  auto render = [](const std::string& l) {
    return F::percent(12.25, 1, l) + F::memory(1'048'064, l) + F::power(996, l) + F::seconds(65.4, l) +
           F::temperature(20, l, TemperatureUnit::automatic) + F::metric(2, Metric::thermalPressure, l) +
           F::number(1234.5678, 3, l) + F::batteryStateTexts()[2];
  };
  constexpr std::size_t threadCount = 8;
  // Sized before the threads start and not resized after, and each thread appends to its own
  // entry, so no lock is needed.
  std::vector<std::vector<std::string>> seen(threadCount);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    // The index is copied because the loop goes on changing it; the rest is taken by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Fifty rounds over six locales make 300 renderings per thread.
      for (std::size_t i = 0; i < 50 * locales.size(); ++i) {
        // The offset makes threads start at different locales. With eight threads and six locales,
        // threads 0 and 6 start on the same one, as do 1 and 7, so both different and equal first
        // uses collide.
        const auto& l = locales[(i + t) % locales.size()];
        auto text = render(l);
        if (i < locales.size()) seen[t].push_back(l + "=" + text);  // each thread's first round
      }
    });
  }
  // Must come before the results are read: joining is what makes the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < threadCount; ++t) {
    for (std::size_t i = 0; i < locales.size(); ++i) {
      // The same rotation as in the threads, so position i names the locale that thread t rendered
      // i-th.
      const auto& l = locales[(i + t) % locales.size()];
      EXPECT_EQ(seen[t][i], l + "=" + render(l));
    }
  }
}

}  // namespace formatters_tests
}  // namespace ombrelith::core
