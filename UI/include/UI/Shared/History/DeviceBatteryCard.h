#pragma once

// The History page's accessories card: each Bluetooth accessory's recorded
// battery level over the range, with its level now, when it was last
// charged, how long its charge lasts at its recent drain and a level chart.
// Loaded when shown, again for a new range or history generation, and every
// 10 minutes.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/Metric.h"

class QTimer;
class QVBoxLayout;

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

namespace DeviceBatteryTexts {
inline constexpr int reloadSeconds = 600;
// The whole days a range covers, at least 1.
std::int64_t days(core::HistoryRange range);
// "Charged 3 days ago · about 4 days left", or the note that levels are
// recorded.
std::string insightText(const core::DeviceBatteryInsight& insight, core::Date now);
bool isLow(const core::DeviceBatteryHistory& device);
}  // namespace DeviceBatteryTexts

// One accessory's level chart: area and line over the range, 0 to 100 %.
class DeviceBatteryChart : public QWidget {
 public:
  DeviceBatteryChart(core::DeviceBatteryHistory device, core::HistoryRange range, QWidget* parent = nullptr);
  void setNow(core::Date now) { now_ = now; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  core::DeviceBatteryHistory device_;
  core::HistoryRange range_;
  core::Date now_;
};

class DeviceBatteryCard : public QWidget {
  Q_OBJECT

 public:
  DeviceBatteryCard(std::shared_ptr<core::DeviceBatteryStore> store, core::HistoryRange range, PageServices& services,
                    QWidget* parent = nullptr);

  void setRange(core::HistoryRange range);
  // A replaced store: read from the next load on.
  void setStore(std::shared_ptr<core::DeviceBatteryStore> store) { store_ = std::move(store); }
  const std::vector<core::DeviceBatteryHistory>& devices() const { return devices_; }
  bool loaded() const { return loaded_; }
  void reload();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<core::DeviceBatteryStore> store_;
  core::HistoryRange range_;
  PageServices& services_;
  std::vector<core::DeviceBatteryHistory> devices_;
  bool loaded_ = false;
  std::uint64_t pass_ = 0;
  QTimer* timer_;
  QVBoxLayout* rows_;
};

}  // namespace ombrelith::ui
