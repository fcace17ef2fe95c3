// The next-computer report's screens for the gallery: the sheet over the
// demonstration's history, the page in each arrangement (a sample advice,
// the same with too much to say for full detail), with too little history,
// and the banner.

#include <QApplication>
#include <cmath>

#include "UI/Gallery/ScreenGallery.h"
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

using Advice = core::UpgradeAdvice;

// A report as a few weeks of busy use would give it; `wordy` stretches every
// text so that the page must drop detail.
NextMacReport sampleNextMacReport(bool wordy) {
  // Every value below is fixed by hand, with no clock and no history store behind it, so the pages
  // drawn from this report keep the same text and numbers from one run to the next.
  NextMacReport report;
  report.days = 30;
  // The end is a fixed moment rather than the current time, and the start is 24 * 30 = 720 hours
  // before it. That span must stay equal to the 30 days stated above, because nothing here derives
  // one from the other.
  report.end = core::dateFromReference(787'000'000);
  report.start = report.end - std::chrono::hours(24 * 30);
  report.macName = "ThinkPad X1 Carbon";
  report.chip = "Intel Core i7-1365U";
  // The ULL suffix makes the shift 64 bits wide: 16 << 30 is 17,179,869,184, which a 32-bit int
  // cannot hold.
  report.installedMemory = 16ULL << 30;
  report.diskCapacity = 512'000'000'000;
  report.cores = 12;
  auto& a = report.advice;
  a.form = Advice::Form::pro;
  a.formReason = "You run long builds and keep many apps open; a performance laptop keeps its speed under load.";
  a.chip = Advice::ChipClass::pro;
  // The memory verdict is a count of gigabytes while the installed memory above is in bytes. The
  // verdicts are repeated as the titles "32 GB" and "1 TB" in the needs below, so change both
  // together.
  a.memoryVerdict = 32;
  a.storageVerdict = 1'000'000'000'000;
  a.hoursRecorded = wordy ? 40 : 310;
  // The extra sentence starts with a space because it is joined straight onto a finished one. It
  // is empty for the plain report, so the same list of needs serves both; the battery need does
  // not take it.
  const std::string more = wordy ? " Over the whole period this held on most weekdays, and on a few evenings too, "
                                   "when several large apps ran side by side."
                                 : "";
  // The order matters: the wordy step below reaches the processor need as needs[0]. The fractions
  // in each Usage repeat the evidence beside them, for example "typical 22%" and "busy 78%" as
  // 0.22 and 0.78, and nothing checks that they agree.
  a.needs = {
      {Advice::Kind::processor, Advice::Fit::tight, "More processor cores", "The processor was busy for 11 hours a week." + more,
       {"typical 22%", "busy 78%", "11 h a week near full"}, Advice::Usage{0.22, 0.78, 1.0}, "Code"},
      {Advice::Kind::memory, Advice::Fit::shortfall, "32 GB", "Memory ran short most afternoons." + more,
       {"typical 71%", "busy 96%", "swap up to 6 GB"}, Advice::Usage{0.71, 0.96, 1.0}, "Firefox"},
      {Advice::Kind::graphics, Advice::Fit::comfortable, "Standard graphics", "Graphics stayed light." + more,
       {"typical 4%", "busy 18%"}, Advice::Usage{0.04, 0.18, 0.55}, std::nullopt},
      {Advice::Kind::storage, Advice::Fit::tight, "1 TB", "The disk is 81% full and filling." + more,
       {"81% used", "2 GB more a week"}, Advice::Usage{0.81, 0.81, 0.81}, std::nullopt},
      {Advice::Kind::battery, Advice::Fit::comfortable, "All-day battery", "You were on battery 3 hours a day.",
       {"3 h a day unplugged"}, std::nullopt, std::nullopt},
  };
  // Runs after the list is assigned, since assigning it later would discard the additions. The
  // processor need goes from three pieces of evidence to five, and the desk notes exist only in
  // this variant.
  if (wordy) {
    a.needs[0].evidence.insert(a.needs[0].evidence.end(), {"peaks at 9 AM", "builds 40 min a day"});
    a.deskNotes = {"One external display most days.", "The lid was closed a third of the time."};
  }
  // The desk figures back the alternative set below: docked for 0.7 of the samples is the "at the
  // desk most of the time" its text speaks of.
  core::DeskUsage desk;
  desk.samples = 2000;
  desk.dockedShare = 0.7;
  desk.closedShare = 0.3;
  desk.externalDisplays = 1;
  desk.largestWidth = 2560;
  desk.largestHeight = 1440;
  a.desk = desk;
  a.alternative = Advice::Alternative{Advice::Form::mini, "At the desk most of the time: a small desktop and a display."};
  // One entry per hour from 0 to 23, in order. Hours 8 to 19 inclusive count as full work and the
  // rest as 0.15, which gives memory 75 against 41 and graphics 16 against 5.8.
  for (int hour = 0; hour < 24; ++hour) {
    const double work = hour >= 8 && hour <= 19 ? 1.0 : 0.15;
    Advice::Hour h;
    h.hour = hour;
    // The sine keeps the bracket between 0.2 and 1.0, so working hours stay within 20 to 60 and
    // the others within 11.5 to 17.5. At hour 12, sin(4) is about -0.76, the bracket about 0.30,
    // and the result about 25.
    h.cpu = 10 + 50 * work * (0.6 + 0.4 * std::sin(hour / 3.0));
    h.memory = 35 + 40 * work;
    h.gpu = 4 + 12 * work;
    a.day.push_back(h);
  }
  // Written by hand, not worked out from the curve above, so reshaping the day does not move it.
  a.busiestHours = Advice::HourRange{9, 11};
  return report;
}

