// The next-computer report: gathering against a fake store, the model's
// builds, the page's texts and arrangement, the sheet and its PDF.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Core/Analyses/DeskSample.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Pages/NextMac/NextMacPage.h"
#include "UI/Pages/NextMac/NextMacSheet.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/NextMac/NextMacBanner.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryNextMac.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace {

using core::Metric;
using Advice = core::UpgradeAdvice;

// A fixed end for the periods, so that spans and reports do not depend on when the tests run.
const core::Date now = core::dateFromReference(800'000'000);

// A store with the daily and desk facets that writes down every query.
class RecordingHistory : public core::HistoryStore,
                         public ombrelith::testing::EmptyDailyHistory,
                         public core::DeskHistoryStore {
 public:
  // The overrides from here to setRetentionDays give empty answers and leave calls untouched. The
  // dated queries further down are the ones that are written down.
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
  using EmptyDailyHistory::series;
  using EmptyDailyHistory::topApps;
  using EmptyDailyHistory::total;

  // The using declarations above keep the inherited overloads of series, topApps and total
  // visible; without them the functions declared here under the same names would hide them.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::Date from, core::Date to) override {
    // Written down before the failure check, so a query that fails still shows in calls.
    calls.push_back("series " + std::string(core::toString(metric)));
    spans.push_back(to - from);
    // The report is about the whole computer, so no series may be asked for a single app.
    EXPECT_FALSE(app);
    if (failing == metric) return std::unexpected(core::StoreError{});
    return std::vector<core::SeriesPoint>{{from, 10, 20}};
  }
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(Metric metric, int days) override {
    calls.push_back("daily " + std::string(core::toString(metric)) + " " + std::to_string(days));
    return std::vector<core::DayValue>{{now, 1e9, 2e9}};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric metric, core::Date, core::Date,
                                                                       int limit) override {
    // The limit is part of the entry, so a test also pins how many apps are asked for.
    calls.push_back("top " + std::string(core::toString(metric)) + " " + std::to_string(limit));
    if (failing == metric) return std::unexpected(core::StoreError{});
    std::vector<core::AppTotal> totals;
    // System comes first among five, which is why a limit of 5 is needed to have four real apps
    // left after it is removed.
    for (const auto* name : {"System", "A", "B", "C", "D"}) {
      core::AppTotal total;
      total.app.id = name;
      total.app.name = name;
      total.app.kind =
          std::string_view(name) == "System" ? core::AppIdentity::Kind::system : core::AppIdentity::Kind::app;
      totals.push_back(total);
    }
    return totals;
  }
  std::expected<void, core::StoreError> saveDeskSample(const core::DeskSample&) override { return {}; }
  std::expected<std::vector<core::DeskSample>, core::StoreError> deskSamples(core::Date, core::Date) override {
    calls.push_back("desk");
    // Desk samples fail in every test that uses this store, independent of failing.
    return std::unexpected(core::StoreError{});
  }

  std::vector<std::string> calls;
  std::vector<core::Date::duration> spans;
  // The metric whose series and topApps queries fail; empty means that neither does. dailyValues
  // does not look at it.
  std::optional<Metric> failing;
};

