#pragma once

// The Projects page's services tab: the package manager's background
// services with their figures, and when the history last saw each busy. The
// hub builds a new model when its source is replaced.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Projects/HomebrewServices.h"
#include "UI/Foundation/SourcedPageModel.h"
#include "UI/Pages/Projects/BusyTimes.h"

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class HomebrewServicesModel final : public SourcedPageModel<projects::HomebrewServiceSource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using SourcedPageModel::SourcedPageModel;

  const std::vector<projects::HomebrewService>& services() const { return services_; }
  const std::map<std::string, core::Date>& lastBusy() const { return busy_.lastBusy; }
  const std::optional<core::Date>& historySince() const { return busy_.historySince; }
  bool isLoaded() const { return loaded_; }
  // How many busy-time series the refreshes asked for, all told.
  int historyQueries() const { return historyQueries_; }

  // Reads the services, then the busy times due (only with a history that
  // answers by time span), off the interface thread; `done` runs once they are in.
  void refresh(std::shared_ptr<core::DailyHistoryStore> history, core::Date now, const Runner& runner,
               std::function<void()> done = {});

  // Running, readable, with two weeks of history and no busy hour in them.
  bool isNotBusyInTwoWeeks(const projects::HomebrewService& service, core::Date now) const;

 signals:
  void changed();

 private:
  std::vector<projects::HomebrewService> services_;
  BusyTimes busy_;
  bool loaded_ = false;
  int historyQueries_ = 0;
};

}  // namespace ombrelith::ui
