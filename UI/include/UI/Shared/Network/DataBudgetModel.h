#pragma once

// The monthly data allowance of the Network tab: the budget the user set,
// kept in the preferences under "network.dataBudget", and the figures of the
// current period read from the history (bytes received plus sent since the
// period began, and the five apps that moved the most).
//
// The model reads the stored budget once, when it is created. Setting a
// budget stores it and clears the figures, so those of an old allowance are
// never shown with a new one; a reload fills them again. A reload works with
// the budget it started with and stores nothing when the budget has changed
// by the time its answers arrive.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Rules/DataBudget.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::core {
class Preferences;
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class DataBudgetModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr int appLimit = 5;
  static constexpr double reloadSeconds = 300;

  explicit DataBudgetModel(core::Preferences& defaults, QObject* parent = nullptr);

  // The stored budget, or none when the key is missing or does not hold a
  // budget (both members, a finite allowance and a whole reset day).
  static std::optional<core::DataBudget> savedBudget(const core::Preferences& defaults);

  core::Preferences& defaults() const { return defaults_; }
  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }
  void setCalendar(std::function<core::LocalCalendar()> calendar) { calendar_ = std::move(calendar); }

  const std::optional<core::DataBudget>& budget() const { return budget_; }
  // Stores the budget (or removes the key for none) and clears the figures.
  // A budget that cannot be written (an allowance that is not a finite
  // number) leaves the stored value as it was.
  void setBudget(std::optional<core::DataBudget> budget);

  const std::optional<core::DataBudgetStatus>& status() const { return status_; }
  const std::vector<core::AppTotal>& apps() const { return apps_; }

  // Reads the period's figures from the history store off the interface
  // thread; `done` is called on the interface thread once they are applied
  // (or dropped). Failed reads count as 0 bytes and no apps.
  void reload(std::shared_ptr<core::HistoryStore> history, core::Date now, std::function<void()> done = {});

 signals:
  void budgetChanged();
  void figuresChanged();

 private:
  void setStatus(std::optional<core::DataBudgetStatus> status);
  void setApps(std::vector<core::AppTotal> apps);

  core::Preferences& defaults_;
  NetworkTiming timing_;
  std::function<core::LocalCalendar()> calendar_;
  std::optional<core::DataBudget> budget_;
  std::optional<core::DataBudgetStatus> status_;
  std::vector<core::AppTotal> apps_;
};

}  // namespace ombrelith::ui
