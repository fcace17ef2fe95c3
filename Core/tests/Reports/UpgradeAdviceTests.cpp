#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::core {
namespace upgrade_advice_tests {

using Chip = UpgradeAdvice::ChipClass;
using Fit = UpgradeAdvice::Fit;
using Form = UpgradeAdvice::Form;
using Kind = UpgradeAdvice::Kind;

const LocalCalendar upgradeUTC("UTC", "en_US");
constexpr double upgradeGiB = 1024.0 * 1024 * 1024;

// `count` quarter-hour points from the reference date, the first `high` of
// them at `level` and the rest at `rest`.
std::vector<SeriesPoint> upgradeSeries(int count, int high, double level, double rest) {
  std::vector<SeriesPoint> out;
  for (int i = 0; i < count; ++i) {
    const double v = i < high ? level : rest;
    out.push_back({dateFromReference(i * 900.0), v, v});
  }
  return out;
}

UpgradeInputs upgradeInputs(bool laptop) {
  UpgradeInputs in;
  in.installedMemory = static_cast<std::uint64_t>(16 * upgradeGiB);
  in.diskCapacity = 1'000'000'000'000;
  in.hasBattery = laptop;
  return in;
}

TEST(UpgradeAdvisor, NoProcessorHistoryGivesTheEmptyAdvice) {
  auto in = upgradeInputs(true);
  in.desk = DeskUsage{200, 1, 1, 3, 3840, 2160};
  in.gpu = upgradeSeries(10, 10, 99, 99);
  const auto advice = UpgradeAdvisor::advise(in, upgradeUTC);
  EXPECT_EQ(advice, UpgradeAdvice{});
  EXPECT_TRUE(advice.isEarly());

  in.cpu = upgradeSeries(288, 0, 0, 5);
  EXPECT_FALSE(UpgradeAdvisor::advise(in, upgradeUTC).isEarly());
  in.cpu.pop_back();
  EXPECT_EQ(UpgradeAdvisor::advise(in, upgradeUTC).hoursRecorded, 71.75);
}

TEST(UpgradeAdvisor, ProcessorChipAndFitLadder) {
  // 672 quarter hours are one week, so busy points count 0.25 h a week each.
  struct ProcessorCase {
    int busyPoints;
    double level;
    double rest;
    Chip chip;
    Fit fit;
  };
  const ProcessorCase cases[] = {
      {8, 75, 5, Chip::pro, Fit::tight},         // exactly 2 h a week
      {8, 74.99, 5, Chip::base, Fit::plenty},    // not near full
      {40, 85, 5, Chip::max, Fit::shortfall},    // 10 h a week, busy 85
      {40, 84.9, 5, Chip::pro, Fit::shortfall},  // busy 84.9
      {0, 0, 45, Chip::base, Fit::comfortable},
  };
  for (const auto& c : cases) {
    auto in = upgradeInputs(false);
    in.cpu = upgradeSeries(672, c.busyPoints, c.level, c.rest);
    const auto advice = UpgradeAdvisor::advise(in, upgradeUTC);
    EXPECT_EQ(advice.chip, c.chip) << c.busyPoints << " " << c.rest;
    ASSERT_NE(advice.need(Kind::processor), nullptr);
    EXPECT_EQ(advice.need(Kind::processor)->fit, c.fit) << c.busyPoints << " " << c.rest;
  }
}

TEST(UpgradeAdvisor, MemoryAndStorageLadders) {
  struct MemoryCase {
    double busyGiB;
    double peakGiB;
    int pressuredPoints;  // quarter hours a week at 60 % pressure
    std::uint64_t verdict;
    Fit fit;
  };
  const MemoryCase cases[] = {
      {9, 10, 0, 16, Fit::plenty},  // 12.6 GiB rounds up to 13
      {9, 10, 1, 24, Fit::tight},   // 15 min of pressure: more than this computer has
      {80, 80, 0, 128, Fit::tight},
  };
  for (const auto& c : cases) {
    auto in = upgradeInputs(false);
    in.cpu = upgradeSeries(672, 0, 0, 5);
    in.memoryUsed = upgradeSeries(672, 672, c.busyGiB * upgradeGiB, 0);
    in.memoryUsed[5].maximum = c.peakGiB * upgradeGiB;
    in.memoryPressure = upgradeSeries(672, c.pressuredPoints, 60, 0);
    const auto advice = UpgradeAdvisor::advise(in, upgradeUTC);
    EXPECT_EQ(advice.memoryVerdict, c.verdict) << c.busyGiB;
    EXPECT_EQ(advice.need(Kind::memory)->fit, c.fit) << c.busyGiB;
  }
  // Swap over a quarter of memory is short whatever the pressure.
  auto swapped = upgradeInputs(false);
  swapped.cpu = upgradeSeries(672, 0, 0, 5);
  swapped.memoryUsed = upgradeSeries(672, 672, 4 * upgradeGiB, 0);
  swapped.swap = upgradeSeries(1, 1, 4.1 * upgradeGiB, 0);
  EXPECT_EQ(UpgradeAdvisor::advise(swapped, upgradeUTC).need(Kind::memory)->fit, Fit::shortfall);

  struct StorageCase {
    double freeGB;  // of a 1 TB disk, flat
    std::uint64_t verdict;
  };
  // Need = used × 1.25: 0.256 TB exactly is 204.8 GB used.
  for (const auto& c :
       {StorageCase{795.2, 256'000'000'000}, StorageCase{795.1, 512'000'000'000}, StorageCase{0, 2'000'000'000'000}}) {
    auto in = upgradeInputs(false);
    in.cpu = upgradeSeries(4, 0, 0, 5);
    in.diskFree = {{dateFromReference(0), c.freeGB * 1e9, c.freeGB * 1e9}};
    EXPECT_EQ(UpgradeAdvisor::advise(in, upgradeUTC).storageVerdict, c.verdict) << c.freeGB;
  }
  // Free space falling 1 GB a day to 600 GB: 30 GB a month for three years
  // on top of 400 GB used, with a quarter more, is 1.85 TB. Growth needs 14
  // daily values; without it 400 GB need 500 GB.
  auto growing = upgradeInputs(false);
  growing.cpu = upgradeSeries(4, 0, 0, 5);
  for (int day = 0; day < 14; ++day)
    growing.diskFree.push_back({dateFromReference(day * 86'400.0), 613e9 - day * 1e9, 0});
  EXPECT_EQ(UpgradeAdvisor::advise(growing, upgradeUTC).storageVerdict, 2'000'000'000'000u);
  growing.diskFree.erase(growing.diskFree.begin());
  EXPECT_EQ(UpgradeAdvisor::advise(growing, upgradeUTC).storageVerdict, 512'000'000'000u);

  // The space kept back for root is neither used nor free, as df counts: of
  // 271 GB with 168 GB reserved and 64 GB free, 39 GB are used, 38% of what
  // programs can fill.
  auto reserved = upgradeInputs(false);
  reserved.cpu = upgradeSeries(4, 0, 0, 5);
  reserved.diskCapacity = 271'000'000'000;
  reserved.diskReserved = 168'000'000'000;
  reserved.diskFree = {{dateFromReference(0), 64e9, 64e9}};
  const auto advice = UpgradeAdvisor::advise(reserved, upgradeUTC);
  const auto* storage = advice.need(Kind::storage);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->headline, UpgradeText::storageHeadline(39e9, 271e9, 0));
  ASSERT_TRUE(storage->usage);
  EXPECT_NEAR(storage->usage->typical, 39.0 / 103, 1e-9);
  EXPECT_EQ(storage->fit, Fit::plenty);
  EXPECT_EQ(advice.storageVerdict, 256'000'000'000u);
  // All of it reserved: nothing to advise on.
  reserved.diskReserved = reserved.diskCapacity;
  EXPECT_FALSE(UpgradeAdvisor::advise(reserved, upgradeUTC).need(Kind::storage));
}

TEST(UpgradeAdvisor, FormsDeskAndBattery) {
  // A laptop whose graphics want more cores becomes a performance laptop for them.
  auto in = upgradeInputs(true);
  in.cpu = upgradeSeries(672, 0, 0, 5);
  in.gpu = upgradeSeries(672, 4, 80, 5);
  auto advice = UpgradeAdvisor::advise(in, upgradeUTC);
  EXPECT_EQ(advice.chip, Chip::pro);
  EXPECT_EQ(advice.form, Form::pro);
  EXPECT_EQ(advice.formReason, UpgradeText::laptopReason(Chip::pro));

  // Closed on the desk, docked, hardly on battery: a small desktop, the laptop as alternative.
  in = upgradeInputs(true);
  in.cpu = upgradeSeries(672, 0, 0, 5);
  in.onBattery = upgradeSeries(100, 2, 1, 0);
  in.desk = DeskUsage{200, 0.7, 0.6, 1, 2560, 1440};
  advice = UpgradeAdvisor::advise(in, upgradeUTC);
  EXPECT_EQ(advice.form, Form::mini);
  EXPECT_EQ(advice.formReason,
            "Your computer stays closed on the desk, driving its displays, and hardly ever runs on battery. " +
                UpgradeText::miniReason(Chip::base));
  ASSERT_TRUE(advice.alternative);
  EXPECT_EQ(advice.alternative->reason, "If it travels too, a light laptop does the same work.");
  // The forms are named by what they are, not by a maker's models.
  EXPECT_EQ(UpgradeAdvice::name(advice.form), "Small desktop");
  EXPECT_EQ(UpgradeAdvice::name(advice.alternative->form), "Light laptop");
  in.onBattery = upgradeSeries(100, 10, 1, 0);
  advice = UpgradeAdvisor::advise(in, upgradeUTC);
  EXPECT_EQ(advice.form, Form::air);
  EXPECT_EQ(advice.alternative->form, Form::mini);

  struct DisplayCase {
    bool laptop;
    std::int64_t displays;
    Form form;
    Chip chip;
    std::size_t notes;
  };
  for (const auto& c :
       {DisplayCase{false, 4, Form::studio, Chip::max, 0}, DisplayCase{false, 3, Form::mini, Chip::base, 0},
        DisplayCase{true, 3, Form::pro, Chip::max, 0}, DisplayCase{true, 2, Form::air, Chip::base, 1},
        DisplayCase{true, 1, Form::air, Chip::base, 0}}) {
    auto d = upgradeInputs(c.laptop);
    d.cpu = upgradeSeries(672, 0, 0, 5);
    d.onBattery = upgradeSeries(10, 10, 1, 1);
    d.desk = DeskUsage{200, 0.9, 0, c.displays, 3840, 2160};
    const auto a = UpgradeAdvisor::advise(d, upgradeUTC);
    EXPECT_EQ(a.form, c.form) << c.displays;
    EXPECT_EQ(a.chip, c.chip) << c.displays;
    EXPECT_EQ(a.deskNotes.size(), c.notes) << c.displays;
  }

  // Battery: 50 minutes measured is unmeasured; a quarter of the time is all-day.
  auto battery = upgradeInputs(true);
  battery.cpu = upgradeSeries(672, 0, 0, 5);
  battery.onBattery = upgradeSeries(8, 2, 1, 0);
  battery.batteryLevel = {
      {dateFromReference(0), 90, 90}, {dateFromReference(900), 88, 88}, {dateFromReference(3000), 80, 80}};
  const auto batteryAdvice = UpgradeAdvisor::advise(battery, upgradeUTC);
  const auto* need = batteryAdvice.need(Kind::battery);
  ASSERT_NE(need, nullptr);
  EXPECT_EQ(need->verdict, "All-day battery");
  EXPECT_EQ(need->evidence, std::vector<std::string>{"Not enough time on battery to measure"});
  EXPECT_EQ(need->headline, "On battery 25% of the time.");
}

TEST(UpgradeAdvisor, DayProfileAndBusiestHours) {
  auto in = upgradeInputs(false);
  // Hours 22, 23 and 0 busy never form a window; 2 to 4 and 6 to 8 tie.
  for (const auto& [hour, cpu] : std::vector<std::pair<int, double>>{
           {22, 90}, {23, 90}, {0, 90}, {2, 20}, {3, 20}, {4, 20}, {6, 20}, {7, 20}, {8, 20}})
    in.cpu.push_back({dateFromReference(hour * 3600.0), cpu, cpu});
  auto advice = UpgradeAdvisor::advise(in, upgradeUTC);
  ASSERT_EQ(advice.day.size(), 9u);
  EXPECT_EQ(advice.day.front().hour, 0);
  EXPECT_EQ(advice.day.front().gpu, std::nullopt);
  EXPECT_EQ(advice.busiestHours, (UpgradeAdvice::HourRange{2, 4}));
  for (auto& p : in.cpu) p.average = 9;
  EXPECT_EQ(UpgradeAdvisor::advise(in, upgradeUTC).busiestHours, std::nullopt);
}

TEST(UpgradeText, SizesHoursAndThresholdWording) {
  struct TextCase {
    std::string got;
    std::string expected;
  };
  const TextCase cases[] = {
      {UpgradeText::storage(0.256), "256 GB"},
      {UpgradeText::storage(1), "1 TB"},
      {UpgradeText::storage(1.5), "1 TB"},
      {UpgradeText::gigabytes(128), "128 GB"},
      {UpgradeText::hours(12.5), "13h"},
      {UpgradeText::hours(2.5), "2h 30m"},
      {UpgradeText::hours(0.75), "45m"},
      {UpgradeText::nearFull(0.24), "Rarely near full"},
      {UpgradeText::nearFull(0.25), "Near full 15m a week"},
      {UpgradeText::pressure(4.9), "Memory pressure stayed low"},
      {UpgradeText::pressure(5), "High memory pressure 5m a week"},
      {UpgradeText::memoryHeadline(Fit::tight, 8e9, 9e9, 0),
       "About 8.0 GB on a busy day, up to 9.0 GB. This leaves room to grow."},
      {UpgradeText::memoryHeadline(Fit::shortfall, 8e9, 9e9, 2e9),
       "About 8.0 GB on a busy day, up to 9.0 GB, and Linux moved 2.0 GB to the disk. More memory keeps it fast."},
      {UpgradeText::storageOutlook(13, 1e11, 1e10), "Growth needs two weeks of history to measure"},
      {UpgradeText::storageOutlook(14, 1e11, 1e10), "About 460 GB used in three years at this rate"},
      {UpgradeText::storageHeadline(1e11, 1e12, 999'999'999),
       "100 GB used of 1.0 TB, and steady. Sized for three years with room to spare."},
      {UpgradeText::batteryHeadline(24, false, 0.5),
       "On battery 50% of the time; a full charge lasts about 24h at your pace."},
      {UpgradeText::batteryHeadline(24.1, false, 0.5),
       "On battery 50% of the time; a full charge lasts more than a day at your pace."},
      {UpgradeText::batteryHeadline(0, true, 0.003), "On battery <1% of the time."},
      {UpgradeText::desk(DeskUsage{200, 0, 0, 0, 0, 0}), "No external display most of the time"},
      {UpgradeText::desk(DeskUsage{200, 0, 0.004, 0, 0, 0}),
       "No external display most of the time, lid closed 0% of the time"},
      {UpgradeText::desk(DeskUsage{200, 1, 0.8, 2, 3840, 2160}),
       "2 external displays, up to 4K, lid closed 80% of the time"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(DeskUsage::name(6016, 1), "6K");
  EXPECT_EQ(DeskUsage::name(6015, 1), "5K");
  EXPECT_EQ(DeskUsage::name(3839, 2160), "3839 \u00d7 2160");
}

TEST(DeskUsage, SummarisesSamples) {
  std::vector<DeskSample> samples(143);
  EXPECT_EQ(DeskUsage::from(samples, 144), std::nullopt);
  samples.push_back({});
  samples[0] = {Date{}, 2, 2560, 1440, true};
  samples[1] = {Date{}, 1, 3840, 2160, std::nullopt};
  samples[2] = {Date{}, 1, 2160, 3840, true};  // same area: the first stays
  samples[3] = {Date{}, 2, 0, 0, false};
  const auto usage = DeskUsage::from(samples, 144);
  ASSERT_TRUE(usage);
  EXPECT_EQ(*usage, (DeskUsage{144, 4.0 / 144, 2.0 / 144, 2, 3840, 2160}));
}

}  // namespace upgrade_advice_tests
}  // namespace ombrelith::core
