#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::core::UpgradeText {

namespace {

using Chip = UpgradeAdvice::ChipClass;

// Halves away from zero, clamped first so no figure can overflow the integer.
std::int64_t upgradeWhole(double value) {
  if (std::isnan(value)) return 0;
  return std::llround(std::clamp(value, -9e15, 9e15));
}

std::string upgradePercent(double percent) { return Formatters::percent(percent, 0); }

}  // namespace

std::string chip(Chip chip) {
  switch (chip) {
    case Chip::base:
      // TRANSLATORS: Next Mac: the standard Apple silicon chip (M-series)
      return localized("Base chip");
    case Chip::pro:
      // TRANSLATORS: Next Mac: an M-series Pro chip
      return localized("Pro chip");
    default:
      // TRANSLATORS: Next Mac: an M-series Max chip
      return localized("Max chip");
  }
}

// TRANSLATORS: Next Mac: memory size, e.g. 32 GB
std::string gigabytes(std::uint64_t gigabytes) { return localized("%llu GB", gigabytes); }

std::string storage(double terabytes) {
  // TRANSLATORS: Next Mac: storage, e.g. 512 GB
  if (!(terabytes >= 1)) return localized("%lld GB", upgradeWhole(terabytes * 1000));
  // TRANSLATORS: Next Mac: storage, e.g. 2 TB
  return localized("%lld TB", static_cast<std::int64_t>(std::min(terabytes, 9e15)));
}

std::string hours(double hours) {
  const std::int64_t seconds = std::max<std::int64_t>(0, upgradeWhole(hours * 3600));
  std::int64_t wholeHours = seconds / 3600;
  std::int64_t minutes = upgradeWhole(static_cast<double>(seconds % 3600) / 60);
  if (minutes == 60) {
    ++wholeHours;
    minutes = 0;
  }
  // From ten hours on one unit is enough.
  if (hours >= 10) {
    wholeHours = upgradeWhole(static_cast<double>(seconds) / 3600);
    minutes = 0;
  }
  std::vector<icu::Measure> measures;
  UErrorCode status = U_ZERO_ERROR;
  if (wholeHours != 0)
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(wholeHours)), icu::MeasureUnit::createHour(status),
                          status);
  if (minutes != 0 || wholeHours == 0)
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(minutes)), icu::MeasureUnit::createMinute(status),
                          status);
  const icu::MeasureFormat format(icu::Locale(currentLocaleName().c_str()), UMEASFMT_WIDTH_NARROW, status);
  icu::UnicodeString text;
  icu::FieldPosition position;
  format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
  if (U_FAILURE(status)) return std::string(Formatters::dash);
  std::string out;
  return text.toUTF8String(out);
}

std::string desk(const DeskUsage& desk) {
  std::string text;
  if (desk.externalDisplays != 0)
    // TRANSLATORS: Next Mac: the desk, e.g. 2 external displays, up to 4K
    text = localized("%lld external displays, up to %@", desk.externalDisplays,
                     DeskUsage::name(desk.largestWidth, desk.largestHeight));
  else
    // TRANSLATORS: Next Mac: the desk
    text = localized("No external display most of the time");
  if (desk.closedShare > 0)
    // TRANSLATORS: Next Mac: the desk, then how often the lid was closed, e.g. ..., lid closed 80% of the time
    text = localized("%@, lid closed %lld%% of the time", text, upgradeWhole(desk.closedShare * 100));
  return text;
}

std::string processorHeadline(Chip chip, double hoursPerWeek, double busy) {
  switch (chip) {
    case Chip::base:
      return localized("Rarely busy: %@ at its busiest. Any current chip handles this with room to spare.",
                       upgradePercent(busy));
    case Chip::pro:
      return localized("Near full about %@ a week. A Pro chip's extra performance cores take that in stride.",
                       hours(hoursPerWeek));
    default:
      return localized("Near full about %@ a week. A Max chip's extra performance cores finish that work sooner.",
                       hours(hoursPerWeek));
  }
}

std::string typicalAndBusy(double typical, double busy) {
  // TRANSLATORS: Next Mac: the median and the 95th percentile of use
  return localized("Typical %@ · busy %@", upgradePercent(typical), upgradePercent(busy));
}

std::string nearFull(double hoursPerWeek) {
  if (!(hoursPerWeek >= 0.25)) return localized("Rarely near full");
  return localized("Near full %@ a week", hours(hoursPerWeek));
}

