#pragma once

// The Battery tab's list of battery use by app over a span (the page's range
// or since the computer was last unplugged): how long it ran on battery, how
// much charge that took and each app's share with its average power. With
// too little time on battery in the span it shows how the energy divided up
// between apps instead. Its header carries the battery health line and,
// while on the charger, the charger's verdict. Read when shown, every 300
// seconds while it is seen, and again for a new span, range or history
// generation.

#include <QComboBox>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/Metric.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::core {
class HistoryStore;
class LocalCalendar;
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class CardElidedLabel;
class LiveMetrics;
class PageServices;

enum class BatteryUseSpan { range, sinceUnplugged };

// What one load read; all of it empty until read.
struct BatteryUseLoad {
  std::optional<core::BatteryUse> use;
  std::optional<core::Date> unpluggedAt;
  std::vector<core::AppTotal> energy;    // percentage shares of energy impact, at most 12
  std::map<std::string, double> watts;   // app id to average milliwatts
  std::vector<core::BatteryDay> health;  // the last 365 days
  friend bool operator==(const BatteryUseLoad&, const BatteryUseLoad&) = default;
};

namespace BatteryUseRules {
inline constexpr std::int64_t rowLimit = 12;
inline constexpr int averagesLimit = 200;
inline constexpr int reloadSeconds = 300;

// One load, blocking: the store calls one after the other, each a store that
// lacks the protocol or fails giving nothing for that read.
BatteryUseLoad load(const std::shared_ptr<core::HistoryStore>& store, BatteryUseSpan span, core::HistoryRange range,
                    core::Date now);
// Seconds on battery the span needs before its battery use counts.
double threshold(BatteryUseSpan span);
bool counts(const std::optional<core::BatteryUse>& use, BatteryUseSpan span);
// Each row's value is a fraction between 0 and 1.
std::vector<core::AppTotal> rows(const BatteryUseLoad& load, BatteryUseSpan span);
std::string summary(const BatteryUseLoad& load, BatteryUseSpan span, bool hasBattery, core::Date now,
                    const core::LocalCalendar& calendar);
struct ChargerLine {
  std::string text;
  bool isShort = false;
  friend bool operator==(const ChargerLine&, const ChargerLine&) = default;
};
// Only on the charger with a known adapter rating.
std::optional<ChargerLine> chargerLine(const core::Snapshot* snapshot);
// "Health 91% · Cycles: 312 · About 14 months to 80% at this rate".
std::string healthLine(const std::vector<core::BatteryDay>& days);
// The power column: empty without an average for the app.
std::string powerText(const BatteryUseLoad& load, const std::string& appID);
}  // namespace BatteryUseRules

class BatteryUseList : public QWidget {
  Q_OBJECT

 public:
  BatteryUseList(PageServices& services, LiveMetrics& metrics, BatteryUseSpan span, core::HistoryRange range,
                 QWidget* parent = nullptr);

  BatteryUseSpan span() const { return span_; }
  core::HistoryRange range() const { return range_; }
  // A change of either starts a new load at once.
  void setSpan(BatteryUseSpan span);
  void setRange(core::HistoryRange range);
  const std::optional<BatteryUseLoad>& loaded() const { return loaded_; }
  QString summaryText() const;
  QString chargerText() const;
  QString healthText() const;
  int shownRows() const { return rowCount_; }
  void reload();

  // Whether the 300-second reload is waiting (only while the list is seen).
  bool refreshesPeriodically() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshHeader();
  void refreshRows();

  PageServices& services_;
  LiveMetrics& metrics_;
  BatteryUseSpan span_;
  core::HistoryRange range_;
  std::optional<BatteryUseLoad> loaded_;
  std::uint64_t pass_ = 0;
  int rowCount_ = 0;
  QTimer* timer_;
  QLabel* summary_;
  CardElidedLabel* health_;
  QLabel* charger_;
  QVBoxLayout* rows_;
};

// The Battery tab's "Show" picker: Now (the live list), the page's range,
// and Since unplugged while the computer runs on its battery. On the charger
// a chosen Since unplugged falls back to the range.
class BatteryUsePicker : public QComboBox {
  Q_OBJECT

 public:
  explicit BatteryUsePicker(LiveMetrics& metrics, core::HistoryRange range, QWidget* parent = nullptr);

  std::optional<BatteryUseSpan> span() const { return span_; }
  void setSpan(std::optional<BatteryUseSpan> span);
  void setRange(core::HistoryRange range);
  // Whether Since unplugged is offered for this snapshot.
  static bool offersSinceUnplugged(const core::Snapshot* snapshot);

 signals:
  void spanChanged();

 private:
  void rebuild();

  LiveMetrics& metrics_;
  core::HistoryRange range_;
  std::optional<BatteryUseSpan> span_;
  bool rebuilding_ = false;
};

}  // namespace ombrelith::ui
