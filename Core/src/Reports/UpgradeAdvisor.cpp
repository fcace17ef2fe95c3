/*
 * Turns recorded usage into advice on the next computer. The public entry point scales the series
 * to a typical week, then lets one step per resource add a need and set the chip, memory or
 * storage verdicts on a shared advice object. The form is chosen from those verdicts, so it has to
 * come after them, and desk use may then override form and chip. A profile of the day by hour is
 * added last.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::core {

namespace {

using Chip = UpgradeAdvice::ChipClass;
using Fit = UpgradeAdvice::Fit;
using Form = UpgradeAdvice::Form;

constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

// Sorted averages with a total order: a value that is not a number sorts
// first, as the lowest.
std::vector<double> sortedAverages(const std::vector<SeriesPoint>& series) {
  std::vector<double> values;
  values.reserve(series.size());
  // Comparisons with a value that is not a number are all false, which would break the ordering
  // std::sort requires.
  for (const auto& p : series) values.push_back(std::isnan(p.average) ? -INFINITY : p.average);
  std::sort(values.begin(), values.end());
  return values;
}

// The value at index round(q × (n − 1)), halves away from zero; 0 when empty.
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  // With 21 values and q = 0.95 the index is 19, the second highest value.
  const double index = std::round(q * static_cast<double>(sorted.size() - 1));
  const auto i = static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(sorted.size() - 1)));
  return std::isfinite(sorted[i]) ? sorted[i] : 0;
}

// The first usable value seeds the result, so a series of only negative values still gives its
// true largest. Without a usable value the result is 0.
double largestAverage(const std::vector<SeriesPoint>& series) {
  double top = 0;
  bool any = false;
  for (const auto& p : series)
    if (!std::isnan(p.average) && (!any || p.average > top)) top = p.average, any = true;
  return top;
}

// Works like largestAverage but on the maximum of a point, so it sees peaks that an average
// smooths out.
double largestMaximum(const std::vector<SeriesPoint>& series) {
  double top = 0;
  bool any = false;
  for (const auto& p : series)
    if (!std::isnan(p.maximum) && (!any || p.maximum > top)) top = p.maximum, any = true;
  return top;
}

// Scales a count of points to hours in a typical week. With 84 hours recorded weekly is 2, so
// three points of 1800 seconds make 1.5 × 2 = 3 hours a week.
struct Span {
  double bucket;
  double weekly;  // 168 / hours recorded

  // Hours a week the series spent at or above a level.
  double hoursAtOrAbove(const std::vector<SeriesPoint>& series, double level) const {
    // A point whose average is not a number fails the comparison and is not counted.
    const auto count =
        std::count_if(series.begin(), series.end(), [&](const SeriesPoint& p) { return p.average >= level; });
    return weekly * bucket * static_cast<double>(count) / 3600;
  }
};

std::optional<std::string> firstName(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  return names.front();
}

// The first rule that matches supplies the reason, so a stronger chip outranks heat, then memory,
// then storage. The chip and both verdicts must already be set.
std::pair<Form, std::string> laptopForm(const UpgradeAdvice& a, double heatMinutes) {
  if (a.chip != Chip::base) return {Form::pro, UpgradeText::laptopReason(a.chip)};
  if (heatMinutes >= 30)
    return {Form::pro, localized("This computer slowed down to stay cool for long stretches: a laptop with a "
                                 "stronger fan keeps that work at full speed.")};
  if (a.memoryVerdict >= 33) return {Form::pro, localized("More than 32 GB of memory means a performance laptop: light ones rarely take that much.")};
  if (static_cast<double>(a.storageVerdict) / 1e12 > 2)
    return {Form::pro, localized("More than 2 TB of storage means a performance laptop: light ones rarely hold that much.")};
  return {Form::air, localized("No long heavy loads: a light laptop does all of this, quietly.")};
}

// Also used for a laptop that stays on a desk, so it reads nothing but the verdicts in the advice.
std::pair<Form, std::string> desktopForm(const UpgradeAdvice& a) {
  if (a.chip == Chip::max)
    return {Form::studio,
            localized("The most processor cores in a desktop come in a workstation, which also takes the most memory.")};
  if (a.memoryVerdict >= 65) return {Form::studio, localized("More than 64 GB of memory means a workstation.")};
  return {Form::mini, UpgradeText::miniReason(a.chip)};
}

void adviseProcessor(const UpgradeInputs& in, const Span& span, UpgradeAdvice& a) {
  // Hours a week at 75 percent or more of the processor.
  const double p = span.hoursAtOrAbove(in.cpu, 75);
  const auto sorted = sortedAverages(in.cpu);
  const double typical = quantile(sorted, 0.5), busy = quantile(sorted, 0.95);
  const double peak = largestAverage(in.cpu);
  // The top chip needs both long hours and a high busy level: 12 hours a week with busy at 80
  // gives the middle one. Either signal alone is enough for the middle chip.
  a.chip = p >= 10 && busy >= 85 ? Chip::max : (p >= 2 || busy >= 70 ? Chip::pro : Chip::base);
  // The fit weighs hours first and looks at the busy level just below 2 hours a week. One hour
  // with busy at 72 therefore reads as comfortable, although the chip is the middle one.
  const Fit fit = p >= 10 ? Fit::shortfall : p >= 2 ? Fit::tight : busy >= 40 ? Fit::comfortable : Fit::plenty;
  a.needs.push_back({UpgradeAdvice::Kind::processor,
                     fit,
                     UpgradeText::chip(a.chip),
                     UpgradeText::processorHeadline(a.chip, p, busy),
                     {UpgradeText::typicalAndBusy(typical, busy), UpgradeText::nearFull(p)},
                     UpgradeAdvice::Usage{typical / 100, busy / 100, std::min(peak / 100, 1.0)},
                     firstName(in.cpuApps)});
}

std::uint64_t memorySize(double gib) {
  // Returns the first step that is large enough, so the ladder must be in ascending order. Above
  // its last step the answer is 128.
  for (const auto size : UpgradeAdvisor::memoryLadder)
    if (static_cast<double>(size) >= gib) return size;
  return 128;
}

void adviseMemory(const UpgradeInputs& in, const Span& span, UpgradeAdvice& a) {
  // Without readings or a known installed size no need is added and the memory verdict keeps its
  // initial value. This also protects the divisions by installed below.
  if (in.memoryUsed.empty() || in.installedMemory == 0) return;
  const double installed = static_cast<double>(in.installedMemory);
  const auto sorted = sortedAverages(in.memoryUsed);
  const double typical = quantile(sorted, 0.5), busy = quantile(sorted, 0.95);
  const double peak = largestMaximum(in.memoryUsed);
  const double swap = largestMaximum(in.swap);
  // Minutes a week, unlike the hours used for processor and graphics.
  const double pressured = span.hoursAtOrAbove(in.memoryPressure, 60) * 60;
  // Tested from worst to best, so one strong sign is enough: swap above a quarter of the installed
  // memory is a shortfall even without measured pressure.
  const Fit fit = pressured >= 60 || swap > installed * 0.25   ? Fit::shortfall
                  : pressured >= 10 || busy / installed >= 0.8 ? Fit::tight
                  : busy / installed >= 0.6                    ? Fit::comfortable
                                                               : Fit::plenty;
  // The larger of two estimates wins. With busy at 10 GiB, peak at 12 and swap at 2, they are 14
  // and 13.8 + 1 = 14.8, which rounds up to 15 before the ladder is searched.
  double gib = std::max(busy * 1.4, peak * 1.15 + swap * 0.5) / gibibyte;
  // Memory that is already tight must not lead to advice for the same size: 16 GiB installed asks
  // for at least 17, and so for a higher step where the ladder has one.
  if (fit == Fit::tight || fit == Fit::shortfall) gib = std::max(gib, installed / gibibyte + 1);
  a.memoryVerdict = memorySize(std::ceil(gib));
  a.needs.push_back({UpgradeAdvice::Kind::memory,
                     fit,
                     UpgradeText::gigabytes(a.memoryVerdict),
                     UpgradeText::memoryHeadline(fit, busy, peak, swap),
                     {UpgradeText::memoryUse(typical, busy, installed), UpgradeText::pressure(pressured)},
                     UpgradeAdvice::Usage{typical / installed, busy / installed, std::min(peak / installed, 1.0)},
                     firstName(in.memoryApps)});
}

void adviseGraphics(const UpgradeInputs& in, const Span& span, UpgradeAdvice& a) {
  if (in.gpu.empty()) return;
  const double p = span.hoursAtOrAbove(in.gpu, 70);
  const auto sorted = sortedAverages(in.gpu);
  const double typical = quantile(sorted, 0.5), busy = quantile(sorted, 0.95);
  const double peak = largestAverage(in.gpu);
  const Chip chip = p >= 5 ? Chip::max : (p >= 1 || busy >= 60 ? Chip::pro : Chip::base);
  // Graphics can raise the chip the processor step chose but not lower it, so that step must run
  // first. This relies on the chip classes being declared from weakest to strongest. The need
  // below describes the graphics class alone.
  a.chip = std::max(a.chip, chip);
  const Fit fit = p >= 5 ? Fit::shortfall : p >= 1 ? Fit::tight : busy >= 40 ? Fit::comfortable : Fit::plenty;
  a.needs.push_back({UpgradeAdvice::Kind::graphics,
                     fit,
                     UpgradeText::graphics(chip),
                     UpgradeText::graphicsHeadline(chip, p, busy),
                     {UpgradeText::typicalAndBusy(typical, busy), UpgradeText::nearFull(p)},
                     UpgradeAdvice::Usage{typical / 100, busy / 100, std::min(peak / 100, 1.0)},
                     firstName(in.gpuApps)});
}

// Used space grows as free space falls: the least-squares slope of the
// negated free space over days, a month's worth; 0 with under two weeks of
// values or when it shrinks.
double monthlyGrowth(const std::vector<DayValue>& free) {
  if (free.size() < 14) return 0;
  // Days are counted from the first value, which keeps the numbers in the sums small.
  const double first = referenceSeconds(free.front().day);
  double meanX = 0, meanY = 0;
  for (const auto& d : free) {
    meanX += (referenceSeconds(d.day) - first) / 86'400;
    meanY += -d.average;
  }
  meanX /= static_cast<double>(free.size());
  meanY /= static_cast<double>(free.size());
  double num = 0, den = 0;
  for (const auto& d : free) {
    const double dx = (referenceSeconds(d.day) - first) / 86'400 - meanX;
    num += dx * (-d.average - meanY);
    den += dx * dx;
  }
  // The spread is zero when all the values fall on one day, and then there is no slope.
  if (!(den > 0)) return 0;
  // Free space falling by 1 GB a day gives 30 GB a month.
  const double growth = 30 * num / den;
  return growth > 0 ? growth : 0;  // also drops NaN
}

void adviseStorage(const UpgradeInputs& in, UpgradeAdvice& a) {
  // A reserve as large as the disk would leave nothing to take shares of, so usable is above zero
  // from here on.
  if (in.diskFree.empty() || in.diskReserved >= in.diskCapacity) return;
  const double capacity = static_cast<double>(in.diskCapacity);
  // The shares are of the space the user's programs can fill: the reserve
  // kept for root is neither used nor free.
  const double usable = capacity - static_cast<double>(in.diskReserved);
  // The last entry stands for the present, so the series must run from oldest to newest.
  const double free = in.diskFree.back().average;
  const double used = usable - free > 0 ? usable - free : 0;
  const double growth = monthlyGrowth(in.diskFree);
  // Three years of growth plus a quarter to spare: 300 GB used and 5 GB a month give (300 + 180) ×
  // 1.25 = 600 GB, or 0.6 TB.
  const double needTB = (used + growth * 12 * 3) * 1.25 / 1e12;
  // Stays at 8 TB when no step of the ladder is large enough.
  double size = 8;
  for (const double step : UpgradeAdvisor::storageLadder)
    if (step >= needTB) {
      size = step;
      break;
    }
  a.storageVerdict = static_cast<std::uint64_t>(std::llround(size * 1e12));
  const double share = free / usable;
  const Fit fit = share < 0.1   ? Fit::shortfall
                  : share < 0.2 ? Fit::tight
                  : share < 0.4 ? Fit::comfortable
                                : Fit::plenty;
  const double usedShare = used / usable;
  a.needs.push_back({UpgradeAdvice::Kind::storage,
                     fit,
                     UpgradeText::storage(size),
                     UpgradeText::storageHeadline(used, capacity, growth),
                     {UpgradeText::storageOutlook(static_cast<std::int64_t>(in.diskFree.size()), used, growth)},
                     UpgradeAdvice::Usage{usedShare, usedShare, usedShare},
                     std::nullopt});
}

void adviseBattery(const UpgradeInputs& in, UpgradeAdvice& a) {
  if (!in.hasBattery || in.onBattery.empty()) return;
  double sum = 0;
  std::map<double, double> onBatteryAt;  // a point's start to its share, the larger for one start
  for (const auto& p : in.onBattery) {
    // A missing share adds nothing but still counts in the divisor, so it lowers the average.
    sum += std::isnan(p.average) ? 0 : std::clamp(p.average, 0.0, 1.0);
    auto [it, fresh] = onBatteryAt.emplace(referenceSeconds(p.at), p.average);
    if (!fresh && p.average > it->second) it->second = p.average;
  }
  const double share = std::clamp(sum / static_cast<double>(in.onBattery.size()), 0.0, 1.0);

  double drop = 0, measured = 0;
  for (std::size_t i = 0; i + 1 < in.batteryLevel.size(); ++i) {
    const auto& p = in.batteryLevel[i];
    const auto& q = in.batteryLevel[i + 1];
    const auto on = onBatteryAt.find(referenceSeconds(p.at));
    const double step = referenceSeconds(q.at) - referenceSeconds(p.at);
    // A step counts when the computer ran on battery for over 90 percent of its first point and
    // the next point follows within 1.5 buckets. Longer gaps are left out because what happened in
    // them is unknown.
    if (on == onBatteryAt.end() || !(on->second > 0.9) || !(step <= in.bucketSeconds * 1.5)) continue;
    // A rising level counts as no drain, so it cannot cancel out real use.
    drop += std::max(p.average - q.average, 0.0);
    measured += step / 3600;
  }
  // Less than an hour of counted steps is too little for a rate.
  const bool unmeasured = !(measured >= 1);
  const double rate = unmeasured ? 0 : drop / measured;
  std::optional<double> fullCharge;
  // A drop of 12 points in 4 hours is 3 an hour, so a full charge lasts about 33 hours. At 0.5 an
  // hour or less the estimate would reach 200 hours or more, so none is given.
  if (!unmeasured && rate > 0.5) fullCharge = 100 / rate;

  const bool matters = share >= 0.25;
  // When under a quarter of the time is on battery the fit is plenty, however short a charge
  // lasts.
  const Fit fit = !matters ? Fit::plenty : (fullCharge && *fullCharge < 8 ? Fit::tight : Fit::comfortable);
  // TRANSLATORS: Next Mac: battery life matters / matters little
  std::string verdict = matters ? localized("All-day battery") : localized("Mostly plugged in");
  // The headline leaves out the duration whenever there is no estimate, while the drain line still
  // shows a rate that was measured but very low.
  a.needs.push_back({UpgradeAdvice::Kind::battery,
                     fit,
                     std::move(verdict),
                     UpgradeText::batteryHeadline(fullCharge.value_or(0), !fullCharge, share),
                     {UpgradeText::batteryDrain(rate, unmeasured)},
                     UpgradeAdvice::Usage{share, share, share},
                     std::nullopt});
}

void adviseDesk(const UpgradeInputs& in, UpgradeAdvice& a) {
  // The caller must have checked that desk data is present and must have set the form, which the
  // rules below start from.
  const DeskUsage& desk = *in.desk;
  a.desk = desk;
  // A single external display counts only when the computer is mostly docked; two or more always
  // count.
  const std::int64_t displays = desk.externalDisplays >= 2 || desk.isMostlyDocked() ? desk.externalDisplays : 0;
  if (in.hasBattery && desk.isMostlyDocked() && desk.isMostlyClosed()) {
    double onBattery = 0;
    for (const auto& p : in.onBattery) onBattery += p.average;
    if (!in.onBattery.empty()) onBattery /= static_cast<double>(in.onBattery.size());
    // No battery readings at all is treated like hardly ever running on battery.
    if (in.onBattery.empty() || onBattery < 0.05) {
      // Kept before the form is replaced, because the alternative offers this laptop for travel.
      const Form laptop = a.form;
      auto [form, reason] = desktopForm(a);
      a.form = form;
      a.formReason = localized(
                         "Your computer stays closed on the desk, driving its displays, and hardly ever runs on "
                         "battery.") +
                     " " + reason;
      a.alternative = UpgradeAdvice::Alternative{laptop, UpgradeText::travelAlternative(laptop)};
    } else {
      a.alternative = UpgradeAdvice::Alternative{
          Form::mini, localized("It stays closed on the desk most of the time: if a laptop isn't needed for travel, a "
                                "small desktop there costs less and has more ports.")};
    }
  }
  // These rules see the form as changed above, so a docked laptop just turned into a small desktop
  // can still become a workstation at four displays. At most one rule applies, and a workstation
  // matches none.
  if (a.form == Form::mini && displays >= 4) {
    a.chip = Chip::max;
    a.form = Form::studio;
    a.formReason = UpgradeText::miniDisplays(displays);
  } else if (a.form == Form::pro && displays >= 3) {
    a.chip = Chip::max;
    a.deskNotes.push_back(UpgradeText::proDisplays(displays));
  } else if (a.form == Form::air && displays >= 3) {
    a.chip = Chip::max;
    a.form = Form::pro;
    a.formReason = UpgradeText::airDisplays(displays);
  } else if (a.form == Form::air && displays == 2) {
    a.deskNotes.push_back(
        localized("Two external displays: many light laptops drive both only through a dock, and they take "
                  "its few ports, so check that before buying."));
  }
}

void profileDay(const UpgradeInputs& in, const LocalCalendar& calendar, UpgradeAdvice& a) {
  struct Mean {
    double sum = 0;
    int count = 0;
    double value() const { return count ? sum / count : 0; }
  };
  auto byHour = [&](const std::vector<SeriesPoint>& series, double scale) {
    std::array<Mean, 24> hours{};
    for (const auto& p : series) {
      const int hour = calendar.parts(p.at).hour;
      // The hour is used as an array index, so anything outside 0 to 23 is dropped first.
      if (hour < 0 || hour > 23) continue;
      hours[static_cast<std::size_t>(hour)].sum += scale * p.average;
      ++hours[static_cast<std::size_t>(hour)].count;
    }
    return hours;
  };
  const auto cpu = byHour(in.cpu, 1);
  // Scales bytes to a percentage of installed memory; with an unknown size the scale is 0, which
  // avoids dividing by zero.
  const auto memory =
      byHour(in.memoryUsed, in.installedMemory == 0 ? 0 : 100 / static_cast<double>(in.installedMemory));
  const auto gpu = byHour(in.gpu, 1);
  for (std::size_t h = 0; h < 24; ++h) {
    // Processor readings decide which hours appear; memory and graphics without readings in such
    // an hour show 0.
    if (cpu[h].count == 0) continue;
    std::optional<double> g;
    // Stays empty when there is no graphics series at all, which keeps that apart from a real 0.
    if (!in.gpu.empty()) g = gpu[h].value();
    a.day.push_back({static_cast<std::int64_t>(h), cpu[h].value(), memory[h].value(), g});
  }

  // Points into the advice's day list, so that list must not grow while these pointers are in use.
  std::array<const UpgradeAdvice::Hour*, 24> hourAt{};
  for (const auto& h : a.day) hourAt[static_cast<std::size_t>(h.hour)] = &h;
  std::optional<std::pair<std::int64_t, double>> best;
  for (std::size_t h = 2; h < 24; ++h) {
    // All three hours in a row need data. The window does not wrap past midnight, so the latest
    // start is 21.
    if (!hourAt[h - 2] || !hourAt[h - 1] || !hourAt[h]) continue;
    const double sum = hourAt[h - 2]->cpu + hourAt[h - 1]->cpu + hourAt[h]->cpu;
    if (!best || sum > best->second) best = {static_cast<std::int64_t>(h - 2), sum};
  }
  // The three hours must average at least 10 percent. The range names its last hour, so a start at
  // 9 gives 9 to 11.
  if (best && best->second / 3 >= 10) a.busiestHours = UpgradeAdvice::HourRange{best->first, best->first + 2};
}

}  // namespace

// The pointer refers into the needs list and is valid until that list changes. It is null for a
// resource that was skipped for lack of data.
const UpgradeAdvice::Need* UpgradeAdvice::need(Kind kind) const {
  for (const auto& n : needs)
    if (n.kind == kind) return &n;
  return nullptr;
}

std::string UpgradeAdvice::name(Form form) {
  switch (form) {
    case Form::air:
      return localized("Light laptop");
    case Form::pro:
      return localized("Performance laptop");
    case Form::mini:
      return localized("Small desktop");
    default:
      return localized("Workstation");
  }
}

std::string_view UpgradeAdvice::symbol(Form form) {
  switch (form) {
    case Form::air:
    case Form::pro:
      return "laptopcomputer";
    default:
      return "desktopcomputer";
  }
}

UpgradeAdvice UpgradeAdvisor::advise(const UpgradeInputs& in, const LocalCalendar& calendar) {
  UpgradeAdvice a;
  const double hours = in.bucketSeconds * static_cast<double>(in.cpu.size()) / 3600;
  a.hoursRecorded = std::isfinite(hours) ? hours : 0;
  // Without recorded hours the advice is returned with no needs, and the division by the hours
  // below is never reached.
  if (!(a.hoursRecorded > 0)) {
    a.hoursRecorded = 0;
    return a;
  }
  // Hours are counted from the processor series, and the other series are scaled to a week by the
  // same factor.
  const Span span{in.bucketSeconds, 168 / a.hoursRecorded};

  adviseProcessor(in, span, a);
  adviseMemory(in, span, a);
  adviseGraphics(in, span, a);
  adviseStorage(in, a);
  adviseBattery(in, a);

  // A battery is what marks the computer as a laptop. Heat is passed in minutes a week at a
  // thermal level of 1.5 or more.
  auto [form, reason] = in.hasBattery ? laptopForm(a, span.hoursAtOrAbove(in.thermal, 1.5) * 60) : desktopForm(a);
  a.form = form;
  a.formReason = std::move(reason);
  if (in.desk) adviseDesk(in, a);
  profileDay(in, calendar, a);
  return a;
}

}  // namespace ombrelith::core
