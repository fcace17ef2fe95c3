/*
 * Checks usage reports from their wording to the exported file, along with the shared status image
 * and the recording indicator's elapsed text. Most report tests start from one sample and change
 * just the fields they are about, with a UTC calendar so that dates don't shift with the machine's
 * zone. The save flow gets its outer steps as hooks, which lets a test hold a load open and finish
 * it by hand. The figure scale is shared state: the exports must ignore it and leave it as it was.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/Customization.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Reports/ReportPDF.h"
#include "UI/Pages/Reports/ReportPages.h"
#include "UI/Pages/Reports/ReportTexts.h"
#include "UI/Pages/Reports/ShareActions.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/RecordingIndicator.h"

namespace ombrelith::ui {
namespace reports_tests {

using core::UsageReport;

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

UsageReport reportsSample() {
  const core::LocalCalendar utc("UTC");
  UsageReport report;
  report.period = UsageReport::Period::week;
  report.start = utc.date(2026, 3, 3);
  report.end = utc.date(2026, 3, 10);
  report.mac = "ThinkPad X1 Carbon, Intel(R) Core(TM) i7-1185G7";
  // 108'720 seconds against 86'400 in the period before is a ratio of 1.258, which the first tile
  // words as 26% more.
  report.activeSeconds = 30 * 3'600 + 12 * 60;
  report.previousActiveSeconds = 24 * 3'600;
  report.averageCPU = 12.4;
  report.peakCPU = 97;
  // Zero is a figure and not a gap: because the field is set, the battery tile appears and reads
  // 0m.
  report.onBatterySeconds = 0;
  report.alerts = {{"High memory use", 1'230}, {"Hot processor", 4}};
  report.crashes = {{"Text Editor", 2}};
  return report;
}

TEST(ReportTexts, ChangeWording) {
  struct Case {
    double change;
    const char* text;
  };
  // The change is a fraction that gets rounded to whole percent: 0.0049 is 0.49% and counts as no
  // change, while 0.005 is 0.5% and rounds up to 1%. NaN must be caught as well, or it would end
  // up in the sentence. The sign turns into "more" or "less".
  const std::vector<Case> cases{
      {0, "About the same as the period before"},
      {0.0049, "About the same as the period before"},
      {-0.0049, "About the same as the period before"},
      {std::numeric_limits<double>::quiet_NaN(), "About the same as the period before"},
      {0.005, "1% more than the period before"},
      {-0.25, "25% less than the period before"},
      {1.5, "150% more than the period before"},
  };
  for (const auto& c : cases) EXPECT_EQ(changeText(c.change), c.text) << c.change;
}

TEST(ReportTexts, TitleAndRangeShareWhatBothEndsShare) {
  const core::LocalCalendar utc("UTC");
  UsageReport report = reportsSample();
  EXPECT_EQ(reportTitle(report), "Your computer this week");
  report.period = UsageReport::Period::month;
  EXPECT_EQ(reportTitle(report), "Your computer this month");

  // Both ends lie in March 2026, so month and year are written once. Counting the parts leaves
  // their order and separators open.
  const std::string within = reportRange(report, utc);
  EXPECT_EQ(occurrences(within, "Mar"), 1u) << within;
  EXPECT_EQ(occurrences(within, "2026"), 1u) << within;

  // These ends share neither month nor year, so each must carry its own.
  report.start = utc.date(2025, 12, 29);
  report.end = utc.date(2026, 1, 4);
  const std::string across = reportRange(report, utc);
  EXPECT_EQ(occurrences(across, "Dec"), 1u) << across;
  EXPECT_EQ(occurrences(across, "Jan"), 1u) << across;
  EXPECT_EQ(occurrences(across, "2025"), 1u) << across;
  EXPECT_EQ(occurrences(across, "2026"), 1u) << across;
}

TEST(ReportFirstPage, SevenOrEightTilesAndTheirNotes) {
  UsageReport report = reportsSample();
  auto tiles = ReportFirstPage::tiles(report);
  ASSERT_EQ(tiles.size(), 8u);
  EXPECT_EQ(tiles[0].value, "30h 12m");
  EXPECT_EQ(tiles[0].note, "26% more than the period before");
  EXPECT_EQ(tiles[1].note, "on average; peak 97%");
  // A missing figure leaves its tile in place with an en dash and no note, so the tiles after it
  // keep their positions.
  EXPECT_EQ(tiles[2].value, "\u2013");
  EXPECT_EQ(tiles[2].note, std::nullopt);
  EXPECT_EQ(tiles[5].value, "\u2013");  // no sleep figure
  EXPECT_EQ(tiles[6].title, "On battery");
  EXPECT_EQ(tiles[6].value, "0m");
  EXPECT_EQ(tiles[7].title, "Problems");
  // 1'230 + 4 alerts and 2 crashes make 1'236.
  EXPECT_EQ(tiles[7].value, core::Formatters::number(1'236, 0));  // every row of both lists counts

  // Without a battery figure the whole tile goes, unlike the others, and Problems moves up from
  // index 7 to 6.
  report.onBatterySeconds.reset();
  report.batteryHealthPercent = 88;  // shown only in the battery tile
  // One second short of an hour: so little earlier use gives no comparison, and the note stays
  // empty.
  report.previousActiveSeconds = 3'599;
  tiles = ReportFirstPage::tiles(report);
  ASSERT_EQ(tiles.size(), 7u);
  EXPECT_EQ(tiles[6].title, "Problems");
  EXPECT_EQ(tiles[0].note, std::nullopt);
}

TEST(ReportPDF, TwoLetterPagesWhateverTheFigureSize) {
  const core::LocalCalendar utc("UTC");
  // The second report has nothing but defaults, so an empty report must fill two pages as well.
  for (const auto& report : {reportsSample(), UsageReport{}}) {
    const auto pdf = ReportPDF::pdfData(report, utc);
    ASSERT_TRUE(pdf.has_value());
    // Latin-1 maps each byte to one character, so the binary parts of the PDF can't upset the
    // searches below.
    const QString text = QString::fromLatin1(*pdf);
    // Only the sample has this field set, so the empty report doesn't overwrite its file.
    if (report.mac) {
      // Kept under the build tree for a person to open.
      std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
      QFile file(QString::fromStdString((std::filesystem::path(OMBRELITH_RENDER_DIR) / "report.pdf").string()));
      if (file.open(QIODevice::WriteOnly)) file.write(*pdf);
    }
    EXPECT_TRUE(pdf->startsWith("%PDF"));
    // The [^s] keeps the page tree's /Pages node out of the count.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);
    // 612 by 792 points is 8.5 by 11 inches at 72 points an inch. Decimals are allowed for, as the
    // numbers may be written either way.
    const auto boxes = text.count(
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+612(\\.0+)?\\s+792(\\.0+)?\\s*\\]")));
    EXPECT_EQ(boxes, 2);  // each page US Letter
  }
  // The larger figure size changes nothing exported and is back afterwards.
  auto& customization = Tokens::customization();
  const auto before = customization.scaleOverride();
  customization.setScaleOverride(1.25);
  EXPECT_TRUE(ReportPDF::pdfData(reportsSample(), utc).has_value());
  EXPECT_EQ(customization.scaleOverride(), 1.25);
  customization.setScaleOverride(before);
}

// Every hook of the flow but the clock is one the running app must set:
// hooks without them do not compile. The same for the status image's toast.
static_assert(!std::is_default_constructible_v<ReportFlow::Hooks>);
// Shows that the pair of arguments is accepted, so the next assertion can fail to construct only
// for want of the toast.
static_assert(std::is_constructible_v<ReportsServices, LiveMetrics&, std::function<void(const std::string&)>>);
static_assert(!std::is_constructible_v<ReportsServices, LiveMetrics&>);

TEST(ReportFlow, OneFlowPerLoadAndQuietCancel) {
  const core::LocalCalendar utc("UTC");
  std::vector<std::string> toasts;
  // The load's callbacks are kept and not called, which leaves the flow in its preparing state
  // until the test completes one.
  std::vector<std::function<void(UsageReport)>> pending;
  std::vector<std::string> proposed;
  int reveals = 0;
  ReportFlow flow({
      .load =
          [&](UsageReport::Period period, std::string mac, core::Date, std::function<void(UsageReport)> done) {
            EXPECT_EQ(mac, "Computer, Unknown processor");
            EXPECT_EQ(period, UsageReport::Period::week);
            pending.push_back(std::move(done));
          },
      .chooseFile =
          [&](const std::string& name, const std::optional<std::filesystem::path>&) {
            proposed.push_back(name);
            return std::optional<std::filesystem::path>();  // cancelled
          },
      .reveal = [&](const std::filesystem::path&) { ++reveals; },
      .toast = [&](const std::string& text) { toasts.push_back(text); },
      .macName = [] { return std::string("Computer, Unknown processor"); },
      .downloads = [] { return std::optional<std::filesystem::path>(); },
  });

  // The second save comes while the first is still loading and is dropped: no further load, no
  // further toast.
  flow.save(UsageReport::Period::week);
  flow.save(UsageReport::Period::week);
  EXPECT_TRUE(flow.isPreparing());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(toasts, std::vector<std::string>{"Preparing the report\u2026"});

  // Completing the load leads straight to the file dialog, within this call. The cancelled dialog
  // must still end the preparing state, or later saves would be refused.
  pending.front()(reportsSample());
  EXPECT_FALSE(flow.isPreparing());
  EXPECT_EQ(proposed.size(), 1u);
  EXPECT_EQ(toasts.size(), 1u);  // a cancelled dialog says nothing
  EXPECT_EQ(reveals, 0);
  flow.save(UsageReport::Period::week);
  EXPECT_EQ(pending.size(), 2u);  // accepted again once loaded
}

// The name is offered as a single file name, where a slash would read as a folder.
TEST(ReportFlow, SuggestedNameHasNoSlashesOrColons) {
  const std::string name = ReportFlow::suggestedName(reportsSample(), core::LocalCalendar("UTC"));
  EXPECT_TRUE(name.starts_with("Ombrelith Report, ")) << name;
  EXPECT_TRUE(name.ends_with(".pdf")) << name;
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find(':'), std::string::npos);
}

TEST(StatusImage, EighteenHundredPixelsWideWhateverTheFigureSize) {
  ScreenStage stage;
  auto& customization = Tokens::customization();
  customization.setScaleOverride(1.25);
  // Asks for dark while the stage is light, so a scheme left behind by the export would show
  // below.
  const auto png = ShareActions::statusImagePNG(stage.services().metrics(), ColorScheme::dark);
  ASSERT_TRUE(png.has_value());
  const QImage image = QImage::fromData(*png, "PNG");
  EXPECT_EQ(image.width(), 1800);
  // PNG stores its density in whole dots a metre: 144 / 0.0254 = 5669.3, hence the tolerance of 1.
  EXPECT_NEAR(image.dotsPerMeterX(), 5669, 1);  // 900 points at 144 dots an inch
  EXPECT_EQ(customization.scaleOverride(), 1.25);
  EXPECT_EQ(colorSchemeOverride(), ColorScheme::light);  // the stage's scheme is back
  // The same size at the standard figure size: the preference plays no part.
  customization.setScaleOverride(std::nullopt);
  const QImage standard =
      QImage::fromData(*ShareActions::statusImagePNG(stage.services().metrics(), ColorScheme::light), "PNG");
  EXPECT_EQ(standard.size(), image.size());
}

TEST(RecordingIndicator, ElapsedFromZeroThenWholeMinutes) {
  const auto start = core::ReferenceClock::now();
  // An end before the start, as after a clock set back, gives zero and not a negative time.
  EXPECT_EQ(RecordingIndicator::elapsedText(start, start - std::chrono::seconds(3)), "0s");
  EXPECT_EQ(RecordingIndicator::elapsedText(start, start + std::chrono::seconds(42)), "42s");
  // 185 seconds are 3 minutes and 5 seconds; past a minute the seconds are dropped, not rounded.
  EXPECT_EQ(RecordingIndicator::elapsedText(start, start + std::chrono::seconds(185)), "3m");
}

}  // namespace reports_tests
}  // namespace ombrelith::ui
