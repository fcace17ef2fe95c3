#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class BusiestHoursGrid;

class BusiestHoursCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::HourRhythmStore> store) { store_ = std::move(store); }
  static constexpr double lookBack = 7'257'600;  // 84 days

  BusiestHoursCard(std::shared_ptr<core::HourRhythmStore> store, PageServices& services);

  static core::BusiestHours read(core::HourRhythmStore& store, core::Date now, const core::LocalCalendar& calendar);
  // The texts above the grid: one line while a square is hovered, else the
  // busiest (and idlest) lines, or why none can be named yet.
  static std::vector<std::string> summary(const core::BusiestHours& hours,
                                          const std::optional<core::BusiestHours::Cell>& hovered);
  // A cell's opacity: base + share of the peak × (1 − base).
  static double opacity(double average, double peak, bool increasedContrast);
  const std::optional<core::BusiestHours>& hours() const { return hours_; }
  void setHovered(std::optional<core::BusiestHours::Cell> cell);

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::HourRhythmStore> store_;
  std::optional<core::BusiestHours> hours_;
  std::optional<core::BusiestHours::Cell> hovered_;
  QLabel* summary_ = nullptr;
};

}  // namespace ombrelith::ui
