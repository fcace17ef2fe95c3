/*
 * Checks the texts built for one drive: the symbol for its verdict, the one-line summary and the
 * tooltip. The checks start from the same healthy internal drive and change one or two of its
 * readings, so a failing row points at the reading behind it. The tooltip gives a sentence about
 * the problem where there is one to give, and otherwise falls back to a line of details.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "UI/Pages/Metrics/DriveHealthCard.h"

namespace ombrelith::ui {
namespace drive_health_card_tests {

core::DriveHealth healthyDrive() {
  core::DriveHealth drive;
  drive.model = "APPLE SSD AP1024Z";
  drive.isInternal = true;
  drive.percentUsed = 3;
  drive.availableSpare = 100;
  drive.spareThreshold = 10;
  drive.bytesWritten = 42'000'000'000'000;
  drive.powerOnHours = 12'345;
  // The tooltip prints this as a plain 1234, while the hours above go through the number formatter
  // and take the locale's grouping.
  drive.unsafeShutdowns = 1234;
  drive.temperatureCelsius = 38;
  return drive;
}

// The hours in the test locale's grouping.
std::string hoursOn() { return core::Formatters::number(12'345, 0) + " hours on"; }

TEST(DriveHealthTexts, VerdictMarkAndTooltipPerDrive) {
  struct Case {
    const char* name;
    void (*change)(core::DriveHealth&);
    const char* symbol;
    const char* verdict;
    const char* tooltip;  // empty: the details line
  };
  // The rows sit at the limits: 79 percent is still good and 80 is not, and a spare of 5 is under
  // the threshold of 10. A spare of 0 with a threshold of 0 is no problem. The last row is a
  // problem without a sentence of its own, so its tooltip stays the details line.
  const Case cases[] = {
      {"79 percent used", [](core::DriveHealth& d) { d.percentUsed = 79; }, "checkmark.circle", "Good", ""},
      {"80 percent used", [](core::DriveHealth& d) { d.percentUsed = 80; }, "exclamationmark.circle", "Wearing out",
       "80% of its rated life is used."},
      {"no spare threshold", [](core::DriveHealth& d) { d.spareThreshold = 0, d.availableSpare = 0; },
       "checkmark.circle", "Good", ""},
      {"spare below its threshold", [](core::DriveHealth& d) { d.availableSpare = 5; }, "exclamationmark.triangle.fill",
       "Reports a problem", "The drive is running out of spare space to replace worn blocks."},
      {"only bit 4 set", [](core::DriveHealth& d) { d.criticalWarning = 16; }, "exclamationmark.triangle.fill",
       "Reports a problem", ""},
  };
  for (const auto& c : cases) {
    auto drive = healthyDrive();
    c.change(drive);
    const auto verdict = core::verdict(drive);
    EXPECT_EQ(DriveHealthTexts::symbol(verdict), c.symbol) << c.name;
    // The verdict has to follow the model name directly; a text that is not found gives npos and
    // fails as well.
    EXPECT_EQ(DriveHealthTexts::summary(drive).find(std::string(" \u00b7 ") + c.verdict + " \u00b7 "),
              drive.model.size())
        << c.name;
    const auto tooltip = DriveHealthTexts::tooltip(drive, core::TemperatureUnit::celsius);
    // The spare is read from the changed drive, because a row that expects the details line sets
    // it to 0.
    if (*c.tooltip)
      EXPECT_EQ(tooltip, c.tooltip) << c.name;
    else
      EXPECT_EQ(tooltip, hoursOn() + " \u00b7 Spare " + core::Formatters::percent(double(drive.availableSpare), 0) +
                             " \u00b7 38\u00b0 \u00b7 Unexpected power losses: 1234")
          << c.name;
  }
}

TEST(DriveHealthTexts, SummaryAndADriveWithoutTemperature) {
  auto drive = healthyDrive();
  EXPECT_EQ(DriveHealthTexts::summary(drive),
            "APPLE SSD AP1024Z \u00b7 Good \u00b7 3% of rated life used \u00b7 42.0 TB written");
  // Without a reading, the temperature leaves the line together with its separator.
  drive.temperatureCelsius.reset();
  EXPECT_EQ(DriveHealthTexts::tooltip(drive, core::TemperatureUnit::celsius),
            hoursOn() + " \u00b7 Spare 100% \u00b7 Unexpected power losses: 1234");
}

}  // namespace drive_health_card_tests
}  // namespace ombrelith::ui
