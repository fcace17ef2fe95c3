// The Checkup page's screens for the gallery: the page as the demonstration
// gathers it, a fixed full list and the empty state; the slowdown sheet in
// each state; the unused-apps sheet full, empty and with a quit confirmation
// over it.

#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include "Core/Rules/Checkup.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Checkup/SheetConfirmation.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Checkup/UnusedAppsSheet.h"
#include "UI/Shared/Checkup/UnusualCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// The three images of the page share this size, so the empty state and the full list can be
// compared directly. The height does not follow the content.
constexpr int checkupPageWidth = 760, checkupPageHeight = 640;

// A checkup with findings of both kinds, as a busy machine would give.
std::vector<core::CheckupItem> checkupSampleFindings() {
  // The findings come from the real checkup rules, fed with invented inputs, so a change to the
  // rules changes these screens as well. The tray notices use the same list.
  core::CheckupInputs inputs;
  // Here 9 GB free of 512 GB is about 1.8 percent, a nearly full disk.
  inputs.diskFreeBytes = 9'000'000'000;
  inputs.diskTotalBytes = 512'000'000'000;
  inputs.crashesThisWeek = {{"Files", 4}};
  inputs.notificationsOff = true;
  inputs.swapBytes = 6'000'000'000;
  inputs.memoryPressureDay = 70;
  inputs.biggestMemoryApp = "Firefox";
  inputs.brokenStartupItems = 2;
  inputs.trashBytes = 3'200'000'000;
  core::PeripheralBattery mouse;
  mouse.id = "mouse";
  mouse.name = "Wireless Mouse";
  mouse.kind = core::PeripheralBattery::Kind::mouse;
  mouse.percent = 12;
  inputs.lowAccessories = {mouse};
  inputs.reclaimableBytes = 0;
  // The fixed UTC calendar keeps the result from depending on the time zone of the machine that
  // draws it.
  return core::Checkup::items(inputs, core::LocalCalendar("UTC"));
}

// No value and an empty list mean different things here. Without a value the page gathers its own
// findings; with a list, even an empty one, gathering is turned off and the page shows exactly
// what it is given.
QImage drawCheckupPage(ScreenStage& stage, std::optional<std::vector<core::CheckupItem>> items) {
  CheckupView::Options options;
  options.gathering.calendar = core::LocalCalendar("UTC");
  options.openers = {};
  // This must be settled before the page is built, because the page receives its options in the
  // constructor.
  options.gathers = !items.has_value();
  CheckupView page(checkupPageServices(stage.services()), options);
  page.resize(checkupPageWidth, checkupPageHeight);
  if (items) page.showItems(std::move(*items));
  return stage.grab(page);
}

// Fills a cause field by field, so the samples stay short and a field not named here keeps its
// default.
core::SlowdownCause sampleCause(core::SlowdownCause::Kind kind, core::SlowdownCause::Severity severity,
                                std::string title, std::string detail, core::SlowdownCause::Action action) {
  core::SlowdownCause c;
  c.kind = kind;
  c.severity = severity;
  c.title = std::move(title);
  c.detail = std::move(detail);
  c.action = std::move(action);
  return c;
}

// Draws the sheet over the slowdown model that belongs to the services, not over one of its own.
// No state stands for the looking phase; otherwise the given state is shown.
QImage drawSlowdownSheet(ScreenStage& stage, std::optional<SlowdownModel::State> state) {
  auto& model = stage.services().models().slowdown();
  // A finished state is put in place before the sheet exists, so the sheet is built on it.
  if (state) model.showResult(*state, {});
  SlowdownSheet sheet(slowdownSheetServices(stage.services()), model, false);
  // The looking phase is set after the sheet is built, so it replaces whatever phase the model was
  // in once construction ended.
  if (!state) model.showResult({SlowdownModel::Phase::looking, {}}, {});
  sheet.adjustSize();
  sheet.resize(sheet.sizeHint());  // the whole sheet, whatever the offscreen screen's size
  auto image = stage.grab(sheet);
  // The model outlives this function, so it goes back to its default state for the next screen
  // that uses it. This has to follow the grab, or the sheet would be drawn in the default state.
  model.showResult({}, {});
  return image;
}

// Gives a finished state with two major causes and a minor one, each with a different kind of
// action: quitting an app, showing a page and opening the unused apps.
SlowdownModel::State slowdownSampleCauses(ScreenStage& stage) {
  using K = core::SlowdownCause::Kind;
  using S = core::SlowdownCause::Severity;
  // The busy app is the first in the demonstration snapshot. Without a snapshot or any apps it
  // stays a default identity, and the title is built from that identity's name.
  core::AppIdentity busy;
  if (const auto& snapshot = stage.services().metrics().snapshot(); snapshot && !snapshot->apps.empty())
    busy = snapshot->apps.front().app;
  return {SlowdownModel::Phase::done,
          {sampleCause(K::busyApp, S::major, busy.name + " is keeping the processor busy",
                       "It has used most of a core for the last few seconds. Quit it if you are not using it.",
                       core::SlowdownCause::Quit{busy}),
           sampleCause(K::memory, S::major, "Memory is short",
                       "Apps are waiting for memory to be freed. Closing a few windows or tabs helps.",
                       core::SlowdownCause::Show{core::SlowdownCause::Destination::memory}),
           sampleCause(K::unusedApps, S::minor, "2 apps are open but unused",
                       "They hold 1.4 GB between them and haven't been used for days.",
                       core::SlowdownCause::ShowUnusedApps{})}};
}

