#pragma once

// What the next computer should be, from the history of the last days: a
// chip class, memory and storage sizes on fixed ladders, a form with its
// reason, one need per resource, the day hour by hour, the busiest hours and
// the desk. The advisor reads only its inputs; every sentence comes from
// UpgradeText.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Analyses/DeskUsage.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

class LocalCalendar;

// What the advisor reads. Series are oldest first, one point per bucket.
struct UpgradeInputs {
  std::int64_t days = 0;  // days of history asked for
  std::uint64_t installedMemory = 0;
  std::int64_t performanceCores = 0;  // the core count as the caller reports it
  std::uint64_t diskCapacity = 0;
  // Of the capacity, the free space the file system keeps back for root:
  // neither used nor free (as df counts).
  std::uint64_t diskReserved = 0;
  bool hasBattery = false;
  double bucketSeconds = 900;
  std::vector<SeriesPoint> cpu;             // percent of the whole processor
  std::vector<SeriesPoint> memoryUsed;      // bytes
  std::vector<SeriesPoint> memoryPressure;  // percent
  std::vector<SeriesPoint> swap;            // bytes
  std::vector<SeriesPoint> gpu;             // percent
  std::vector<SeriesPoint> thermal;         // level 0 nominal to 3 critical
  std::vector<SeriesPoint> onBattery;       // share 0 to 1
  std::vector<SeriesPoint> batteryLevel;    // percent
  std::vector<DayValue> diskFree;           // free bytes of the startup disk, one a day
  std::vector<std::string> cpuApps;         // names, most first
  std::vector<std::string> memoryApps;
  std::vector<std::string> gpuApps;
  std::optional<DeskUsage> desk;

  friend bool operator==(const UpgradeInputs&, const UpgradeInputs&) = default;
};
OMBRELITH_RECORD(UpgradeInputs, days, installedMemory, performanceCores, diskCapacity, diskReserved, hasBattery,
                 bucketSeconds, cpu, memoryUsed, memoryPressure, swap, gpu, thermal, onBattery, batteryLevel, diskFree,
                 cpuApps, memoryApps, gpuApps, desk);

struct UpgradeAdvice {
  enum class Kind { processor, memory, graphics, storage, battery };
  enum class Fit : std::int64_t { plenty = 0, comfortable = 1, tight = 2, shortfall = 3 };  // rising strain
  enum class ChipClass : std::int64_t { base = 0, pro = 1, max = 2 };
  enum class Form { air, pro, mini, studio };

  struct Usage {
    double typical = 0;  // fractions of the whole resource
    double busy = 0;
    double peak = 0;
    friend bool operator==(const Usage&, const Usage&) = default;
  };
  struct Need {
    Kind kind = Kind::processor;
    Fit fit = Fit::plenty;
    std::string verdict;
    std::string headline;
    std::vector<std::string> evidence;
    std::optional<Usage> usage;
    std::optional<std::string> topApp;
    friend bool operator==(const Need&, const Need&) = default;
  };
  struct Hour {
    std::int64_t hour = 0;  // 0 to 23, local clock hour
    double cpu = 0;         // percent
    double memory = 0;      // percent of installed memory
    std::optional<double> gpu;
    friend bool operator==(const Hour&, const Hour&) = default;
  };
  struct HourRange {
    std::int64_t first = 0;
    std::int64_t last = 0;  // included
    friend bool operator==(const HourRange&, const HourRange&) = default;
  };
  struct Alternative {
    Form form = Form::air;
    std::string reason;
    friend bool operator==(const Alternative&, const Alternative&) = default;
  };

  std::vector<Need> needs;  // processor, memory, graphics, storage, battery, those that could be judged
  Form form = Form::air;
  std::string formReason;
  ChipClass chip = ChipClass::base;
  std::uint64_t memoryVerdict = 0;   // whole gigabytes; 0 without a memory need
  std::uint64_t storageVerdict = 0;  // bytes; 0 without a storage need
  std::vector<Hour> day;             // hours ascending
  std::optional<HourRange> busiestHours;
  double hoursRecorded = 0;
  std::optional<DeskUsage> desk;
  std::vector<std::string> deskNotes;
  std::optional<Alternative> alternative;

