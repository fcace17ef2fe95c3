// The History page's screens for the gallery, from the demonstration data:
// the page section by section, a strip with a hovered and a pinned bar and
// notes, the note editor, the battery health card and its months, the
// history settings and their confirmations, and the earlier slowdowns; the
// year and the sleep sections in the narrowest main window.

#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Shared/History/BatteryHealthCard.h"
#include "Shared/History/BusiestHoursCard.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/EarlierSlowdowns.h"
#include "UI/Shared/History/HistoryNoteEditor.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactoryHistory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Draws one window-sized part of the History page. The fraction runs from 0 for the top to 1 for
// the bottom of the scroll range.
QImage screensPagePart(ScreenStage& stage, double fraction) {
  auto& hub = stage.services();
  HistoryView page(historyServices(hub), core::HistoryRange::h24);
  page.resize(1000, 900);
  page.show();
  // The scroll bar's maximum is only right once the content has been laid out, so events are
  // settled twice before it is read.
  settleScreenEvents();
  settleScreenEvents();
  auto* bar = page.scrollArea().verticalScrollBar();
  // The cast cuts off the remainder: a maximum of 2,001 at 0.3 gives 600. If everything fits, the
  // maximum is 0 and each fraction shows the same top.
  bar->setValue(static_cast<int>(bar->maximum() * fraction));
  return stage.grab(page);
}

// The main window at its smallest width (taller, so that the whole section
// shows) on the History page, scrolled to one section; the year with a day
// chosen.
QImage screensSmallestWidth(ScreenStage& stage, const std::string& scrollID, int height) {
  MainWindow::Options options;
  // The window gets its pages from this function, so the real History page is built inside it.
  options.pages = makePage;
  MainWindow window(stage.services(), stage.preferences(), std::move(options));
  window.setScheme(stage.scheme());
  window.resize(MainWindow::minimumWidth, height);
  // Set before the window is shown, so that the History page is there from the first event round
  // on.
  stage.services().navigation().setSelection(SidebarItem::history);
  window.show();
  for (int i = 0; i < 3; ++i) settleScreenEvents();
  // If the window shows some other page, the cast gives null and the whole window is grabbed as it
  // is.
  auto* page = qobject_cast<HistoryView*>(window.page());
  if (!page) return stage.grab(window);
  // Runs whichever section was asked for: where the page holds the year card, a day is chosen in
  // the sleep picture too.
  if (auto* year = page->findChild<YearCalendarCard*>()) {
    auto& model = year->model();
    // Counts back two calendar days from the model's own today, not 48 hours, so a clock change in
    // between does not move the choice.
    model.select(model.calendar().addingDays(model.today(), -2));
  }
  // Choosing a day can change the height of the year card and so push the sections below it. The
  // layout must settle again before a position is read.
  for (int i = 0; i < 3; ++i) settleScreenEvents();
  // A section the page does not have leaves it unscrolled at the top instead of failing.
  if (auto* target = page->section(scrollID)) {
    auto& scroll = page->scrollArea();
    // The position is measured within the scrolled content, so it does not depend on where the
    // page is scrolled now. The bar limits the value to its maximum, so a section near the end may
    // stop below the top edge.
    scroll.verticalScrollBar()->setValue(target->mapTo(scroll.widget(), QPoint(0, 0)).y());
  }
  return stage.grab(window);
}

// Gathers what a strip needs from the shared services, with refreshing turned off, since these
// strips are drawn once and not kept up to date.
StripContext screensStrip(AppServices& hub) {
  StripContext context{hub.pageServices(), hub.metrics(), hub.preferences(), hub.models().appHistory()};
  context.refreshes = false;
  return context;
}

}  // namespace

