/*
 * Builds the insight card for a section of the History page, and later passes a replacement store
 * to a card that is already in place. Both functions switch on the same enum and narrow the shared
 * store, by dynamic pointer cast, to the protocol the card reads. A store without that protocol
 * yields no card in the first function and changes nothing in the second. A card that holds a
 * store of its own therefore needs a branch in both, or it goes on reading the one it was built
 * with.
 */
#include "Pages/History/HistoryCardFactory.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <unordered_map>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Slowdown/MacReportText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"
#include "Shared/History/BatteryHealthCard.h"
#include "Shared/History/BusiestHoursCard.h"
#include "Shared/History/ChargingHabitsCard.h"
#include "Shared/History/DataUsedCard.h"
#include "Shared/History/FlaggedCard.h"
#include "Shared/History/FocusStreaksCard.h"
#include "Shared/History/HeatByAppCard.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/History/HistoryRangeCards.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Shared/Day/YourWeekCard.h"
#include "UI/Shared/History/BuildTimesCard.h"
#include "UI/Shared/History/DeviceBatteryCard.h"
#include "UI/Shared/History/SleepCard.h"
#include "UI/Shared/History/TestTimesCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/NextMac/NextMacBanner.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Recaps/AfterUpdatesCard.h"
#include "UI/Shared/Recaps/CompareMacsCard.h"
#include "UI/Shared/Recaps/LaunchTimesCard.h"
#include "UI/Shared/Recaps/LookingBackCard.h"
#include "UI/Shared/Security/NotificationsCard.h"

namespace ombrelith::ui {

namespace {

// The accessories card, following the page's range.
class AccessoriesSection : public RangeBoundCard {
 public:
  // The layout is built on this widget, and adding the card makes it a child here. Qt then deletes
  // it with the section, so card_ needs no cleanup.
  AccessoriesSection(std::shared_ptr<core::DeviceBatteryStore> store, const HistoryCardInputs& inputs) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    card_ = new DeviceBatteryCard(std::move(store), inputs.range, inputs.services);
    column->addWidget(card_);
  }
  void setRange(core::HistoryRange range) override { card_->setRange(range); }
  // Carries the same name as the setter of the cards that take a store directly, which lets
  // followHistoryStore treat this wrapper as one of them.
  void setStore(std::shared_ptr<core::DeviceBatteryStore> store) { card_->setStore(std::move(store)); }

 private:
  DeviceBatteryCard* card_;
};

}  // namespace

// The widget comes back with no parent set here, so the caller has to place it or delete it. A
// null result means that the kind has no branch or that the store lacks the protocol the card
// reads; callers must check for it.
QWidget* makeHistoryCard(HistoryCard card, const HistoryCardInputs& inputs) {
  // The casts below produce shared pointers of their own, so a card keeps its store alive even
  // after the services move to another one.
  const auto& store = inputs.services.history();
  switch (card) {
    case HistoryCard::busiestHours:
      if (auto rhythm = std::dynamic_pointer_cast<core::HourRhythmStore>(store))
        return new BusiestHoursCard(rhythm, inputs.services);
      break;
    case HistoryCard::focusStreaks:
      if (auto focus = std::dynamic_pointer_cast<core::FocusStore>(store))
        return new FocusStreaksCard(focus, inputs.services);
      break;
    case HistoryCard::dataUsed:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new DataUsedCard(daily, inputs.range, inputs.services, inputs.appHistory);
      break;
    case HistoryCard::heatByApp:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new HeatByAppCard(daily, inputs.services, inputs.preferences);
      break;
    case HistoryCard::chargingHabits:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new ChargingHabitsCard(daily, inputs.services, inputs.preferences);
      break;
    case HistoryCard::yourWeek:
      return new YourWeekCard(inputs.services);
    case HistoryCard::nextMacBanner:
      return new NextMacBanner(inputs.services.nextMac(), inputs.services.metrics());
    case HistoryCard::flagged:
      return new FlaggedCard(inputs.macReports, inputs.services);
    case HistoryCard::timeInFront:
      if (auto focus = std::dynamic_pointer_cast<core::FocusStore>(store))
        return new TimeInFrontCard(focus, inputs.range, inputs.services);
      break;
    case HistoryCard::crashes:
      return new CrashesCard(inputs.services.sources().crashReports, inputs.range, inputs.services);
    case HistoryCard::batteryHealth:
      if (auto battery = std::dynamic_pointer_cast<core::BatteryHistoryStore>(store))
        return new BatteryHealthCard(battery, inputs.services);
      break;
    case HistoryCard::sleep:
      // The power events are required for this card, while battery levels are extra: with
      // sleepLevels off, or a store without daily history, the card gets a null second store.
      if (auto events = std::dynamic_pointer_cast<core::PowerEventStore>(store))
        return new SleepCard(events, inputs.services.sources().sleepBlockers,
                             inputs.sleepLevels ? std::dynamic_pointer_cast<core::DailyHistoryStore>(store) : nullptr,
                             inputs.services);
      break;
    case HistoryCard::accessories:
      if (auto devices = std::dynamic_pointer_cast<core::DeviceBatteryStore>(store))
        return new AccessoriesSection(devices, inputs);
      break;
    case HistoryCard::notifications:
      if (auto notifications = std::dynamic_pointer_cast<core::NotificationHistoryStore>(store))
        return new NotificationsCard(inputs.services.notifications(), notifications, inputs.range, inputs.services);
      break;
    case HistoryCard::buildTimes: {
      // The build times, then the test runs over the same shared model.
      auto* section = new QWidget;
      // Both cards become children of one plain widget, so the caller handles a single section and
      // deleting it deletes both.
      auto* column = new QVBoxLayout(section);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
      column->addWidget(new BuildTimesCard(inputs.services, nullptr));
      column->addWidget(new TestTimesCard(inputs.services, nullptr, inputs.services.builds(), 8));
      return section;
    }
    case HistoryCard::lookingBack:
      // The moment is read once, here, and handed over as the card's present time.
      return new LookingBackCard(inputs.services, core::ReferenceClock::now());
    case HistoryCard::compareMacs:
      return new CompareMacsCard(inputs.services, inputs.services.compareMacs());
    case HistoryCard::afterUpdates:
      return new AfterUpdatesCard(inputs.services, inputs.appHistory);
    case HistoryCard::launchTimes:
      return new LaunchTimesCard(inputs.services);
    // Kinds without a branch meet the failed casts at the null return below.
    default:
      break;
  }
  return nullptr;
}

