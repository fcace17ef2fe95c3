/*
 * Shows, for the last seven days, the longest stretches spent in one app and the apps that
 * interrupted long ones. A reload reads the recorded spans and computes a report in one piece of
 * work, then stores it and redraws. The redraw builds everything from that stored report, or shows
 * a busy sign while there is none. One grid row stands for a day: its longest streak has columns
 * of its own, and the remaining ones follow as text.
 */
#include "Shared/History/FocusStreaksCard.h"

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
#include "Shared/History/HistoryDates.h"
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
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// refresh() comes first so that the card shows its busy sign until the report asked for by
// reload() arrives.
FocusStreaksCard::FocusStreaksCard(std::shared_ptr<core::FocusStore> store, PageServices& services)
    : InsightCard(services), store_(std::move(store)) {
  refresh();
  reload();
}

core::FocusStreaks::Report FocusStreaksCard::read(core::FocusStore& store, core::Date now,
                                                  const core::LocalCalendar& calendar) {
  // Six days back from the start of today makes seven calendar days with today included: on the
  // 20th at 15:00, spans are read from the 14th at 00:00.
  const core::Date from = calendar.addingDays(calendar.startOfDay(now), -6);
  auto spans = store.spans(from, now);
  // Spans that can't be read count as none.
  return core::FocusStreaks::report(spans ? *spans : std::vector<core::FocusStretch>{}, calendar);
}

std::string FocusStreaksCard::streakLength(double seconds) {
  // Below a minute the length is given in seconds: 45 goes to narrowSeconds, while 60 already goes
  // to durationText.
  if (seconds < 60) return HistoryDates::narrowSeconds(seconds);
  return HistoryTexts::durationText(seconds);
}

// Gives the clock times of the day's longest streak, then the other streaks as app name and
// length. A day with one streak gets the times alone.
std::string FocusStreaksCard::dayDetail(const core::FocusStreaks::Day& day, const core::LocalCalendar& calendar) {
  if (day.longest.empty()) return {};
  std::string text = HistoryDates::interval(day.longest.front().start, day.longest.front().end, calendar, u"jm");
  std::vector<std::string> others;
  // Starts at 1 because refresh() already gives the first streak's app and length in their own
  // columns.
  for (std::size_t i = 1; i < day.longest.size(); ++i)
    others.push_back(day.longest[i].app.name + " " + streakLength(day.longest[i].seconds));
  if (!others.empty()) text += " · " + HistoryDates::andList(others, true);
  return text;
}

void FocusStreaksCard::reload() {
  // The store is captured as a shared pointer, so the read does not depend on the card. Time and
  // calendar are taken when the work runs, not when it is requested.
  load([store = store_] { return read(*store, core::ReferenceClock::now(), core::LocalCalendar::current()); },
       [this](core::FocusStreaks::Report report) {
         report_ = std::move(report);
         refresh();
       });
}

void FocusStreaksCard::refresh() {
  clearContent();
  // No report yet and a report without days are different states: the first shows the busy sign,
  // the second says that nothing has been noted.
  if (!report_) {
    content_->addWidget(cardBusy(80));
    return;
  }
  if (report_->days.empty()) {
    content_->addWidget(
        cardWrapped(uiText("Ombrelith notes which app is in front while you use your computer. Nothing yet.")));
    return;
  }
  content_->addWidget(cardWrapped(
      uiText("Last 7 days. Up to 30 seconds in another app doesn't end a streak; longer does, or stepping away.")));
  const auto calendar = core::LocalCalendar::current();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  int row = 0;
  for (const auto& day : report_->days) {
    // A day without a streak is skipped, which front() below relies on. `row` moves on only for
    // days that are drawn, so skipped ones leave no gap in the grid.
    if (day.longest.empty()) continue;
    const auto& streak = day.longest.front();
    grid->addWidget(
        cardLabel(HistoryDates::skeleton(day.day, calendar, u"EEEd"), Tokens::Typography::subheadline(), true), row, 0);
    grid->addWidget(cardAppName(streak.app, 8), row, 1);
    auto* length = cardLabel(streakLength(streak.seconds), cardDigitsFont(Tokens::Typography::body()), false);
    length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(length, row, 2);
    grid->addWidget(new CardElidedLabel(dayDetail(day, calendar), cardDigitsFont(Tokens::Typography::subheadline()),
                                        true, Qt::ElideRight),
                    row, 3);
    ++row;
  }
  // The detail column takes the spare width; its label cuts the text short at the right when there
  // isn't enough.
  grid->setColumnStretch(3, 1);
  content_->addLayout(grid);
  // Leaves before the divider and the heading, so neither stands there with nothing under it.
  if (report_->breakers.empty()) return;
  content_->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()));
  content_->addWidget(cardWrapped(uiText("What broke up streaks of 5 minutes or more, and how many times")));
  auto* flowBox = new QWidget;
  auto* flow = new FlowLayout(12, 8, flowBox);
  for (const auto& breaker : report_->breakers) {
    auto* item = new QWidget;
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new AppIconView(breaker.app, Tokens::IconSize::small));
    line->addWidget(cardLabel(breaker.app.name, Tokens::Typography::body(), false));
    line->addWidget(cardLabel(core::Formatters::number(static_cast<double>(breaker.count), 0),
                              cardDigitsFont(Tokens::Typography::body()), true));
    flow->addWidget(item);
  }
  content_->addWidget(flowBox);
}

}  // namespace ombrelith::ui
