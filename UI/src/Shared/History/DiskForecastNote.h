#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

// One line at the end of the free-space header: when the startup disk fills
// up at the last 30 days' rate; nothing when no forecast can be made.
class DiskForecastNote : public QWidget {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  DiskForecastNote(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services);

  const std::string& text() const { return text_; }
  // "" without a forecast, "Full within a day at this rate", "Full in about
  // 3 weeks at this rate".
  static std::string forecastText(std::optional<double> days);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  std::shared_ptr<core::DailyHistoryStore> store_;
  PageServices& services_;
  std::string text_;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
