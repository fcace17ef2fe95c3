/*
 * Fixes the exact wording for an app that uses far more than it usually does, in the detail
 * sentence and in the short English form. Both choose between a ratio to the usual figure and a
 * phrase for a usual figure too small to divide by, so every case checks the two texts on the same
 * usage.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Formatters.h"
#include "Core/Reports/UnusualText.h"

namespace ombrelith::core {
namespace unusual_text_tests {

UnusualUsage unusualOf(Metric metric, double today, double usual) {
  return {AppIdentity{.id = "com.example.a", .name = "A"}, metric, today, usual};
}

TEST(UnusualText, RatioOrSmallUsualFormAtEachFloor) {
  struct Case {
    UnusualUsage usage;
    const char* detail;
    const char* english;
  };
  // Memory changes form between 124'999'999 and 125'000'000 bytes, where 2.5e9 / 125e6 gives 20×.
  // A usual of 0 or below never reaches the division. An infinite figure prints as a dash and also
  // drops the ratio, although its usual of 4 is enough in other rows. diskWrite takes the
  // processor wording without a ratio even at a usual of 10.
  const Case cases[] = {
      {unusualOf(Metric::memory, 2.4e9, 124'999'999), "2.4 GB of memory today; it usually holds very little",
       "memory 2.4 GB, usually next to nothing"},
      {unusualOf(Metric::memory, 2.5e9, 125'000'000), "2.5 GB of memory today, 20× its usual 125 MB",
       "memory 2.5 GB, 20× its usual 125 MB"},
      {unusualOf(Metric::cpu, 35, 0.74), "35% of the processor today; it's usually idle",
       "processor 35%, usually next to nothing"},
      {unusualOf(Metric::cpu, 10, 4), "10% of the processor today, 3× its usual 4%",
       "processor 10%, 3× its usual 4%"},  // 2.5 rounds up
      {unusualOf(Metric::gpu, 9, 4), "9% of the processor today, 2× its usual 4%", "processor 9%, 2× its usual 4%"},
      {unusualOf(Metric::energy, 3200, 49.9), "3.2 W of power today; it usually draws very little",
       "power 3.2 W, usually next to nothing"},
      {unusualOf(Metric::energy, 3200, 400), "3.2 W of power today, 8× its usual 0.40 W",
       "power 3.2 W, 8× its usual 0.40 W"},
      {unusualOf(Metric::cpu, 30, 0), "30% of the processor today; it's usually idle",
       "processor 30%, usually next to nothing"},
      {unusualOf(Metric::cpu, 30, -4), "30% of the processor today; it's usually idle",
       "processor 30%, usually next to nothing"},
      {unusualOf(Metric::diskWrite, 50, 10), "50% of the processor today; it's usually idle",
       "processor 50%, usually next to nothing"},
      {unusualOf(Metric::cpu, std::numeric_limits<double>::infinity(), 4),
       "\u2013 of the processor today; it's usually idle", "processor \u2013, usually next to nothing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnusualText::detail(c.usage), c.detail);
    EXPECT_EQ(UnusualText::english(c.usage), c.english);
  }
}

TEST(UnusualText, LargeRatioIsGroupedOnlyInTheLocalizedSentence) {
  // Energy is in milliwatts: 75'000 / 50 is 1500, and 50 is just enough for the ratio form, as
  // 49.9 above is not. The expected detail goes through Formatters so that it holds under
  // whichever digit grouping the locale uses.
  const auto usage = unusualOf(Metric::energy, 75'000, 50);
  EXPECT_EQ(UnusualText::detail(usage), "75 W of power today, " + Formatters::number(1500, 0) + "× its usual 0.05 W");
  EXPECT_EQ(UnusualText::english(usage), "power 75 W, 1500× its usual 0.05 W");
}

TEST(UnusualText, Figures) {
  EXPECT_EQ(UnusualText::figure(Metric::memory, -5), UnusualText::figure(Metric::memory, 0));
  EXPECT_EQ(UnusualText::figure(Metric::memory, 1023.9), Formatters::memory(1023.0)) << "whole bytes";
  EXPECT_EQ(UnusualText::figure(Metric::energy, 400), "0.40 W");
  // A metric that is neither memory nor energy is shown as a whole percentage.
  EXPECT_EQ(UnusualText::figure(Metric::netIn, 12.4), "12%");
}

}  // namespace unusual_text_tests
}  // namespace ombrelith::core
