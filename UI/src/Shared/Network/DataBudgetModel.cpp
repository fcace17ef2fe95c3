#include "UI/Shared/Network/DataBudgetModel.h"

#include <cmath>
#include <utility>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/StoredDataBudget.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

namespace {

struct BudgetFigures {
  double used = 0;
  std::vector<core::AppTotal> apps;
};

// Both figures of a period, total first; a store without daily history or
// a failed read counts as nothing used.
BudgetFigures readBudgetFigures(const std::shared_ptr<core::HistoryStore>& history, core::Date from, core::Date to) {
  BudgetFigures figures;
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(history.get());
  if (!daily) return figures;
  const std::vector<core::Metric> metrics{core::Metric::netIn, core::Metric::netOut};
  if (auto total = daily->total(metrics, from, to); total && std::isfinite(*total)) figures.used = *total;
  if (auto apps = daily->appTotals(metrics, from, to, DataBudgetModel::appLimit)) {
    for (auto& app : *apps)
      if (app.value > 0) figures.apps.push_back(std::move(app));
  }
  return figures;
}

}  // namespace

DataBudgetModel::DataBudgetModel(core::Preferences& defaults, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      timing_(NetworkTiming::live()),
      calendar_([] { return core::LocalCalendar::current(); }),
      budget_(savedBudget(defaults)) {}

std::optional<core::DataBudget> DataBudgetModel::savedBudget(const core::Preferences& defaults) {
  return core::storedDataBudget(defaults);
}

void DataBudgetModel::setBudget(std::optional<core::DataBudget> budget) {
  if (budget != budget_) {
    budget_ = budget;
    emit budgetChanged();
  }
  if (!budget) {
    (void)defaults_.remove(PreferenceKey::dataBudget);
  } else if (std::isfinite(budget->allowance)) {
    (void)defaults_.setJSON(PreferenceKey::dataBudget, core::json::encodeText(*budget));
  }
  // An allowance that cannot be written keeps the stored value: the data
  // budget alert goes on reading the last budget that could be kept.
  setApps({});
  setStatus(std::nullopt);
}

void DataBudgetModel::setStatus(std::optional<core::DataBudgetStatus> status) {
  if (status == status_) return;
  status_ = std::move(status);
  emit figuresChanged();
}

void DataBudgetModel::setApps(std::vector<core::AppTotal> apps) {
  if (apps == apps_) return;
  apps_ = std::move(apps);
  emit figuresChanged();
}

void DataBudgetModel::reload(std::shared_ptr<core::HistoryStore> history, core::Date now, std::function<void()> done) {
  if (!budget_) {
    setStatus(std::nullopt);
    if (done) done();
    return;
  }
  const core::DataBudget captured = *budget_;
  const auto period = captured.period(now, calendar_());
  loadOffInterfaceThread(
      timing_.runner, this,
      [history = std::move(history), from = period.start, now] { return readBudgetFigures(history, from, now); },
      [this, captured, period, now, done = std::move(done)](BudgetFigures figures) {
        // A reload begun under another budget would show its figures with
        // the new allowance: it stores nothing.
        if (budget_ == captured) {
          setApps(std::move(figures.apps));
          setStatus(core::DataBudgetStatus{captured, period, figures.used, now});
        }
        if (done) done();
      });
}

}  // namespace ombrelith::ui