std::string memoryHeadline(UpgradeAdvice::Fit fit, double busy, double peak, double swap) {
  if ((fit == UpgradeAdvice::Fit::tight || fit == UpgradeAdvice::Fit::shortfall) && swap > 0)
    return localized("About %@ on a busy day, up to %@, and %@ moved %@ to the disk. More memory keeps it fast.",
                     Formatters::memory(busy), Formatters::memory(peak), systemName(), Formatters::memory(swap));
  return localized("About %@ on a busy day, up to %@. This leaves room to grow.", Formatters::memory(busy),
                   Formatters::memory(peak));
}

std::string memoryUse(double typical, double busy, double installed) {
  return localized("Typical %@ · busy %@ of %@", Formatters::memory(typical), Formatters::memory(busy),
                   Formatters::memory(installed));
}

std::string pressure(double minutesPerWeek) {
  if (!(minutesPerWeek >= 5)) return localized("Memory pressure stayed low");
  return localized("High memory pressure %@ a week", hours(minutesPerWeek / 60));
}

std::string graphics(Chip chip) {
  switch (chip) {
    case Chip::base:
      // TRANSLATORS: Next Mac: the base chip's GPU is enough
      return localized("Standard graphics");
    case Chip::pro:
      // TRANSLATORS: Next Mac: a Pro chip's GPU
      return localized("More GPU cores");
    default:
      // TRANSLATORS: Next Mac: a Max chip's GPU
      return localized("Most GPU cores");
  }
}

std::string graphicsHeadline(Chip chip, double hoursPerWeek, double busy) {
  switch (chip) {
    case Chip::base:
      return localized("Light graphics: %@ at their busiest.", upgradePercent(busy));
    case Chip::pro:
      return localized("Graphics get busy at times: %@ at their busiest.", upgradePercent(busy));
    default:
      return localized("Heavy graphics about %@ a week: worth the most GPU cores.", hours(hoursPerWeek));
  }
}

std::string storageHeadline(double used, double capacity, double growth) {
  if (growth >= 1e9)
    return localized("%@ used of %@, growing about %@ a month. Sized for three years.", Formatters::bytes(used),
                     Formatters::bytes(capacity), Formatters::bytes(growth));
  return localized("%@ used of %@, and steady. Sized for three years with room to spare.", Formatters::bytes(used),
                   Formatters::bytes(capacity));
}

std::string storageOutlook(std::int64_t days, double used, double growth) {
  if (days <= 13) return localized("Growth needs two weeks of history to measure");
  // TRANSLATORS: Next Mac: today's use plus three years of growth
  return localized("About %@ used in three years at this rate", Formatters::bytes(used + growth * 12 * 3));
}

std::string batteryHeadline(double fullCharge, bool unmeasured, double share) {
  const std::string onBattery = upgradePercent(share * 100);
  if (unmeasured) return localized("On battery %@ of the time.", onBattery);
  if (fullCharge > 24)
    return localized("On battery %@ of the time; a full charge lasts more than a day at your pace.", onBattery);
  return localized("On battery %@ of the time; a full charge lasts about %@ at your pace.", onBattery,
                   hours(fullCharge));
}

std::string batteryDrain(double rate, bool unmeasured) {
  if (unmeasured) return localized("Not enough time on battery to measure");
  return localized("Uses %@ an hour on battery", upgradePercent(rate));
}

std::string laptopReason(Chip chip) {
  if (chip == Chip::max) return localized("Max chips come in the MacBook Pro.");
  return localized("Pro chips come in the MacBook Pro, and its fan keeps long loads at full speed.");
}

std::string miniReason(Chip chip) {
  if (chip == Chip::pro)
    return localized("A Mac mini with a Pro chip does all of this, quietly, in a few inches of desk.");
  return localized("A Mac mini does all of this, quietly. An iMac has the same chip with a display built in.");
}

std::string travelAlternative(UpgradeAdvice::Form form) {
  // TRANSLATORS: Next Mac: the laptop worth weighing beside the desktop, e.g. If it travels too, a MacBook Air does
  // the same work.
  return localized("If it travels too, a %@ does the same work.", std::string(UpgradeAdvice::name(form)));
}

std::string airDisplays(std::int64_t count) {
  // TRANSLATORS: Next Mac: why a MacBook Pro, e.g. 3 external displays
  return localized("%lld external displays: more than a MacBook Air drives. A MacBook Pro with a Max chip does.",
                   count);
}

std::string proDisplays(std::int64_t count) {
  // TRANSLATORS: Next Mac: displays a MacBook Pro needs a Max chip for
  return localized("%lld external displays: on a MacBook Pro, that takes a Max chip.", count);
}

std::string miniDisplays(std::int64_t count) {
  // TRANSLATORS: Next Mac: why a Mac Studio, e.g. 4 external displays
  return localized("%lld external displays: more than a Mac mini drives. A Mac Studio does.", count);
}

}  // namespace ombrelith::core::UpgradeText
