/*
 * Checks the two steps that lead to a strain warning: StrainDetector::evaluate picks at most one
 * reason from the current readings, and StrainSmoother decides when that reason is shown. The
 * detector is called with explicit times and keeps nothing between calls here. The smoother
 * carries state from one update to the next, so its steps are played in time order.
 */
#include <gtest/gtest.h>

#include "Core/Slowdown/Strain.h"

namespace ombrelith::core {
namespace strain_tests {

using R = StrainReason;

Date strainAt(double second) { return dateFromReference(second); }

std::vector<StrainDetector::CPUReading> strainReadings(double from, double to, double percent) {
  std::vector<StrainDetector::CPUReading> out;
  // Both ends are included: 945 to 1000 gives 12 readings, 950 to 1000 gives 11.
  for (double s = from; s <= to; s += 5) out.push_back({strainAt(s), percent});
  return out;
}

TEST(StrainDetector, ReasonsInOrder) {
  const Date now = strainAt(1000);
  // Holds the other inputs at values that give no reason, so the answer depends on the CPU
  // readings alone.
  const auto calm = [&](const std::vector<StrainDetector::CPUReading>& cpu) {
    return StrainDetector::evaluate(cpu, now, MemoryPressure::normal, 0.5, ThermalPressure::nominal);
  };
  EXPECT_EQ(calm(strainReadings(945, 1000, 100)), R::cpu) << "oldest 55 s old";
  EXPECT_EQ(calm(strainReadings(950, 1000, 100)), std::nullopt) << "only the last 50 s";
  auto dip = strainReadings(940, 1000, 100);
  // Index 3 is the reading at 955, well inside the last minute; a single one under 85 is enough to
  // cancel the reason.
  dip[3].percent = 84.9;
  EXPECT_EQ(calm(dip), std::nullopt);
  auto old = strainReadings(940, 1000, 100);
  old.push_back({strainAt(900), 0});
  EXPECT_EQ(calm(old), R::cpu) << "readings older than a minute play no part";

  // Memory wins although the disk and thermal values would each give a reason too.
  EXPECT_EQ(StrainDetector::evaluate({}, now, MemoryPressure::warning, 0.01, ThermalPressure::critical), R::memory);
  // The disk limit is strict: 0.05 gives no reason, 0.0499 does.
  EXPECT_EQ(StrainDetector::evaluate({}, now, MemoryPressure::normal, 0.05, ThermalPressure::fair), std::nullopt);
  EXPECT_EQ(StrainDetector::evaluate({}, now, MemoryPressure::normal, 0.0499, ThermalPressure::fair), R::disk);
  // An absent disk figure is skipped, and the thermal state is still judged.
  EXPECT_EQ(StrainDetector::evaluate({}, now, MemoryPressure::normal, std::nullopt, ThermalPressure::serious),
            R::thermal);
  EXPECT_EQ(describe(R::cpu), "CPU has been above 85% for a minute");
}

TEST(StrainSmoother, OnsetTwentySecondsReleaseSixty) {
  struct Step {
    double second;
    std::optional<R> reason;
    std::optional<R> shown;
  };
  const std::vector<std::vector<Step>> scripts{
      // Memory must hold for 20 s.
      {{0, R::memory, {}}, {10, R::memory, {}}, {19, R::memory, {}}, {20, R::memory, R::memory}},
      // CPU shows at once; clearing takes 60 s of quiet.
      {{0, R::cpu, R::cpu}, {1, {}, R::cpu}, {60, {}, R::cpu}, {61, {}, {}}},
      // With memory shown, a switch to disk is interrupted and starts over at 20 s.
      {{0, R::memory, {}},
       {20, R::memory, R::memory},
       {100, R::disk, R::memory},
       {110, R::disk, R::memory},
       {115, {}, R::memory},
       {120, R::disk, R::memory},
       {139, R::disk, R::memory},
       {140, R::disk, R::disk}},
  };
  for (const auto& script : scripts) {
    // Each script needs a fresh smoother, since a reason shown or pending from the last one would
    // shift its timings.
    StrainSmoother smoother;
    for (const auto& step : script) {
      EXPECT_EQ(smoother.update(step.reason, strainAt(step.second)), step.shown) << step.second;
      EXPECT_EQ(smoother.shown(), step.shown);
    }
  }
}

}  // namespace strain_tests
}  // namespace ombrelith::core
