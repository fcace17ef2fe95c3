#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class FocusStreaksCard : public InsightCard {
 public:
  // A replaced store: read on the next load (the generation bump that follows).
  void setStore(std::shared_ptr<core::FocusStore> store) { store_ = std::move(store); }
  FocusStreaksCard(std::shared_ptr<core::FocusStore> store, PageServices& services);

  // The last seven days (from the start of the day six days back) up to now.
  static core::FocusStreaks::Report read(core::FocusStore& store, core::Date now, const core::LocalCalendar& calendar);
  // A streak's length: whole seconds under a minute, else hours and minutes.
  static std::string streakLength(double seconds);
  // The fourth column of a day: its longest streak's times, then the others.
  static std::string dayDetail(const core::FocusStreaks::Day& day, const core::LocalCalendar& calendar);
  const std::optional<core::FocusStreaks::Report>& report() const { return report_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::FocusStore> store_;
  std::optional<core::FocusStreaks::Report> report_;
};

}  // namespace ombrelith::ui
