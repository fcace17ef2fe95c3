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
      // TRANSLATORS: Next computer: any processor sold today is enough
      return localized("Any current processor");
    case Chip::pro:
      // TRANSLATORS: Next computer: a processor with more cores than the usual one
      return localized("More processor cores");
    default:
      // TRANSLATORS: Next computer: a processor with as many cores as can be had
      return localized("Most processor cores");
  }
}

// TRANSLATORS: Next computer: memory size, e.g. 32 GB
std::string gigabytes(std::uint64_t gigabytes) { return localized("%llu GB", gigabytes); }

std::string storage(double terabytes) {
  // TRANSLATORS: Next computer: storage, e.g. 512 GB
  if (!(terabytes >= 1)) return localized("%lld GB", upgradeWhole(terabytes * 1000));
  // TRANSLATORS: Next computer: storage, e.g. 2 TB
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
    // TRANSLATORS: Next computer: the desk, e.g. 2 external displays, up to 4K
    text = localized("%lld external displays, up to %@", desk.externalDisplays,
                     DeskUsage::name(desk.largestWidth, desk.largestHeight));
  else
    // TRANSLATORS: Next computer: the desk
    text = localized("No external display most of the time");
  if (desk.closedShare > 0)
    // TRANSLATORS: Next computer: the desk, then how often the lid was closed, e.g. ..., lid closed 80% of the time
    text = localized("%@, lid closed %lld%% of the time", text, upgradeWhole(desk.closedShare * 100));
  return text;
}

std::string processorHeadline(Chip chip, double hoursPerWeek, double busy) {
  switch (chip) {
    case Chip::base:
      return localized("Rarely busy: %@ at its busiest. Any current chip handles this with room to spare.",
                       upgradePercent(busy));
    case Chip::pro:
      return localized("Near full about %@ a week. A processor with more cores takes that in stride.",
                       hours(hoursPerWeek));
    default:
      return localized("Near full about %@ a week. A processor with the most cores finishes that work sooner.",
                       hours(hoursPerWeek));
  }
}

std::string typicalAndBusy(double typical, double busy) {
  // TRANSLATORS: Next computer: the median and the 95th percentile of use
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
      // TRANSLATORS: Next computer: the base chip's GPU is enough
      return localized("Standard graphics");
    case Chip::pro:
      // TRANSLATORS: Next computer: a Pro chip's GPU
      return localized("More GPU cores");
    default:
      // TRANSLATORS: Next computer: a Max chip's GPU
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
  // TRANSLATORS: Next computer: today's use plus three years of growth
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
  if (chip == Chip::max)
    return localized("The most processor cores in a laptop need a large one with a strong fan to keep them at full "
                     "speed.");
  return localized("A laptop with more processor cores and a fan keeps long loads at full speed.");
}

std::string miniReason(Chip chip) {
  if (chip == Chip::pro)
    return localized("A small desktop with more processor cores does all of this, quietly, in a few inches of desk.");
  return localized("A small desktop does all of this, quietly. An all-in-one has the same inside, with a display "
                   "built in.");
}

std::string travelAlternative(UpgradeAdvice::Form form) {
  // TRANSLATORS: Next computer: the laptop worth weighing beside the desktop
  if (form == UpgradeAdvice::Form::air) return localized("If it travels too, a light laptop does the same work.");
  return localized("If it travels too, a performance laptop does the same work.");
}

std::string airDisplays(std::int64_t count) {
  // TRANSLATORS: Next computer: why a performance laptop, e.g. 3 external displays
  return localized("%lld external displays: more than most light laptops drive. A performance laptop with strong "
                   "graphics does.",
                   count);
}

std::string proDisplays(std::int64_t count) {
  // TRANSLATORS: Next computer: displays a laptop needs strong graphics for
  return localized("%lld external displays: on a laptop, that takes strong graphics and the ports to match.", count);
}

std::string miniDisplays(std::int64_t count) {
  // TRANSLATORS: Next computer: why a workstation, e.g. 4 external displays
  return localized("%lld external displays: more than a small desktop drives. A workstation does.", count);
}

}  // namespace ombrelith::core::UpgradeText
