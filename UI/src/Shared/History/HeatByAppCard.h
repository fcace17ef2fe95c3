#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class HeatByAppCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr int candidates = 12;
  using Result = std::optional<core::HeatByApp::Result>;

  HeatByAppCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services, core::Preferences& preferences);

  // One temperature series, the candidates, then each candidate's series.
  static Result read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays);
  // The sentences the card shows for a result (rows aside).
  static std::vector<std::string> texts(const std::optional<Result>& result, const core::Preferences& preferences);
  static std::string rowText(const core::AppHeat& heat);
  const std::optional<Result>& result() const { return result_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::Preferences& preferences_;
  std::optional<Result> result_;
};

}  // namespace ombrelith::ui
