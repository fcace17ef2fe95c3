/*
 * Supplies the frame the history cards are built on: a painted plate, a content column and the
 * small widgets and texts that fill it. InsightCard ties two signals to two virtual methods: a new
 * history generation calls reload, which reads again, while a changed appearance calls refresh,
 * which only redraws what is held. A derived card starts its own first load and empties the column
 * with clearContent before it refills it.
 */
#include "Shared/History/HistoryCardBase.h"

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

PendingCard::PendingCard() { setFixedHeight(56); }

void PendingCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

namespace HistoryTexts {

// Anything under a minute counts as 60 seconds, and so does NaN or infinity, which max alone would
// not settle.
std::string durationText(double seconds) {
  return core::Formatters::hoursAndMinutes(std::max(60.0, std::isfinite(seconds) ? seconds : 60.0), 2);
}

std::string hourLabel(std::int64_t hour) {
  const core::LocalCalendar utc("UTC");
  // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
  // then 23, and 25 gives 1. The date is built and written in UTC, so no clock change can move the
  // hour.
  const auto wrapped = static_cast<int>(((hour % 24) + 24) % 24);
  return HistoryDates::skeleton(utc.date(2001, 1, 1, wrapped), utc, u"j");
}

}  // namespace HistoryTexts

// Neither reload nor refresh is called here: both are pure virtual until the derived constructor
// runs. The card is the context object of both connections, so they end when it is destroyed.
InsightCard::InsightCard(PageServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(12);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { reload(); });
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, [this] {
    // The padding is read again before the redraw, since the customization that changed may have
    // altered it.
    const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
    content_->setContentsMargins(pad, pad, pad, pad);
    refresh();
  });
}

void InsightCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// takeAt hands the item to the caller, so both the item and its widget are deleted here. Nested
// layouts are emptied first: deleting a layout does not delete the widgets in it, which are
// children of the card and would stay visible. The std::function gives the lambda a name to call
// itself by.
void InsightCard::clearContent() {
  std::function<void(QLayout*)> empty = [&](QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
      if (item->layout()) empty(item->layout());
      delete item->widget();
      delete item;
    }
  };
  empty(content_);
}

QWidget* cardBusy(int height) {
  auto* bar = new QProgressBar;
  // An equal minimum and maximum of zero makes Qt show a busy indicator instead of a share.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(160);
  auto* box = new QWidget;
  box->setMinimumHeight(height);
  auto* row = new QHBoxLayout(box);
  row->addWidget(bar, 0, Qt::AlignCenter);
  return box;
}

QLabel* cardWrapped(const std::string& text) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), true);
  label->setWordWrap(true);
  return label;
}

QWidget* cardAppName(const core::AppIdentity& app, double spacing) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(spacing));
  row->addWidget(new AppIconView(app, Tokens::IconSize::small));
  // The name takes the spare width and is shortened at its end when that is too little.
  row->addWidget(new CardElidedLabel(app.name, Tokens::Typography::body(), false, Qt::ElideRight), 1);
  return box;
}

std::vector<core::SeriesPoint> heatSeries(core::DailyHistoryStore& store, core::Metric metric,
                                          const std::optional<std::string>& app, core::Date from, core::Date to) {
  // A failed read gives the same empty series as a period without data, so callers cannot tell the
  // two apart.
  auto points = store.series(metric, app, from, to);
  return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
}

QLabel* heatTertiary(const std::string& text) {
  auto* label = cardWrapped(text);
  QPalette palette = label->palette();
  QColor color = Tokens::Colors::secondaryLabel(desktopColorScheme());
  // Scales the colour's own opacity instead of setting it: 0.5 becomes 0.35, so the line stays
  // fainter than the secondary label in either colour scheme.
  color.setAlphaF(color.alphaF() * 0.7);
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace ombrelith::ui
