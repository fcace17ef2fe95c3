// The day's screens for the gallery, from the demonstration data: the day
// timeline with every kind of event and a note, the Today card in both
// forms, the comparison sheet loading and loaded, and the time-in-front and
// crashes cards.

#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Shared/History/HistoryRangeCards.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/YourDay/CompareSheet.h"
#include "UI/Shared/Day/DayTimelineView.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryYourDay.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// A made-up day that holds one event of every kind.
LoadedDay screensEveryKind() {
  using core::DayEvent;
  const auto calendar = core::LocalCalendar::current();
  const auto day = calendar.startOfDay(core::ReferenceClock::now());
  // Builds a time on today's date from calendar parts instead of adding seconds to midnight, so
  // at(7, 2) reads 07:02 even on a day when the clocks change.
  const auto at = [&](int hour, int minute) { return calendar.date(calendar.parts(day).year, calendar.parts(day).month,
                                                                   calendar.parts(day).day, hour, minute); };
  const core::AppIdentity editor{"org.gnome.TextEditor", "Text Editor", std::nullopt, "org.gnome.TextEditor",
                                 core::AppIdentity::Kind::app};
  const core::AppIdentity browser{"firefox-esr", "Firefox", std::nullopt, "firefox-esr", core::AppIdentity::Kind::app};
  LoadedDay loaded;
  auto& story = loaded.story;
  // Listed by start time. The second value is the end, and nullopt marks an event that is a single
  // moment. The lines after the list pick events by position, so an event added near the top
  // shifts what they refer to.
  story.events = {
      {at(7, 2), std::nullopt, DayEvent::Wake{core::WakeCause::lid}},
      {at(7, 5), std::nullopt, DayEvent::Network{core::NetworkKind::wifi}},
      {at(8, 30), std::nullopt, DayEvent::Unplugged{92}},
      {at(9, 10), at(9, 55), DayEvent::Busy{88}},
      {at(10, 20), at(10, 31), DayEvent::Slowdown{{core::SlowSpell::Cause::memory}}},
      {at(11, 0), std::nullopt, DayEvent::AlertFired{"High memory use", browser, 3}},
      {at(11, 40), at(12, 25), DayEvent::Sensor{{core::PrivacySensor::camera, core::PrivacySensor::microphone},
                                                "other:Video call"}},
      {at(12, 30), std::nullopt, DayEvent::Note{core::UUID::random(), "Installed the new graphics driver"}},
      {at(13, 15), std::nullopt, DayEvent::Crash{"Text Editor", false}},
      {at(14, 0), at(15, 30), DayEvent::Agent{"Claude Code", "ombrelith"}},
      {at(15, 45), at(16, 5), DayEvent::Download{2.4e9}},
      {at(16, 10), std::nullopt, DayEvent::Network{core::NetworkKind::offline}},
      {at(16, 12), std::nullopt, DayEvent::Network{core::NetworkKind::ethernet}},
      {at(17, 0), std::nullopt, DayEvent::PluggedIn{41}},
      {at(18, 30), std::nullopt, DayEvent::Sleep{}},
  };
  // Apps are keyed by the event's id, not its position. Counting from 0, events[3] is the busy
  // spell from 9:10 to 9:55 and events[4] the slowdown at 10:20.
  story.apps[story.events[3].id()] = {browser, editor};
  story.apps[story.events[4].id()] = {browser};
  // 6 hours 40 minutes, as 24000 seconds.
  story.activeSeconds = 6 * 3600 + 40 * 60;
  // 5400 seconds, which matches the agent event from 14:00 to 15:30.
  story.agentSeconds = 90 * 60;
  return loaded;
}

