/*
 * Checks the verdict on a drive's health and the sentence that explains it. Each row applies one
 * change to a healthy baseline, then both results are compared, because they are separate
 * functions that must agree. A failing drive may lack a sentence, but a good one must not have
 * any.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Formatters.h"
#include "Core/Rules/DriveHealthVerdict.h"

namespace ombrelith::core {
namespace drive_health_verdict_tests {

// Baseline that yields a good verdict, so whatever a row reports comes from its own change.
DriveHealth healthy() {
  DriveHealth d;
  d.index = 2;
  d.model = "X";
  d.isInternal = true;
  d.percentUsed = 3;
  d.availableSpare = 100;
  d.spareThreshold = 10;
  return d;
}

TEST(DriveHealthVerdict, VerdictAndProblemTable) {
  const std::string readOnly = "The drive has switched itself to read-only to protect your data.";
  const std::string errors = "The drive reports errors reading or keeping data.";
  const std::string spare = "The drive is running out of spare space to replace worn blocks.";
  const std::string hot = "The drive reports running too hot.";
  // Builds the expected text with the shared formatter, so the rows do not depend on how a
  // percentage is written.
  auto life = [](double p) { return Formatters::percent(p, 0) + " of its rated life is used."; };

  struct Case {
    const char* name;
    void (*change)(DriveHealth&);
    DriveHealthVerdict verdict;
    std::optional<std::string> problem;
  };
  // criticalWarning is a bit mask: 18 is bits 1 and 4 (2 + 16), 9 is bits 0 and 3 (1 + 8). Bit 5
  // has no effect on the verdict. When several causes apply, one sentence is chosen, so bits 0 and
  // 3 together report read-only. Wear starts at 80 percent and stays worn, not failing, even at
  // 120.
  const Case cases[] = {
      {"healthy", [](DriveHealth&) {}, DriveHealthVerdict::good, std::nullopt},
      {"bit 5 only", [](DriveHealth& d) { d.criticalWarning = 32; }, DriveHealthVerdict::good, std::nullopt},
      // A failed volatile-memory backup makes the drive failing but has no
      // sentence: alone it is silent, on a worn drive the rated-life text wins.
      {"bit 4 only", [](DriveHealth& d) { d.criticalWarning = 16; }, DriveHealthVerdict::failing, std::nullopt},
      {"bit 4 on a worn drive",
       [](DriveHealth& d) {
         // The warning bit decides the verdict, while the wear supplies the text, so the two
         // results come from different causes here.
         d.criticalWarning = 16;
         d.percentUsed = 90;
       },
       DriveHealthVerdict::failing, life(90)},
      {"bits 1 and 4", [](DriveHealth& d) { d.criticalWarning = 18; }, DriveHealthVerdict::failing, hot},
      {"bits 0 and 3", [](DriveHealth& d) { d.criticalWarning = 9; }, DriveHealthVerdict::failing, readOnly},
      {"bit 2", [](DriveHealth& d) { d.criticalWarning = 4; }, DriveHealthVerdict::failing, errors},
      {"bit 1 only", [](DriveHealth& d) { d.criticalWarning = 2; }, DriveHealthVerdict::failing, hot},
      {"spare below threshold", [](DriveHealth& d) { d.availableSpare = 9; }, DriveHealthVerdict::failing, spare},
      {"no threshold",
       [](DriveHealth& d) {
         // With a threshold of 0, a spare of 5 is not below it and the drive stays good.
         d.availableSpare = 5;
         d.spareThreshold = 0;
       },
       DriveHealthVerdict::good, std::nullopt},
      {"79 percent used", [](DriveHealth& d) { d.percentUsed = 79; }, DriveHealthVerdict::good, std::nullopt},
      {"80 percent used", [](DriveHealth& d) { d.percentUsed = 80; }, DriveHealthVerdict::worn, life(80)},
      {"120 percent used", [](DriveHealth& d) { d.percentUsed = 120; }, DriveHealthVerdict::worn, life(120)},
      {"media errors on a worn drive",
       [](DriveHealth& d) {
         // A single media error is enough to fail the drive, and its sentence comes before the
         // rated-life one.
         d.mediaErrors = 1;
         d.percentUsed = 95;
       },
       DriveHealthVerdict::failing, errors},
  };
  for (const auto& c : cases) {
    // A fresh baseline for each row keeps one row's change from leaking into the next.
    DriveHealth d = healthy();
    c.change(d);
    EXPECT_EQ(verdict(d), c.verdict) << c.name;
    EXPECT_EQ(problem(d), c.problem) << c.name;
    // A good drive never has a sentence.
    if (verdict(d) == DriveHealthVerdict::good) {
      EXPECT_FALSE(problem(d)) << c.name;
    }
  }
  EXPECT_EQ(healthy().id(), "X#2");
}

}  // namespace drive_health_verdict_tests
}  // namespace ombrelith::core
