#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class ChargingHabitsCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr double defaultBucket = 900;
  using Habits = std::optional<core::ChargingHabits>;

  ChargingHabitsCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                     core::Preferences& preferences);

  static Habits read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays);
  // The smallest gap among the first 20 level points; 900 s with fewer than
  // two points, or when that gap is 0 or less (points out of order or at one
  // time).
  static double bucketGaps(const std::vector<core::SeriesPoint>& level);
  static std::string adviceText(const core::ChargingHabits::Advice& advice);
  static std::string adviceSymbol(const core::ChargingHabits::Advice& advice);
  const std::optional<Habits>& habits() const { return habits_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::Preferences& preferences_;
  std::optional<Habits> habits_;
};

}  // namespace ombrelith::ui
