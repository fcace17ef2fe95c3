/*
 * Draws a single right-aligned sentence about when the disk will be full. Construction and the
 * historyGenerationChanged signal both start a load, which reads the daily free-space values off
 * the interface thread, turns them into finished text there and hands the text back to be stored
 * and painted. The painting and the size hint both use that one stored string, so a change to it
 * needs a new layout as well as a repaint.
 */
#include "Shared/History/DiskForecastNote.h"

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

DiskForecastNote::DiskForecastNote(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services)
    : store_(std::move(store)), services_(services) {
  setFont(Tokens::Typography::subheadline());
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { load(); });
  load();
}

std::string DiskForecastNote::forecastText(std::optional<double> days) {
  if (!days) return {};
  // Tested before the general wording, so that 0.4 days is not worded as a count of days or weeks.
  if (*days < 1) return uiText("Full within a day at this rate");
  // weeksOrDays is given seconds: 21 days go in as 21 * 86,400 = 1,814,400.
  return uiText("Full in about %@ at this rate", HistoryDates::weeksOrDays(*days * 86'400));
}

void DiskForecastNote::load() {
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_] {
        // The work holds its own shared pointer to the store and does not touch the widget, so the
        // store stays alive even if the note is closed during the read.
        auto values = store->dailyValues(core::Metric::diskFree, 30);
        // A failed read is treated like an empty history.
        return forecastText(core::DiskForecast::daysUntilFull(values ? *values : std::vector<core::DayValue>{}));
      },
      [this, pass](std::string text) {
        // An answer of a load that a newer one replaced would bring back what
        // an erase removed: only the newest is kept.
        if (pass != pass_) return;
        text_ = std::move(text);
        setAccessibleName(QString::fromStdString(text_));  // drawn text, read as written
        // sizeHint() depends on text_; without this call the layout would keep the width of the
        // former text.
        updateGeometry();
        update();
      });
}

QSize DiskForecastNote::sizeHint() const {
  return {fontMetrics().horizontalAdvance(QString::fromStdString(text_)) + 2, fontMetrics().height()};
}

void DiskForecastNote::paintEvent(QPaintEvent*) {
  if (text_.empty()) return;
  QPainter painter(this);
  painter.setPen(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(text_));
}

}  // namespace ombrelith::ui