// Picks at most three apps from the snapshot and gives them invented sizes and idle times. Without
// a snapshot the list is empty.
std::vector<core::UnusedApp> unusedSampleApps(ScreenStage& stage) {
  std::vector<core::UnusedApp> apps;
  if (const auto& snapshot = stage.services().metrics().snapshot()) {
    for (const auto& aggregate : snapshot->apps) {
      // Entries of other kinds are passed over. Once three apps are chosen, the rest of the
      // snapshot is skipped in the same way.
      if (aggregate.app.kind != core::AppIdentity::Kind::app || apps.size() == 3) continue;
      // The number already chosen sets the figures: the three apps get 3, 5 and 7 days and 300,
      // 550 and 800 MB.
      const double days = 3 + 2.0 * static_cast<double>(apps.size());
      // The first app has no date and the others have one, so the list covers both cases. The days
      // are turned into seconds, 3 days being 259,200.
      apps.push_back({aggregate.app, 300'000'000 + 250'000'000 * apps.size(),
                      apps.empty() ? std::nullopt : std::optional<core::Date>(core::ReferenceClock::now()),
                      days * 86'400});
    }
  }
  return apps;
}

// Draws the sheet either by itself or with the quit confirmation painted over it. The model and
// the confirmed action both belong to the services, so the second form has to clear away what it
// started.
QImage drawUnusedAppsSheet(ScreenStage& stage, bool full, bool confirming) {
  auto& model = stage.services().models().unusedApps();
  // The model is filled on each call, with an empty list for the empty screen, so apps shown by an
  // earlier screen can't remain.
  model.showApps(full ? unusedSampleApps(stage) : std::vector<core::UnusedApp>{});
  UnusedAppsSheet sheet(stage.services().confirmedAction(), model);
  sheet.adjustSize();
  if (!confirming) return stage.grab(sheet);
  sheet.show();
  settleScreenEvents();
  // Asking to quit the first app is what should bring up the confirmation. The empty check guards
  // the call to front.
  if (!model.apps().empty()) model.quit(model.apps().front().app.id);
  settleScreenEvents();
  QImage image = stage.grab(sheet);
  // If no box came up, the image of the sheet alone is returned.
  if (auto* box = sheet.confirmation().box()) {
    // The confirmation shows over the middle of the sheet.
    const QImage over = stage.grab(*box);
    // The painter lives only in this block, so it has finished with the image before the image is
    // returned.
    QPainter painter(&image);
    // Grabbed images count device pixels, while the painter places things in logical units.
    // Dividing by the ratio converts them: 600 pixels at a ratio of 2 are 300 units.
    const QSizeF size = QSizeF(over.size()) / over.devicePixelRatio();
    const QSizeF room = QSizeF(image.size()) / image.devicePixelRatio();
    // The box is centred across the sheet, with a third of the spare height above it. In a sheet
    // 600 high, a box 150 high starts at 150.
    painter.drawImage(QPointF((room.width() - size.width()) / 2, (room.height() - size.height()) / 3), over);
    box->reject();
  }
  // The question was asked through the services' shared action, so it is cancelled and the events
  // settled before the next screen can meet it.
  stage.services().confirmedAction().cancel();
  settleScreenEvents();
  return image;
}

// Draws the notices on a plain panel of the tray's kind. The accessories reach them through the
// services' live metrics, so the snapshot there is replaced for the drawing and put back
// afterwards.
QImage drawTrayNotices(ScreenStage& stage) {
  auto& services = stage.services();
  const auto original = services.metrics().snapshot();
  // Six accessories, two of them low, on the live snapshot while drawn.
  if (original) {
    // The copy leaves the original untouched, which is what makes it possible to restore it at the
    // end.
    auto snapshot = std::make_shared<core::Snapshot>(*original);
    // The demonstration may have no sensor figures, and the accessories need somewhere to go.
    if (!snapshot->system.sensors) snapshot->system.sensors = core::SensorStats{};
    using K = core::PeripheralBattery::Kind;
    snapshot->system.sensors->peripherals = {{"1", "Headphones", K::airPods, 64},   {"2", "Mouse", K::mouse, 18},
                                             {"3", "Keyboard", K::keyboard, 82},    {"4", "Trackpad", K::trackpad, 45},
                                             {"5", "Game Controller", K::other, 9}, {"6", "Pen", K::other, 97}};
    services.metrics().apply(snapshot);
  }
  QWidget panel;
  panel.setFixedWidth(340);
  // The panel is a bare widget, so it is given the palette of the stage's colour scheme by hand.
  panel.setPalette(Tokens::Colors::palette(stage.scheme()));
  auto* column = new QVBoxLayout(&panel);
  column->setContentsMargins(12, 12, 12, 12);
  auto* notices = new MenuBarNotices(checkupPageServices(services), [] {});
  // Adding the notices to the layout makes the panel their parent, so they are deleted with it
  // when the function ends.
  column->addWidget(notices);
  notices->checkupLine().showItems(checkupSampleFindings());
  core::SleepBlocker video;
  video.app.name = "Videos";
  video.reason = "Playing a video";
  // Copying the first blocker keeps any other fields alike; the name and the reason are then
  // replaced.
  auto download = video;
  download.app.name = "Transmission";
  download.reason = "Downloading";
  // The same blocker is given twice, so the notices have to deal with a repeated app as well as
  // with two different ones.
  notices->showBlockers({video, download, video});
  panel.adjustSize();
  auto image = stage.grab(panel);
  // The original goes back after the grab, since restoring it earlier would take the six
  // accessories out of the picture.
  if (original) services.metrics().apply(original);
  return image;
}

QImage drawUnusualCardScreen(ScreenStage& stage) {
  // Up to three apps from the snapshot get sample figures by position. The first is processor use
  // with 180 and 10, the second memory with 4e9 and 1e9, and the third processor use with 300 and
  // 0. Without a snapshot the sample is empty.
  std::vector<core::UnusualUsage> sample;
  if (const auto& snapshot = stage.services().metrics().snapshot())
    for (const auto& aggregate : snapshot->apps)
      if (aggregate.app.kind == core::AppIdentity::Kind::app && sample.size() < 3)
        sample.push_back({aggregate.app, sample.size() == 1 ? core::Metric::memory : core::Metric::cpu,
                          sample.size() == 1 ? 4e9 : 180.0 + 60.0 * static_cast<double>(sample.size()),
                          sample.size() == 0 ? 10.0 : (sample.size() == 1 ? 1e9 : 0.0)});
  UnusualCard card(stage.services().models().unusual(), stage.services().pageServices(),
                   stage.services().models().appHistory(), sample);
  // The width is fixed first, so the adjustment that follows can change only the height.
  card.setFixedWidth(640);
  card.adjustSize();
  return stage.grab(card);
}

}  // namespace

// Adds the Checkup screens to the list. Samples that depend on the snapshot are made inside the
// entries' functions, because they need the stage, which exists only when the screen is drawn.
void addCheckupScreens(ScreenList& list) {
  list.push_back({"checkup", "page", {1}, [](ScreenStage& stage) { return drawCheckupPage(stage, std::nullopt); }});
  list.push_back({"checkup", "page-full", {1}, [](ScreenStage& stage) {
                    return drawCheckupPage(stage, checkupSampleFindings());
                  }});
  list.push_back({"checkup", "page-empty", {1}, [](ScreenStage& stage) {
                    return drawCheckupPage(stage, std::vector<core::CheckupItem>{});
                  }});
  // This function already takes just a stage, so it goes into the list directly. Those that need
  // further arguments are wrapped in a lambda.
  list.push_back({"checkup", "tray-notices", {1}, drawTrayNotices});
  list.push_back({"checkup", "unusual-card", {1}, drawUnusualCardScreen});
  list.push_back(
      {"checkup", "slowdown-looking", {1}, [](ScreenStage& stage) { return drawSlowdownSheet(stage, std::nullopt); }});
  list.push_back({"checkup", "slowdown-no-data", {1}, [](ScreenStage& stage) {
                    return drawSlowdownSheet(stage, SlowdownModel::State{SlowdownModel::Phase::noData, {}});
                  }});
  list.push_back({"checkup", "slowdown-causes", {1}, [](ScreenStage& stage) {
                    return drawSlowdownSheet(stage, slowdownSampleCauses(stage));
                  }});
  list.push_back({"checkup", "slowdown-all-clear", {1}, [](ScreenStage& stage) {
                    return drawSlowdownSheet(stage, SlowdownModel::State{SlowdownModel::Phase::done, {}});
                  }});
  list.push_back(
      {"checkup", "unused-apps", {1}, [](ScreenStage& stage) { return drawUnusedAppsSheet(stage, true, false); }});
  list.push_back({"checkup", "unused-apps-empty", {1}, [](ScreenStage& stage) {
                    return drawUnusedAppsSheet(stage, false, false);
                  }});
  list.push_back(
      {"checkup", "unused-apps-quit", {1}, [](ScreenStage& stage) { return drawUnusedAppsSheet(stage, true, true); }});
}

}  // namespace ombrelith::ui