  static constexpr double earlyHours = 72;

  bool isEarly() const { return hoursRecorded < earlyHours; }
  const Need* need(Kind kind) const;
  // What the form is, by what the user needs of it rather than by a maker's
  // model: "Light laptop", "Performance laptop", "Small desktop",
  // "Workstation".
  static std::string name(Form form);
  static std::string_view symbol(Form form);

  friend bool operator==(const UpgradeAdvice&, const UpgradeAdvice&) = default;
};
OMBRELITH_RECORD(UpgradeAdvice::Usage, typical, busy, peak);
OMBRELITH_RECORD(UpgradeAdvice::Need, kind, fit, verdict, headline, evidence, usage, topApp);
OMBRELITH_RECORD(UpgradeAdvice::Hour, hour, cpu, memory, gpu);
OMBRELITH_RECORD(UpgradeAdvice::HourRange, first, last);
OMBRELITH_RECORD(UpgradeAdvice::Alternative, form, reason);
OMBRELITH_RECORD(UpgradeAdvice, needs, form, formReason, chip, memoryVerdict, storageVerdict, day, busiestHours,
                 hoursRecorded, desk, deskNotes, alternative);

struct UpgradeAdvisor {
  UpgradeAdvisor() = delete;

  static constexpr std::array<std::uint64_t, 7> memoryLadder{8, 16, 24, 32, 48, 64, 96};  // then 128 GB
  static constexpr std::array<double, 5> storageLadder{0.256, 0.512, 1, 2, 4};            // then 8 TB

  // The advice; hours of the day are the calendar's. With no processor
  // history the empty advice (a light laptop with no reason and no needs).
  static UpgradeAdvice advise(const UpgradeInputs& inputs, const LocalCalendar& calendar);
};

// Every sentence of the advice.
namespace UpgradeText {
std::string chip(UpgradeAdvice::ChipClass chip);
std::string gigabytes(std::uint64_t gigabytes);
std::string storage(double terabytes);
std::string hours(double hours);
std::string desk(const DeskUsage& desk);

std::string processorHeadline(UpgradeAdvice::ChipClass chip, double hoursPerWeek, double busy);
std::string typicalAndBusy(double typical, double busy);
std::string nearFull(double hoursPerWeek);
std::string memoryHeadline(UpgradeAdvice::Fit fit, double busy, double peak, double swap);
std::string memoryUse(double typical, double busy, double installed);
std::string pressure(double minutesPerWeek);
std::string graphics(UpgradeAdvice::ChipClass chip);
std::string graphicsHeadline(UpgradeAdvice::ChipClass chip, double hoursPerWeek, double busy);
std::string storageHeadline(double used, double capacity, double growth);
std::string storageOutlook(std::int64_t days, double used, double growth);
std::string batteryHeadline(double fullCharge, bool unmeasured, double share);
std::string batteryDrain(double rate, bool unmeasured);
std::string laptopReason(UpgradeAdvice::ChipClass chip);
std::string miniReason(UpgradeAdvice::ChipClass chip);
std::string travelAlternative(UpgradeAdvice::Form form);
std::string airDisplays(std::int64_t count);
std::string proDisplays(std::int64_t count);
std::string miniDisplays(std::int64_t count);
}  // namespace UpgradeText

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::UpgradeAdvice::Kind> {
  using K = ombrelith::core::UpgradeAdvice::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 5> values{{{K::processor, "processor"},
                                                                         {K::memory, "memory"},
                                                                         {K::graphics, "graphics"},
                                                                         {K::storage, "storage"},
                                                                         {K::battery, "battery"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::UpgradeAdvice::Form> {
  using F = ombrelith::core::UpgradeAdvice::Form;
  static constexpr std::array<std::pair<F, std::string_view>, 4> values{
      {{F::air, "air"}, {F::pro, "pro"}, {F::mini, "mini"}, {F::studio, "studio"}}};
};