// Matches on two things at once: the widget must be of the card type expected for the kind, and
// the store must offer its protocol. If either fails the card is left as it was, so a null or
// plain widget does no harm.
void followHistoryStore(QWidget* card, HistoryCard kind, const std::shared_ptr<core::HistoryStore>& store,
                        bool sleepLevels) {
  // Card can't be deduced from an argument, so the calls name it through operator(), while
  // Protocol is deduced from the empty type_identity tag. The moved pointer is a fresh one made by
  // the cast; the caller's store is untouched.
  const auto hand = [&]<class Card, class Protocol>(std::type_identity<Protocol>) {
    if (auto* held = dynamic_cast<Card*>(card))
      if (auto narrow = std::dynamic_pointer_cast<Protocol>(store)) held->setStore(std::move(narrow));
  };
  switch (kind) {
    case HistoryCard::busiestHours:
      hand.operator()<BusiestHoursCard>(std::type_identity<core::HourRhythmStore>{});
      break;
    case HistoryCard::focusStreaks:
      hand.operator()<FocusStreaksCard>(std::type_identity<core::FocusStore>{});
      break;
    case HistoryCard::timeInFront:
      hand.operator()<TimeInFrontCard>(std::type_identity<core::FocusStore>{});
      break;
    case HistoryCard::dataUsed:
      hand.operator()<DataUsedCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::heatByApp:
      hand.operator()<HeatByAppCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::chargingHabits:
      hand.operator()<ChargingHabitsCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::batteryHealth:
      hand.operator()<BatteryHealthCard>(std::type_identity<core::BatteryHistoryStore>{});
      break;
    case HistoryCard::accessories:
      // The type to match is the wrapper that makeHistoryCard returned, since a cast of that
      // widget to the battery card inside it would give null.
      hand.operator()<AccessoriesSection>(std::type_identity<core::DeviceBatteryStore>{});
      break;
    case HistoryCard::notifications:
      hand.operator()<NotificationsCard>(std::type_identity<core::NotificationHistoryStore>{});
      break;
    case HistoryCard::sleep:
      // Sleep reads two stores and sets them in one call, so the helper above doesn't fit. The
      // condition for the second store is the one makeHistoryCard uses; the two have to stay
      // alike, or a swap would add or drop the levels.
      if (auto* sleep = dynamic_cast<SleepCard*>(card))
        if (auto events = std::dynamic_pointer_cast<core::PowerEventStore>(store))
          sleep->setStores(events, sleepLevels ? std::dynamic_pointer_cast<core::DailyHistoryStore>(store) : nullptr);
      break;
    default:
      break;  // read through the services, or no store at all
  }
}

}  // namespace ombrelith::ui
