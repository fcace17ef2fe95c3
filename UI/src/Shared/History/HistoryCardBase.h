#pragma once

// What the history cards share: the card that loads off the interface
// thread for every new history generation, the card that follows a range,
// the plate of a section still waiting for its content, and their texts.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Analyses/FocusStreaks.h"
#include "Core/Devices/ChargingHabits.h"
#include "Core/Devices/HeatByApp.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"
#include "Core/Slowdown/MacReport.h"
#include "Foundation/CardParts.h"
#include "UI/Shared/Pages/PageServices.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;

// The system's diagnostic reports of the last days before a time, answered
// on the interface thread (the hub reads and caches them).
using MacReportsReader =
    std::function<void(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer)>;

// Where a four-week look-back starts: 28 days back, but no earlier than the
// history is kept, so a short retention still reads quarter-hours instead
// of the hour rows that lie beyond it.
core::Date fourWeeksBack(core::Date now, std::int64_t retentionDays);

// A side column of a card: as wide as it asks for up to its preferred width,
// narrower (down to its least width) when the page is, so the card fits a
// narrow window instead of running past its edge.
class NarrowingColumn : public QWidget {
 public:
  NarrowingColumn(int preferred, int least) : preferred_(preferred) {
    setMinimumWidth(least);
    setMaximumWidth(preferred);
  }
  QSize sizeHint() const override { return {preferred_, QWidget::sizeHint().height()}; }

 private:
  int preferred_;
};

// A card that follows the page's range.
class RangeBoundCard : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setRange(core::HistoryRange range) = 0;
};

// The card of a section whose content another page provides: its plate
// stands in its place, empty.
class PendingCard : public QWidget {
 public:
  PendingCard();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Shared texts of the history cards.
namespace HistoryTexts {
// Narrow hours and minutes, at most two units, never below one minute.
std::string durationText(double seconds);
// A clock hour as a short label ("3 PM"): 1 January 2001 at that hour.
std::string hourLabel(std::int64_t hour);
}  // namespace HistoryTexts

// A card of the page that loads on first showing and again for every new
// history generation; a load that a newer one replaced stores nothing.
class InsightCard : public QWidget {
 public:
  explicit InsightCard(PageServices& services, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void reload() = 0;
  // Shows what the card holds again, nothing read (a new appearance).
  virtual void refresh() = 0;
  // Removes every row of the content column.
  void clearContent();
  template <class Work, class Apply>
  void load(Work work, Apply apply) {
    const auto pass = ++pass_;
    loadOffInterfaceThread(services_.runner(), this, std::move(work), [this, pass, apply](auto result) mutable {
      if (pass != pass_) return;
      apply(std::move(result));
    });
  }

  PageServices& services_;
  QVBoxLayout* content_;
  std::uint64_t pass_ = 0;
};
// Shared pieces of the cards' content: a busy row of a given height, a
// wrapped secondary line and an app's icon and name.
QWidget* cardBusy(int height);
QLabel* cardWrapped(const std::string& text);
QWidget* cardAppName(const core::AppIdentity& app, double spacing);
// A series of the daily store, empty where the store has none.
std::vector<core::SeriesPoint> heatSeries(core::DailyHistoryStore& store, core::Metric metric,
                                          const std::optional<std::string>& app, core::Date from, core::Date to);
// A wrapped line, fainter than a secondary one.
QLabel* heatTertiary(const std::string& text);

}  // namespace ombrelith::ui
