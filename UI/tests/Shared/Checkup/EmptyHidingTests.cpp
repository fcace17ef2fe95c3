#include <gtest/gtest.h>

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "CheckupFakes.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Checkup/UnusualCard.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace empty_hiding_tests {

using namespace checkup_fakes;
const core::LocalCalendar utc{"UTC"};

void settleLong() {
  for (int round = 0; round < 20; ++round) Hub::settle();
}

// Calls back each time the watched widget is shown.
class ShowWatch final : public QObject {
 public:
  explicit ShowWatch(std::function<void()> onShow) : onShow_(std::move(onShow)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) onShow_();
    return false;
  }

 private:
  std::function<void()> onShow_;
};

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

// The checkup line takes no space while the checkup finds nothing, and
// still reloads where it would show: a finding that turns up later shows
// it, and it never comes on screen empty on the way.
TEST(CheckupLineWhileEmpty, ReloadsWhileHiddenAndShowsWhatItFinds) {
  EmptyHub hub;
  auto* line = new CheckupLine(checkupPageServices(*hub), [] {});
  // Every time the line comes on screen, how many findings it holds.
  std::vector<std::size_t> shownWith;
  ShowWatch watch([&] { shownWith.push_back(line->items().size()); });
  line->installEventFilter(&watch);
  Place place(line);
  ASSERT_TRUE(line->items().empty());
  EXPECT_FALSE(line->isVisible());
  EXPECT_TRUE(shownWith.empty());

  core::Snapshot snapshot;
  snapshot.system.sensors = core::SensorStats{};
  core::PeripheralBattery mouse;
  mouse.id = mouse.name = "Mouse";
  mouse.percent = 5;
  snapshot.system.sensors->peripherals = {mouse};
  hub.feed(snapshot);
  hub->bumpHistoryGeneration();
  settleLong();
  ASSERT_FALSE(line->items().empty());
  EXPECT_TRUE(line->isVisible());
  ASSERT_EQ(shownWith.size(), 1u);
  EXPECT_GT(shownWith.front(), 0u);
}

TEST(UnusualCardWhileEmpty, RefreshesWhenItsPlaceIsShownAndOnANewGeneration) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(true, history);
  hub->models().unusual().useCalendar(utc);
  auto* card = new UnusualCard(hub->models().unusual(), hub->pageServices(), hub->models().appHistory());
  Place place(card);
  ASSERT_EQ(card->rowCount(), 0);
  EXPECT_FALSE(card->isVisible());

  // Two weeks of a steady amount, and today far above it.
  const auto today = utc.startOfDay(core::ReferenceClock::now());
  core::AppTotal usual;
  usual.app = aggregate("org.gnome.Maps", "Maps", 1).app;
  usual.value = 100;
  for (int d = 1; d <= 14; ++d)
    history->totals[{core::Metric::cpu, core::referenceSeconds(utc.addingDays(today, -d))}] = {usual};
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