void addHistoryScreens(ScreenList& list) {
  for (const auto& [state, fraction] :
       {std::pair{"page-top", 0.0}, {"page-strips", 0.3}, {"page-cards", 0.62}, {"page-bottom", 1.0}}) {
    // A plain copy for the function below to capture, as it runs long after the loop's own pair is
    // gone.
    const double at = fraction;
    list.push_back({"history", state, {1}, [at](ScreenStage& stage) { return screensPagePart(stage, at); }});
  }

  // The busiest hours card on its own, as the page shows it.
  list.push_back({"history", "busiest-hours", {1}, [](ScreenStage& stage) {
                    MainWindow::Options options;
                    options.pages = makePage;
                    // The whole window is built just to get the card as the page makes it, with
                    // the page's width and data, instead of setting one up by hand.
                    MainWindow window(stage.services(), stage.preferences(), std::move(options));
                    window.setScheme(stage.scheme());
                    window.resize(1100, 900);
                    stage.services().navigation().setSelection(SidebarItem::history);
                    window.show();
                    // The window, its page and the page's cards need several event rounds to be
                    // built and laid out before the card can be looked for.
                    for (int i = 0; i < 3; ++i) settleScreenEvents();
                    // The card declares no meta-object of its own: found by its type.
                    BusiestHoursCard* card = nullptr;
                    // Every widget in the window is tried and the search does not stop at a hit,
                    // so the last match would win if there were several.
                    for (auto* widget : window.findChildren<QWidget*>())
                      if (auto* found = dynamic_cast<BusiestHoursCard*>(widget)) card = found;
                    // The whole window is grabbed when no card was found, so the screen still
                    // gives a picture to look at.
                    return card ? stage.grab(*card) : stage.grab(window);
                  }});
  list.push_back({"history", "smallest-year", {1}, [](ScreenStage& stage) {
                    // Almost twice the height of the sleep picture below, 1400 against 760, so
                    // that the year and the chosen day fit without being cut.
                    return screensSmallestWidth(stage, "yourDay", 1400);
                  }});
  list.push_back(
      {"history", "smallest-sleep", {1}, [](ScreenStage& stage) { return screensSmallestWidth(stage, "sleep", 760); }});

  list.push_back({"history", "strip-pinned", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    HistoryStrip strip(HistoryStripModel::Plan::forTab(MetricTab::cpu, true), core::HistoryRange::h24,
                                       screensStrip(hub), 80.0);
                    strip.resize(900, 230);
                    strip.show();
                    // The strip has to be laid out and filled first; the keys and the selection
                    // below act on the bars of its model.
                    settleScreenEvents();
                    auto& model = strip.model();
                    model.handleKey(HistoryStripModel::Key::left);
                    // With the press above, 31 steps to the left, sent straight to the model, so
                    // the strip needs no keyboard focus.
                    for (int i = 0; i < 30; ++i) model.handleKey(HistoryStripModel::Key::left);
                    const auto& bars = model.mainBars();
                    // Picks the tenth bar from the end: with 48 bars, index 38. The size is
                    // unsigned, so without the check a short list would wrap round to a huge
                    // index. With 10 bars or fewer this step is left out.
                    if (bars.size() > 10) model.setSelection(bars[bars.size() - 10].middle());
                    return stage.grab(strip);
                  }});
  list.push_back({"history", "strip-disk", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    (void)hub.preferences().setBool("historyComparesPrevious", true);
                    // Built only after the comparison preference is on, as it reads the same
                    // shared preferences through its context.
                    HistoryStrip strip(HistoryStripModel::Plan::forTab(MetricTab::disk, true), core::HistoryRange::d7,
                                       screensStrip(hub));
                    strip.resize(900, 230);
                    // The image is held first, so the preference can be turned off again before
                    // returning and later screens do not show the comparison.
                    auto image = stage.grab(strip);
                    (void)hub.preferences().setBool("historyComparesPrevious", false);
                    return image;
                  }});
  list.push_back({"history", "strip-battery", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    HistoryStrip strip(HistoryStripModel::Plan::forTab(MetricTab::battery, true),
                                       core::HistoryRange::d7, screensStrip(hub));
                    strip.resize(900, 230);
                    return stage.grab(strip);
                  }});
  list.push_back({"history", "note-editor", {1}, [](ScreenStage& stage) {
                    const auto calendar = core::LocalCalendar::current();
                    NoteDraft draft;
                    // The day must be set before the note is made, because seedTime is called on
                    // this draft to find the note's time.
                    draft.day = calendar.addingDays(core::ReferenceClock::now(), -2);
                    draft.note = core::HistoryNote::tidied(core::UUID::random(),
                                                           draft.seedTime(core::ReferenceClock::now(), calendar),
                                                           "Installed the new driver");
                    // Both callbacks do nothing, so the editor has no way from here to the stored
                    // notes.
                    HistoryNoteEditor editor(
                        draft, [](const core::HistoryNote&) {}, [](const core::HistoryNote&) {});
                    editor.adjustSize();
                    return stage.grab(editor);
                  }});
  list.push_back({"history", "battery-health", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // The battery figures are another interface of the same history object. The
                    // cast gives an empty pointer if that object does not offer it.
                    auto store = std::dynamic_pointer_cast<core::BatteryHistoryStore>(hub.history());
                    BatteryHealthCard card(store, hub.pageServices());
                    card.resize(900, 210);
                    return stage.grab(card);
                  }});
  list.push_back({"history", "battery-months", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    auto store = std::dynamic_pointer_cast<core::BatteryHistoryStore>(hub.history());
                    BatteryHealthCard card(store, hub.pageServices());
                    card.resize(900, 210);
                    // Unlike the plain health picture, the card is shown and settled first, since
                    // the months open from a card that is already on screen.
                    card.show();
                    settleScreenEvents();
                    card.showMonths();
                    settleScreenEvents();
                    // Found by its object name, and only among the card's descendants. If the name
                    // changes, this screen quietly falls back to a picture of the card.
                    auto* popover = card.findChild<QWidget*>("batteryMonths");
                    return popover ? stage.grab(*popover) : stage.grab(card);
                  }});
  for (const auto& [state, title, message, action] :
       {std::tuple{"settings-keep-less", "Delete history older than 30 days?",
                   "What's older is removed for good the next time Ombrelith records. Live figures keep working.",
                   "Keep Less History"},
        std::tuple{"settings-delete", "Delete all history?",
                   "Every recorded minute and alert is removed. Live figures keep working.", "Delete History"}})
    list.push_back({"history", state, {1}, [title = title, message = message, action = action](ScreenStage& stage) {
                      // The question serves as both window title and main text. The captured
                      // pointers lead to string literals, which outlive the loop.
                      QMessageBox box(QMessageBox::Warning, title, title);
                      box.setInformativeText(message);
                      box.addButton(action, QMessageBox::DestructiveRole);
                      addCancelAsDefault(box);
                      // A message box has no setScheme like the pieces of this program, so light
                      // or dark reaches it through its palette.
                      box.setPalette(Tokens::Colors::palette(stage.scheme()));
                      // Comes last because the texts and the buttons decide how large the box has
                      // to be.
                      box.adjustSize();
                      return stage.grab(box);
                    }});
  list.push_back({"history", "earlier-slowdowns", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    const auto now = core::ReferenceClock::now();
                    // Spells found in the history are shown as they are; the made-up ones are
                    // added only if there are none.
                    auto slowdowns = EarlierSlowdown::recent(*hub.history(), now);
                    if (slowdowns.empty()) {
                      // The demonstration history runs smoothly: two made-up spells stand in.
                      using Cause = core::SlowSpell::Cause;
                      // Up to three apps lend the made-up spell real names. If the query fails,
                      // the empty list in the loop below takes its place and the spell names no
                      // apps.
                      const auto apps = hub.history()->topApps(core::Metric::cpu, core::HistoryRange::d7, 3);
                      std::vector<core::AppIdentity> busiest;
                      for (const auto& app : apps ? *apps : std::vector<core::AppTotal>{}) busiest.push_back(app.app);
                      // Filled member by member: g++ 12 at -O2 takes the nested
                      // braced temporaries' vectors for uninitialised.
                      EarlierSlowdown recent;
                      // From 95 to 60 minutes ago: a spell of 35 minutes that ended an hour ago,
                      // with three causes at once.
                      recent.spell.start = now - std::chrono::minutes(95);
                      recent.spell.end = now - std::chrono::minutes(60);
                      recent.spell.causes = {Cause::cpu, Cause::memory, Cause::heat};
                      recent.spell.peakCPU = 97;
                      recent.spell.peakMemoryPressure = 84;
                      // Moved, not copied: the list goes to this spell alone. The older one names
                      // no apps, so the section is seen both with and without them.
                      recent.apps = std::move(busiest);
                      slowdowns.push_back(std::move(recent));
                      EarlierSlowdown older;
                      // From 75 to 74 hours ago: one hour long, a little over three days back, and
                      // so on another day than the first.
                      older.spell.start = now - std::chrono::hours(75);
                      older.spell.end = now - std::chrono::hours(74);
                      older.spell.causes = {Cause::heat};
                      older.spell.peakCPU = 60;
                      older.spell.peakMemoryPressure = 40;
                      // Added second, so the list runs from the newest spell to the oldest.
                      slowdowns.push_back(std::move(older));
                    }
                    QWidget box;
                    auto* column = new QVBoxLayout(&box);
                    column->setContentsMargins(24, 24, 24, 24);
                    // Adding the section to the layout makes it a child of the box, which deletes
                    // it when the function ends. Choosing an app does nothing here.
                    column->addWidget(new EarlierSlowdownsSection(slowdowns, [](const core::AppIdentity&) {}));
                    box.resize(640, 360);
                    return stage.grab(box);
                  }});
}

}  // namespace ombrelith::ui
