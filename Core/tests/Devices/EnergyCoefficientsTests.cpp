/*
 * Checks the five energy weights from three sides: reading them from a property list, turning them
 * and a stretch of measured work into one impact number, and coding them as JSON. The property
 * list reader is forgiving about single weights but gives nothing when the surrounding structure
 * is wrong, while the JSON decoder insists on every key. Weights are written by position
 * throughout: processor time, wakeups, bytes read, bytes written, graphics time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Devices/EnergyCoefficients.h"
#include "Core/Foundation/JsonCoding.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace energy_coefficients_tests {

// OMBRELITH_FIXTURES_DIR is a macro that the build has to define; the tests read their sample
// files below it.
std::string fixture(std::string_view name) {
  return testing::TestFolder::read(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "energy" / name);
}

// Adds the fixed frame so that a case shows only the part it varies. An XML declaration must be
// the very first thing in the text, so nothing may come before it in the raw string.
std::string plistXML(std::string_view body) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)") + std::string(body) +
         "\n</plist>\n";
}

TEST(EnergyCoefficients, ReadsTheBoardFilesXMLAndBinary) {
  struct Case {
    const char* file;
    std::optional<EnergyCoefficients> expected;
  };
  const Case cases[] = {
      {"board.plist", EnergyCoefficients{1.0, 0.0002, 4.5e-10, 2.4e-10, 2.5}},
      // Binary; an integer weight counts, one written as text and a missing one are 0.
      {"default.bplist", EnergyCoefficients{2.0, 0.0005, 0.0, 0.0, 3.0}},
      // Cut off mid-file: the loader moves on to the next file.
      {"truncated.plist", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.file);
    // Empty bytes also read as no coefficients, so an empty fixture would pass the truncated case
    // for the wrong reason.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(EnergyCoefficients::fromPropertyList(bytes), c.expected) << c.file;
  }
}

TEST(EnergyCoefficients, WeightsThatAreNotNumbersCountAsZero) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<EnergyCoefficients> expected;
  };
  // Two outcomes to keep apart: without an energy_constants dictionary there is no result at all,
  // while a dictionary with missing or unusable entries gives a result with 0 in those places. A
  // negative number is still a number and is kept.
  const Case cases[] = {
      {"no energy_constants", plistXML("<dict><key>other</key><dict/></dict>"), std::nullopt},
      {"energy_constants not a dictionary",
       plistXML("<dict><key>energy_constants</key><array><real>1</real></array></dict>"), std::nullopt},
      {"top level an array", plistXML("<array><dict/></array>"), std::nullopt},
      {"no property list", "kcpu_time = 1", std::nullopt},
      {"empty", "", std::nullopt},
      {"only kcpu_time",
       plistXML("<dict><key>energy_constants</key><dict><key>kcpu_time</key><integer>2</integer>"
                "</dict></dict>"),
       EnergyCoefficients{2, 0, 0, 0, 0}},
      {"empty constants", plistXML("<dict><key>energy_constants</key><dict/></dict>"), EnergyCoefficients{}},
      {"text, data, date, array, dictionary",
       plistXML("<dict><key>energy_constants</key><dict>"
                "<key>kcpu_time</key><string>1.5</string>"
                "<key>kcpu_wakeups</key><data>AAE=</data>"
                "<key>kdiskio_bytesread</key><date>2026-01-01T00:00:00Z</date>"
                "<key>kdiskio_byteswritten</key><array><real>1</real></array>"
                "<key>kgpu_time</key><dict/>"
                "</dict></dict>"),
       EnergyCoefficients{}},
      {"negative integer",
       plistXML("<dict><key>energy_constants</key><dict><key>kgpu_time</key>"
                "<integer>-3</integer></dict></dict>"),
       EnergyCoefficients{0, 0, 0, 0, -3}},
  };
  for (const auto& c : cases) EXPECT_EQ(EnergyCoefficients::fromPropertyList(c.bytes), c.expected) << c.what;
}

TEST(EnergyCoefficients, ImpactIsWeightedWorkPerSecondTimes100) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto& w = EnergyCoefficients::builtIn;
  struct Case {
    const char* what;
    EnergyCoefficients weights;
    double cpu, wakeups, read, written, gpu, seconds;
    double expected;
  };
  // Impact is the sum of amount times weight, divided by the seconds, times 100. For the read
  // case: 1e9 × 4.5e-10 = 0.45, over 10 seconds 0.045, times 100 gives 4.5. A sum of -1 would come
  // to -100 and is held at 0.
  const Case cases[] = {
      {"a full second of processor time", w, 1, 0, 0, 0, 0, 1, 100},
      {"5,000 wakeups in a second", w, 0, 5000, 0, 0, 0, 1, 100},
      {"1 GB read over ten seconds", w, 0, 0, 1e9, 0, 0, 10, 4.5},
      {"graphics time weighs nothing built in", w, 0, 0, 0, 0, 5, 1, 0},
      {"an empty interval", w, 1, 100, 1e9, 1e9, 1, 0, 0},
      {"a negative interval", w, 1, 100, 1e9, 1e9, 1, -1, 0},
      {"an interval that is not a number", w, 1, 0, 0, 0, 0, nan, 0},
      {"a negative sum", EnergyCoefficients{-1, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 1, 0},
      {"a sum that is not a number", w, nan, 0, 0, 0, 0, 1, 0},
  };
  // The tolerance absorbs rounding, and a NaN result would still fail, because no comparison with
  // NaN is true.
  for (const auto& c : cases)
    EXPECT_NEAR(c.weights.impact(c.cpu, c.wakeups, c.read, c.written, c.gpu, c.seconds), c.expected, 1e-9) << c.what;
}

TEST(EnergyCoefficients, CodingEqualityAndHashing) {
  const EnergyCoefficients c{1.5, 0.0002, 4.5e-10, 2.4e-10, 0};
  const std::string text = json::encodeText(c);
  EXPECT_EQ(text,
            R"({"cpuTime":1.5,"cpuWakeups":0.0002,"diskBytesRead":4.5e-10,"diskBytesWritten":2.4e-10,"gpuTime":0})");
  EXPECT_EQ(json::decodeText<EnergyCoefficients>(text), c);
  // Here gpuTime is missing, which fails the decode; in a property list the same gap would count
  // as 0.
  EXPECT_FALSE(
      json::decodeText<EnergyCoefficients>(R"({"cpuTime":1,"cpuWakeups":0,"diskBytesRead":0,"diskBytesWritten":0})"));

  // 0 and -0 are equal, so they must hash alike.
  const EnergyCoefficients zero{0, 0, 0, 0, 0}, negativeZero{-0.0, 0, 0, 0, -0.0};
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(std::hash<EnergyCoefficients>{}(zero), std::hash<EnergyCoefficients>{}(negativeZero));
  EXPECT_NE(std::hash<EnergyCoefficients>{}(c), std::hash<EnergyCoefficients>{}(EnergyCoefficients::builtIn));
}

}  // namespace energy_coefficients_tests
}  // namespace ombrelith::core
