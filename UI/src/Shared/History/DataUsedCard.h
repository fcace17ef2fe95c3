/*
 * Declares the card that shows how much network traffic a range of history holds and which apps
 * caused it.
 */
#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class DataUsedCard : public RangeBoundCard {
 public:
  // Only swaps the pointer; the new store is read at the next reload().
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr int appLimit = 8;
  struct Loaded {
    std::vector<core::AppTotal> apps;
    double total = 0;
  };

  DataUsedCard(std::shared_ptr<core::DailyHistoryStore> store, core::HistoryRange range, PageServices& services,
               AppHistoryModel& appHistory);

  static Loaded read(core::DailyHistoryStore& store, core::HistoryRange range, core::Date now);
  std::string headline() const;
  const Loaded& loaded() const { return loaded_; }
  void setRange(core::HistoryRange range) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void reload();
  void refresh();
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::HistoryRange range_;
  PageServices& services_;
  AppHistoryModel& appHistory_;
  Loaded loaded_;
  QVBoxLayout* content_;
  // Number of the latest load; an answer carrying a lower number is dropped.
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
