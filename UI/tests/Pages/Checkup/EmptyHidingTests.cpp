#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include "CheckupFakes.h"
#include "UI/Pages/Checkup/CheckupLine.h"
#include "UI/Pages/Checkup/UnusualCard.h"
#include "UI/Pages/Checkup/UnusualModel.h"

namespace ombrelith::ui {
namespace empty_hiding_tests {

using namespace checkup_fakes;
const core::LocalCalendar utc{"UTC"};

void settleLong() {
  for (int round = 0; round < 20; ++round) Hub::settle();
}

// A place on screen holding one view, as the Overview page holds them.
struct Place {
  QWidget widget;
  QVBoxLayout* column = new QVBoxLayout(&widget);
  explicit Place(QWidget* view) {
    column->addWidget(view);
    widget.resize(600, 200);
    widget.show();
    settleLong();
  }
};

// The checkup line takes no space while the checkup finds nothing, and still
// reloads on a new history generation, so a later finding shows it.
TEST(CheckupLineWhileEmpty, ReloadsOnANewGenerationAndShowsWhatItFinds) {
  Hub hub(true, std::make_shared<PlainHistory>());
  auto* line = new CheckupLine(*hub, [] {});
  Place place(line);
  ASSERT_TRUE(line->items().empty());
  EXPECT_FALSE(line->isVisible());

  core::Snapshot snapshot;
  snapshot.system.sensors = core::SensorStats{};
  core::PeripheralBattery mouse;
  mouse.id = mouse.name = "Mouse";
  mouse.percent = 5;
  snapshot.system.sensors->peripherals = {mouse};
  hub.feed(snapshot);
  hub->bumpHistoryGeneration();
  settleLong();
  EXPECT_FALSE(line->items().empty());
  EXPECT_TRUE(line->isVisible());
}

// The out-of-the-ordinary card, hidden while nothing stands out, refreshes
// when its page comes back and on a new generation, and shows what it finds.
TEST(UnusualCardWhileEmpty, RefreshesWhenItsPlaceIsShownAndOnANewGeneration) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(true, history);
  hub->unusual().useCalendar(utc);
  auto* card = new UnusualCard(*hub);
  Place place(card);
  ASSERT_EQ(card->rowCount(), 0);
  EXPECT_FALSE(card->isVisible());

  // Two weeks of a steady amount, and today far above it.
  const auto today = utc.startOfDay(core::ReferenceClock::now());
  core::AppTotal usual;
  usual.app = aggregate("org.gnome.Maps", "Maps", 1).app;
  usual.value = 100;
  for (int d = 1; d <= 14; ++d) history->totals[{core::Metric::cpu, core::referenceSeconds(utc.addingDays(today, -d))}] = {usual};
  auto busy = usual;
  busy.value = 2000;
  const auto fill = [&] { history->todayTotals[core::Metric::cpu] = {busy}; };

  // Found while the page is away: shown when it comes back.
  place.widget.hide();
  fill();
  hub->bumpHistoryGeneration();
  settleLong();
  place.widget.show();
  settleLong();
  EXPECT_EQ(card->rowCount(), 1);
  EXPECT_TRUE(card->isVisible());

  // Gone, then found again on screen: hidden, then shown.
  history->todayTotals.clear();
  hub->bumpHistoryGeneration();
  settleLong();
  EXPECT_FALSE(card->isVisible());
  fill();
  hub->bumpHistoryGeneration();
  settleLong();
  EXPECT_EQ(card->rowCount(), 1);
  EXPECT_TRUE(card->isVisible());
}

}  // namespace empty_hiding_tests
}  // namespace ombrelith::ui