// Borrows a card that the caller keeps on its stack, puts it in a frame with a margin of 16 and
// grabs the frame. At a width of 760 the card has 728 to itself. The frame owns the card only for
// the length of this call.
QImage screensCard(ScreenStage& stage, QWidget& card, int width) {
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(&card);
  // The height of 10 is a placeholder: the real one is read from the size hint further down, once
  // the card has been shown at its width and its events have settled.
  frame.resize(width, 10);
  frame.show();
  settleScreenEvents();
  settleScreenEvents();
  frame.resize(width, frame.sizeHint().height());
  settleScreenEvents();
  auto image = stage.grab(frame);
  // addWidget made the frame the card's parent, and a QWidget deletes its children when destroyed.
  // Without this the frame would delete an object on the caller's stack. It comes after the grab,
  // which needs the card still in place.
  card.setParent(nullptr);
  return image;
}

}  // namespace

void addYourDayScreens(ScreenList& list) {
  list.push_back({"your-day", "timeline", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    DayTimelineView view(hub.pageServices(), hub.metrics(), hub.models().appHistory());
                    // Puts the made-up day straight into the view's model before the view is
                    // shown. The next screen leaves this step out, so its view has only what it
                    // gets through the services.
                    view.model().present(screensEveryKind());
                    return screensCard(stage, view, 760);
                  }});
  list.push_back({"your-day", "timeline-demo", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    DayTimelineView view(hub.pageServices(), hub.metrics(), hub.models().appHistory());
                    return screensCard(stage, view, 760);
                  }});
  for (const bool compact : {true, false}) {
    // compact is captured by value because the lambda is stored in the list and runs after the
    // loop variable is gone. The same holds for loaded in the next loop.
    list.push_back({"your-day", compact ? "today-compact" : "today-full", {1, 2}, [compact](ScreenStage& stage) {
                      TodayCard card(stage.services().pageServices(), compact);
                      return screensCard(stage, card, compact ? 340 : 720);
                    }});
  }
  for (const bool loaded : {false, true}) {
    list.push_back({"your-day", loaded ? "compare-loaded" : "compare-loading", {1}, [loaded](ScreenStage& stage) {
                      auto& hub = stage.services();
                      // The compare model belongs to the hub and outlives this screen, so both
                      // branches end with setPresented(false); otherwise the model would stay
                      // presented for whatever uses the hub next.
                      hub.models().compare().open(core::ReferenceClock::now());
                      if (!loaded) {
                        // The sheet shows its loading state until its load answers.
                        const auto runner = hub.runner();
                        // This runner drops every task it is given, so work the sheet hands to it
                        // never runs and cannot replace the loading state. It has to be in place
                        // before the sheet is built.
                        hub.setRunner([](std::function<void()>) {});
                        CompareSheet sheet(yourDayServices(hub));
                        sheet.resize(CompareSheet::ideal);
                        auto image = stage.grab(sheet);
                        // The hub is shared, so the real runner goes back as soon as the image is
                        // taken. Left out, work given to the hub's runner afterwards would be
                        // dropped without a sign.
                        hub.setRunner(runner);
                        hub.models().compare().setPresented(false);
                        return image;
                      }
                      CompareSheet sheet(yourDayServices(hub));
                      sheet.resize(CompareSheet::ideal);
                      // Here the real runner is in place, and the settle gives the load its chance
                      // to answer before the grab; the loading branch has no such step.
                      settleScreenEvents();
                      auto image = stage.grab(sheet);
                      hub.models().compare().setPresented(false);
                      return image;
                    }});
  }
  list.push_back({"your-day", "time-in-front", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    auto focus = std::dynamic_pointer_cast<core::FocusStore>(hub.history());
                    // The cast gives null when the hub's history is not also a FocusStore; the
                    // screen is then a null image and no card is built.
                    if (!focus) return QImage();
                    TimeInFrontCard card(focus, core::HistoryRange::d7, hub.pageServices());
                    return screensCard(stage, card, 720);
                  }});
  list.push_back({"your-day", "crashes", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // Crash reports come from a source of their own and not from the history
                    // store, so this screen needs no cast and no early return. It covers 30 days,
                    // against 7 for time in front.
                    CrashesCard card(hub.sources().crashReports, core::HistoryRange::d30, hub.pageServices());
                    return screensCard(stage, card, 720);
                  }});
}

}  // namespace ombrelith::ui