// Takes the report by value and moves it into the page, so a caller's own copy is left as it was.
// No size is set here, unlike for the sheets.
QImage drawNextMacPage(ScreenStage& stage, NextMacReport report) {
  NextMacPage page(std::move(report));
  return stage.grab(page);
}

}  // namespace

void addNextMacScreens(ScreenList& list) {
  list.push_back({"next-computer", "sheet", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // The model belongs to the shared services and may still hold a report from an
                    // earlier screen; clearing it makes the sheet start without one.
                    services.models().nextMac().setReport(std::nullopt);
                    NextMacSheet sheet(nextMacServices(services));
                    sheet.resize(700, 860);
                    sheet.show();
                    // Several passes, because work handled in one pass can post events that only a
                    // later one delivers. The waiting screen below leaves these passes out before
                    // its grab.
                    for (int i = 0; i < 5; ++i) QApplication::processEvents();
                    return stage.grab(sheet);
                  }});
  list.push_back({"next-computer", "sheet-waiting", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // Cleared for the same reason as above. The sheet is then grabbed without
                    // being shown or given event passes first, so it is caught before its report.
                    services.models().nextMac().setReport(std::nullopt);
                    NextMacSheet sheet(nextMacServices(services));
                    sheet.resize(700, 500);
                    return stage.grab(sheet);
                  }});
  list.push_back({"next-computer", "page-full", {1}, [](ScreenStage& stage) {
                    return drawNextMacPage(stage, sampleNextMacReport(false));
                  }});
  list.push_back({"next-computer", "page-crowded", {1}, [](ScreenStage& stage) {
                    return drawNextMacPage(stage, sampleNextMacReport(true));
                  }});
  list.push_back({"next-computer", "page-no-history", {1}, [](ScreenStage& stage) {
                    // Starts from the plain sample and blanks only the advice and the disk size;
                    // the computer's name, chip, memory and dates stay, so the page still has a
                    // machine to describe.
                    auto report = sampleNextMacReport(false);
                    report.advice = Advice{};
                    report.diskCapacity = 0;
                    return drawNextMacPage(stage, report);
                  }});
  list.push_back({"next-computer", "banner", {1}, [](ScreenStage& stage) {
                    NextMacBanner banner(stage.services().models().nextMac(), stage.services().metrics());
                    // The width is chosen here and the height is the banner's own hint, so a
                    // change to its text or padding needs no new number.
                    banner.resize(640, banner.sizeHint().height());
                    return stage.grab(banner);
                  }});
}

}  // namespace ombrelith::ui
