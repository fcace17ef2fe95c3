#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class BatteryHealthCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::BatteryHistoryStore> store) { store_ = std::move(store); }
  BatteryHealthCard(std::shared_ptr<core::BatteryHistoryStore> store, PageServices& services);

  // "Max capacity 87% · 100% on Jan 3, 2026", or "Max capacity over time".
  static std::string caption(const std::vector<core::BatteryDay>& days, const core::LocalCalendar& calendar);
  static std::string cycleCount(const std::vector<core::BatteryDay>& days);
  // The mean minutes on battery of the last 30 rows at most, as a duration.
  static std::string dailyOnBattery(const std::vector<core::BatteryDay>& days);
  // "About 14 months to 80% at this rate" and its kin.
  static std::string forecastText(std::optional<double> monthsUntil, std::optional<double> capacityPercent);
  const std::vector<core::BatteryDay>& days() const { return days_; }
  void showMonths();

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::BatteryHistoryStore> store_;
  std::vector<core::BatteryDay> days_;
};

}  // namespace ombrelith::ui