// 16 GiB of memory, 8 cores and a 512 GB disk; the tests vary just the battery.
NextMacLive liveFigures(bool battery) { return {16ULL << 30, 8, 512'000'000'000, battery}; }

TEST(NextMacGatheringTest, AsksInOrderAndOnlyForBatterySeriesWithABattery) {
  RecordingHistory store;
  // Seven days are asked for, yet the free disk space below is read over 90: a short period does
  // not shorten that history.
  const auto inputs = NextMacGathering::inputs(liveFigures(true), &store, 7, now);
  const std::vector<std::string> expected{"series cpu",
                                          "series memory",
                                          "series memoryPressure",
                                          "series swapUsed",
                                          "series gpu",
                                          "series thermalPressure",
                                          "series onBattery",
                                          "series batteryLevel",
                                          "daily diskFree 90",
                                          "top cpu 5",
                                          "top memory 5",
                                          "top gpu 5",
                                          "desk"};
  // Compares the whole list, so an added, missing or reordered query fails here and the list above
  // has to change with it.
  EXPECT_EQ(store.calls, expected);
  // Each series covers exactly the chosen period, 7 times 86,400 or 604,800 seconds.
  for (const auto& span : store.spans)
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(span).count(), 7 * 86'400);
  EXPECT_EQ(inputs.cpuApps, (std::vector<std::string>{"A", "B", "C", "D"}));  // the system identity left out
  EXPECT_EQ(inputs.onBattery.size(), 1u);
  EXPECT_FALSE(inputs.desk);  // a failed desk query reads as no samples
  EXPECT_EQ(inputs.bucketSeconds, 900);

  RecordingHistory desktop;
  // With 120 days the daily query follows the period, since it is longer than 90. Without a
  // battery the two battery series are not asked for and stay empty.
  const auto plain = NextMacGathering::inputs(liveFigures(false), &desktop, 120, now);
  EXPECT_EQ(std::count(desktop.calls.begin(), desktop.calls.end(), "series onBattery"), 0);
  EXPECT_TRUE(plain.onBattery.empty() && plain.batteryLevel.empty());
  EXPECT_NE(std::find(desktop.calls.begin(), desktop.calls.end(), "daily diskFree 120"), desktop.calls.end());
}

TEST(NextMacGatheringTest, AFailingQueryEmptiesOnlyItsField) {
  RecordingHistory store;
  store.failing = Metric::memoryPressure;
  const auto inputs = NextMacGathering::inputs(liveFigures(false), &store, 30, now);
  EXPECT_TRUE(inputs.memoryPressure.empty());
  // The neighbours of the failed query in the order still have their one point, so gathering goes
  // on after a failure.
  EXPECT_EQ(inputs.cpu.size(), 1u);
  EXPECT_EQ(inputs.swap.size(), 1u);
  EXPECT_EQ(inputs.memoryApps.size(), 4u);

  // The store refuses this metric in both series and topApps, so the gpu series and the gpu apps
  // are empty together while the cpu apps keep their four names.
  store.failing = Metric::gpu;
  const auto second = NextMacGathering::inputs(liveFigures(false), &store, 30, now);
  EXPECT_TRUE(second.gpu.empty());
  EXPECT_TRUE(second.gpuApps.empty());
  EXPECT_EQ(second.cpuApps.size(), 4u);

  // No store: the live figures alone, and the advice has no needs.
  const auto bare = NextMacGathering::inputs(liveFigures(false), nullptr, 30, now);
  EXPECT_TRUE(bare.cpu.empty());
  EXPECT_EQ(bare.installedMemory, 16ULL << 30);
  EXPECT_TRUE(core::UpgradeAdvisor::advise(bare, core::LocalCalendar("UTC")).needs.empty());
}

TEST(NextMacGatheringTest, LiveFiguresBeforeAndAfterTheFirstSnapshot) {
  // The questions to the computer are replaceable functions, so the fallbacks can be tested with
  // fixed answers.
  HostFacts host;
  host.physicalMemory = [] { return std::uint64_t{8} << 30; };
  host.activeProcessors = [] { return std::int64_t{4}; };
  host.rootCapacity = [] { return std::optional<std::uint64_t>(256'000'000'000); };
  // With no snapshot yet, all three figures come from the host functions.
  const auto before = NextMacLive::read(nullptr, false, host);
  EXPECT_EQ(before.installedMemory, std::uint64_t{8} << 30);
  EXPECT_EQ(before.cores, 4);
  EXPECT_EQ(before.diskCapacity, 256'000'000'000u);

  core::Snapshot snapshot;
  snapshot.system.memory.totalBytes = 32ULL << 30;
  // The number of entries gives the core count, so 12 here replaces the 4 that the host reports.
  snapshot.system.cpu.perCorePercent.assign(12, 5.0);  // every core counts
  const auto noVolume = NextMacLive::read(&snapshot, true, host);
  EXPECT_EQ(noVolume.cores, 12);
  EXPECT_EQ(noVolume.diskCapacity, 256'000'000'000u);  // from "/"
  host.rootCapacity = [] { return std::optional<std::uint64_t>(); };
  // With neither a volume in the snapshot nor a capacity for the root, the disk size is 0.
  EXPECT_EQ(NextMacLive::read(&snapshot, true, host).diskCapacity, 0u);
  core::VolumeStats boot;
  boot.totalBytes = 1'000'000'000'000;
  snapshot.system.disk.volumes.push_back(boot);
  EXPECT_EQ(NextMacLive::read(&snapshot, true, host).diskCapacity, 1'000'000'000'000u);

  // The root's reserve goes with the root's own capacity only: the
  // demonstration's boot volume is not this computer's.
  host.rootCapacity = [] { return std::optional<std::uint64_t>(256'000'000'000); };
  host.rootReserve = [] { return std::optional<std::uint64_t>(12'000'000'000); };
  EXPECT_EQ(NextMacLive::read(nullptr, false, host).diskReserved, 12'000'000'000u);
  // The snapshot's volume holds 1 TB and the root 256 GB. The sizes differ, so the root's reserve
  // of 12 GB is not applied.
  EXPECT_EQ(NextMacLive::read(&snapshot, true, host).diskReserved, 0u);
  // Now the volume has the same size as the root, which is what lets the reserve count.
  snapshot.system.disk.volumes.front().totalBytes = 256'000'000'000;
  const auto live = NextMacLive::read(&snapshot, true, host);
  EXPECT_EQ(live.diskReserved, 12'000'000'000u);
  // Gathering has to pass the reserve on unchanged, also when there is no store.
  EXPECT_EQ(NextMacGathering::inputs(live, nullptr, 30, core::dateFromReference(1e9)).diskReserved, 12'000'000'000u);
}

// Gives each test its own preferences and services, with background work held in queued until the
// test runs it. Results then arrive in an order the test decides.
struct NextMacFixture : ::testing::Test {
  NextMacFixture() {
    hub->setRunner([this](std::function<void()> work) { queued.push_back(std::move(work)); });
    // Fixed names keep the report free of what the machine running the tests is called.
    hub->models().nextMac().setMachineNames([] { return MachineNames{"Test Machine", "Test Processor"}; });
  }
  void runQueued() {
    // Takes the list away before running it, so work queued by a running job lands in a fresh list
    // and waits for the next call instead of changing the list being walked.
    auto work = std::move(queued);
    queued.clear();
    for (auto& w : work) w();
    // A finished build hands its result over through the event loop, so the models change here and
    // not while the work itself runs.
    QApplication::processEvents();
  }
  // The order of these members matters: the preferences file lies in the folder and the services
  // use the preferences, so each is built after what it needs and destroyed before it.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub = AppServices::preview(prefs);
  std::vector<std::function<void()>> queued;
};

// Two builds end in the opposite order to their start, and the late result for the period no
// longer chosen has to be dropped.
TEST_F(NextMacFixture, ABuildForAPeriodLeftBehindNeverReplacesTheReport) {
  auto& model = hub->models().nextMac();
  int reports = 0;
  QObject::connect(&model, &NextMacModel::reportChanged, [&] { ++reports; });
  model.setDays(30);
  model.build(hub->pageServices(), now);  // slow: still queued
  model.setDays(7);
  model.build(hub->pageServices(), now);
  // A new period does not remove the older build from the queue. Both run, so the old one has to
  // be turned away when its result arrives.
  ASSERT_EQ(queued.size(), 2u);
  // The 7-day build ends first, then the 30-day one.
  auto first = std::move(queued[1]);
  auto second = std::move(queued[0]);
  queued.clear();
  first();
  QApplication::processEvents();
  second();
  QApplication::processEvents();
  ASSERT_TRUE(model.report());
  EXPECT_EQ(model.report()->days, 7);
  // One signal for two finished builds: the 30-day result changed nothing.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(model.report()->macName, "Test Machine");
  EXPECT_EQ(model.report()->end - model.report()->start, std::chrono::hours(24 * 7));
}

TEST_F(NextMacFixture, TheSheetKeepsTheOldPageWhileANewPeriodBuilds) {
  auto& model = hub->models().nextMac();
  // The model has no report yet, so the sheet starts out waiting and has nothing to save.
  NextMacSheet sheet(nextMacServices(*hub));
  EXPECT_TRUE(sheet.isWaiting());
  EXPECT_FALSE(sheet.saveButton()->isEnabled());
  sheet.show();
  // Runs the build that opening the sheet queued, for the 30 days chosen by default.
  runQueued();
  ASSERT_FALSE(sheet.isWaiting());
  EXPECT_TRUE(sheet.saveButton()->isEnabled());
  EXPECT_EQ(sheet.page()->report().days, 30);
  sheet.periodButton(7)->click();
  EXPECT_EQ(model.days(), 7);
  ASSERT_EQ(queued.size(), 1u);  // the new period builds
  // Waiting means having no page at all, not that a build is running.
  EXPECT_FALSE(sheet.isWaiting());
  EXPECT_EQ(sheet.page()->report().days, 30);  // the old page stays meanwhile
  runQueued();
  EXPECT_EQ(sheet.page()->report().days, 7);
  sheet.reject();  // Escape
  // Closing ends the presentation but keeps the period and the report in the model.
  EXPECT_FALSE(model.isPresented());
  EXPECT_EQ(model.days(), 7);
  EXPECT_TRUE(model.report());
}

TEST_F(NextMacFixture, BannerPresentsTheSheetOnce) {
  auto& model = hub->models().nextMac();
  NextMacBanner banner(model, hub->metrics());
  // The expected symbol depends on whether the machine running the test has a battery, so it is
  // asked for instead of fixed.
  EXPECT_EQ(banner.symbol(), hub->metrics().hardware().hasBattery ? "laptopcomputer" : "desktopcomputer");
  int changes = 0;
  QObject::connect(&model, &NextMacModel::presentedChanged, [&] { ++changes; });
  banner.openButton()->click();
  banner.openButton()->click();
  EXPECT_TRUE(model.isPresented());
  // The second click finds the sheet already presented and must not send the signal again.
  EXPECT_EQ(changes, 1);
}

// A 30-day report set up by hand, with no build or store. Disk capacity is left unset, which tests
// of the subtitle rely on.
NextMacReport reportWith(std::vector<Advice::Need> needs, double hours) {
  NextMacReport report;
  report.days = 30;
  report.end = now;
  report.start = now - std::chrono::hours(24 * 30);
  report.macName = "Box";
  report.chip = "Chip";
  report.installedMemory = 16ULL << 30;
  report.advice.needs = std::move(needs);
  report.advice.hoursRecorded = hours;
  return report;
}

// The kind and the headline are what a test can vary; the other fields are the same for every
// need, so differences in layout come from the number of needs and their headlines.
Advice::Need need(Advice::Kind kind, std::string headline = "A short headline.") {
  return {kind,           Advice::Fit::comfortable,     "Verdict",         std::move(headline),
          {"one", "two"}, Advice::Usage{0.2, 0.5, 0.9}, std::string("App")};
}

TEST(NextMacPageTest, TextsOfTheHeadingChipsAndFoot) {
  // 71.9 hours lies just under the 72 at which the report stops being called a first look.
  auto report = reportWith({need(Advice::Kind::processor)}, 71.9);
  // Counts the separators by the last byte of the middle dot, which takes two bytes in UTF-8.
  const auto dots = [](const std::string& text) { return std::count(text.begin(), text.end(), '\xb7'); };
  EXPECT_EQ(NextMacTexts::subtitle(report).find("From 30 days on this Box · Chip · "), 0u);
  EXPECT_EQ(dots(NextMacTexts::subtitle(report)), 2);
  report.diskCapacity = 1'000'000'000'000;
  // A known capacity adds one more part to the subtitle, and with it a third dot.
  EXPECT_EQ(dots(NextMacTexts::subtitle(report)), 3);
  EXPECT_TRUE(NextMacTexts::firstLook(report.advice));
  report.advice.hoursRecorded = 72;
  EXPECT_FALSE(NextMacTexts::firstLook(report.advice));
  report.advice.hoursRecorded = 1;
  report.advice.needs.clear();
  EXPECT_FALSE(NextMacTexts::firstLook(report.advice));  // the not-enough view says it instead

  Advice advice;
  EXPECT_TRUE(NextMacTexts::chips(advice).empty());
  advice.storageVerdict = 512'000'000'000;
  // Storage is worded in decimal units: 512,000,000,000 bytes are 512 GB, and 2,000,000,000,000
  // below become 2 TB.
  EXPECT_EQ(NextMacTexts::chips(advice), std::vector<std::string>{"512 GB storage"});
  advice.storageVerdict = 2'000'000'000'000;
  advice.memoryVerdict = 32;
  advice.needs.push_back(need(Advice::Kind::processor));
  EXPECT_EQ(NextMacTexts::chips(advice).size(), 3u);
  // Storage takes the last place although it was set before the memory and the processor need, so
  // the chips have an order of their own.
  EXPECT_EQ(NextMacTexts::chips(advice)[2], "2 TB storage");
}

TEST(NextMacPageTest, DetailDropsUntilTheBodyFits) {
  // A Letter page in points, 8.5 by 11 inches at 72 to the inch.
  QImage device(612, 792, QImage::Format_ARGB32);
  // Without needs there is no body to fit, so no variant is chosen.
  EXPECT_FALSE(NextMacPainting::chosenVariant(reportWith({}, 0), device));
  const auto brief = reportWith({need(Advice::Kind::processor), need(Advice::Kind::memory)}, 300);
  EXPECT_EQ(NextMacPainting::chosenVariant(brief, device), nextMacVariants[0]);
  const auto heights = NextMacPainting::bodyHeights(brief, device);
  // Each later variant shows the same or less, so its height may stay equal but must never grow.
  // Choosing the first that fits depends on this.
  EXPECT_GE(heights[0], heights[1]);
  EXPECT_GE(heights[1], heights[2]);
  EXPECT_GT(heights[2], heights[3]);  // the day chart left out
  std::string longText;
  // Sixty sentences of 28 characters make a headline of 1,680, and four needs carry it, far too
  // much for one page.
  for (int i = 0; i < 60; ++i) longText += "A long sentence that wraps. ";
  const auto crowded = reportWith({need(Advice::Kind::processor, longText), need(Advice::Kind::memory, longText),
                                   need(Advice::Kind::graphics, longText), need(Advice::Kind::storage, longText)},
                                  300);
  EXPECT_EQ(NextMacPainting::chosenVariant(crowded, device), nextMacVariants[3]);  // the last, even if too tall
}

TEST(NextMacPdfTest, OnePageLetterWithoutDocumentInfoAtTheStandardSize) {
  // The customization is shared by the whole program, so the test remembers the scale it finds and
  // puts it back after the checks on it.
  auto& customization = Tokens::customization();
  const auto kept = customization.scaleOverride();
  // A scale other than the standard one shows that the PDF is drawn without it and that pdfData
  // restores it afterwards.
  customization.setScaleOverride(1.25);
  const auto report = reportWith({need(Advice::Kind::processor), need(Advice::Kind::battery)}, 300);
  const auto pdf = NextMacSheet::pdfData(report);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(customization.scaleOverride(), 1.25);  // the user's choice is back
  customization.setScaleOverride(kept);
  // The size is given because PDF data may hold zero bytes, at which a plain C string would end.
  const std::string text(pdf->constData(), static_cast<std::size_t>(pdf->size()));
  EXPECT_EQ(text.rfind("%PDF", 0), 0u);
  std::size_t pages = 0;
  // The text searched for is also the start of "/Type /Pages", the node that holds the page list,
  // so that one is left out of the count.
  for (auto at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
    if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_EQ(pages, 1u);
  const auto box = text.find("/MediaBox");
  ASSERT_NE(box, std::string::npos);
  // The corner starts at -1 and the size at 0, values that differ from the expected ones, so the
  // checks below cannot pass on numbers that were never read.
  double x = -1, y = -1, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + box, "/MediaBox [%lf %lf %lf %lf]", &x, &y, &width, &height), 4);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, 612);
  EXPECT_EQ(height, 792);
  // The search starts at the last trailer, where a reference to the document information would
  // stand.
  const auto trailer = text.rfind("trailer");
  ASSERT_NE(trailer, std::string::npos);
  EXPECT_EQ(text.find("/Info", trailer), std::string::npos);
  EXPECT_EQ(text.find("/Producer"), std::string::npos);
  EXPECT_EQ(text.find("/CreationDate"), std::string::npos);
}

TEST_F(NextMacFixture, AFailedWriteShowsTheToastAndRevealsNothing) {
  NextMacSheet sheet(nextMacServices(*hub));
  int reveals = 0;
  // Replaces showing the saved file in the file manager, so the test just counts the requests.
  sheet.testSeamReveal([&](const QString&) { ++reveals; });
  const auto report = reportWith({need(Advice::Kind::processor)}, 300);
  // The folder "gone" is never created, so the file cannot be written there.
  const auto gone = folder / "gone" / "report.pdf";
  EXPECT_EQ(sheet.saveTo(report, QString::fromStdString(gone.string())), NextMacSheet::SaveResult::notWritten);
  ASSERT_TRUE(hub->toast());
  EXPECT_EQ(*hub->toast(), "The report couldn't be saved there.");
  EXPECT_FALSE(std::filesystem::exists(gone));

  const auto fresh = folder / "report.pdf";
  EXPECT_EQ(sheet.saveTo(report, QString::fromStdString(fresh.string())), NextMacSheet::SaveResult::saved);
  // The count covers both saves, and the successful one accounts for it.
  EXPECT_EQ(reveals, 1);
  EXPECT_GT(std::filesystem::file_size(fresh), 1000u);
}

TEST_F(NextMacFixture, SavingIntoAReadOnlyFolderShowsTheToastAndLeavesTheOldFileWhole) {
  // Permission bits do not hold root back, so the save would succeed and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  NextMacSheet sheet(nextMacServices(*hub));
  int reveals = 0;
  sheet.testSeamReveal([&](const QString&) { ++reveals; });
  const auto report = reportWith({need(Advice::Kind::processor)}, 300);
  const auto locked = folder / "locked";
  std::filesystem::create_directories(locked);
  // The inner block on the next line closes the stream, so the old text is on disk before the
  // folder is locked.
  const auto old = locked / "Your Next Computer.pdf";
  { std::ofstream(old) << "old report"; }
  ::chmod(locked.c_str(), 0500);
  // With mode 0500 the folder takes no new entries, while the old file itself stays writable. The
  // refusal expected below thus means that saving does not simply write over the old file in
  // place. The result is kept so that the folder is unlocked before the checks.
  const auto result = sheet.saveTo(report, QString::fromStdString(old.string()));
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(result, NextMacSheet::SaveResult::notWritten);
  ASSERT_TRUE(hub->toast());
  EXPECT_EQ(*hub->toast(), "The report couldn't be saved there.");
  std::ifstream kept(old);
  std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old report");
  EXPECT_EQ(reveals, 0);
}

TEST_F(NextMacFixture, ACancelledSaveDialogWritesNothing) {
  auto& model = hub->models().nextMac();
  // Puts a finished report straight into the model, so the sheet has something to save without a
  // build.
  model.setReport(reportWith({need(Advice::Kind::processor)}, 300));
  NextMacSheet sheet(nextMacServices(*hub));
  QString proposed;
  // Stands in for the file dialog: it notes the name offered and returns nothing, which means the
  // user cancelled.
  sheet.testSeamChooseFile([&](const QString& name) -> std::optional<QString> {
    proposed = name;
    return std::nullopt;
  });
  int reveals = 0;
  sheet.testSeamReveal([&](const QString&) { ++reveals; });
  sheet.savePDF();
  // Compares just the end, as a folder may come before the name.
  EXPECT_TRUE(proposed.endsWith("Your Next Computer.pdf"));
  EXPECT_EQ(reveals, 0);
  // Cancelling is the user's choice and not a failure, so no message appears.
  EXPECT_FALSE(hub->toast());
}

}  // namespace
}  // namespace ombrelith::ui
