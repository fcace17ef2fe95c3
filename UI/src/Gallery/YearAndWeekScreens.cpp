// The year calendar's and the week's screens for the gallery, from the
// demonstration data: the year card at 930 and 500 points with a day
// selected and its detail, the Your Week card wide and narrow, and the
// week's shared image as it is saved.

#include <QImage>
#include <QVBoxLayout>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/Day/YourWeekCard.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// As tall as the widget wants to be at a width.
void fitScreenHeight(QWidget& widget, int width) {
  // -1 marks a widget whose height does not depend on its width; it then takes the height of its
  // size hint, as it also does when heightForWidth answers 0.
  const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : -1;
  widget.resize(width, height > 0 ? height : widget.sizeHint().height());
  settleScreenEvents();
}

// gridWidth is the width of the grid alone. The card is made wider by its padding on both sides,
// so with a padding of 16, say, a grid of 930 would need a card of 962.
QImage yearScreen(ScreenStage& stage, int gridWidth, int daysBack, bool withTimeline) {
  auto& hub = stage.services();
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(hub.history());
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  // Without the timeline both pointers are null, so the card gets neither the page services nor
  // the app history.
  YearCalendarCard card(daily, withTimeline ? &hub.pageServices() : nullptr,
                        withTimeline ? &hub.models().appHistory() : nullptr, core::LocalCalendar::current());
  card.resize(gridWidth + 2 * pad, 600);
  card.show();
  settleScreenEvents();
  auto& model = card.model();
  // The count is negated to go back from today: daysBack 2 selects the day before yesterday.
  // Selecting comes before the height is fitted, because the selected day's detail can change how
  // tall the card wants to be.
  model.select(model.calendar().addingDays(model.today(), -daysBack));
  settleScreenEvents();
  fitScreenHeight(card, gridWidth + 2 * pad);
  return stage.grab(card);
}

QImage weekScreen(ScreenStage& stage, int width) {
  auto& hub = stage.services();
  YourWeekCard card(hub.pageServices());
  card.resize(width, 400);
  card.show();
  settleScreenEvents();
  // The second pass gives work set off by the first one its own turn before the height is
  // measured; the 400 above is only a starting height.
  settleScreenEvents();
  fitScreenHeight(card, width);
  return stage.grab(card);
}

}  // namespace

void addYearAndWeekScreens(ScreenList& list) {
  list.push_back({"year-calendar", "wide", {1}, [](ScreenStage& stage) { return yearScreen(stage, 930, 2, true); }});
  list.push_back(
      {"year-calendar", "narrow", {1}, [](ScreenStage& stage) { return yearScreen(stage, 500, 9, false); }});
  list.push_back({"your-week", "wide", {1}, [](ScreenStage& stage) { return weekScreen(stage, 1000); }});
  list.push_back({"your-week", "narrow", {1}, [](ScreenStage& stage) { return weekScreen(stage, 600); }});
  list.push_back({"your-week", "image", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // Stays empty until the callback below writes to it by reference. It is
                    // declared before receiver, so it is still alive when receiver is destroyed.
                    std::optional<core::WeeklyReport> report;
                    QObject receiver;
                    YourWeekCard::loadWeek(hub.pageServices(), core::ReferenceClock::now(), &receiver,
                                           [&report](core::WeeklyReport loaded) { report = std::move(loaded); });
                    settleScreenEvents();
                    // A load that has not answered by the end of the settle gives a null image
                    // instead of a reading of an empty optional.
                    if (!report) return QImage();
                    // No widget is grabbed here. The report is encoded as PNG and decoded again,
                    // so the screen shows what the image's own bytes hold; a failed encoding gives
                    // a null image.
                    const auto png = WeeklyImageView::png(*report, stage.scheme());
                    return png ? QImage::fromData(*png, "PNG") : QImage();
                  }});
}

}  // namespace ombrelith::ui
