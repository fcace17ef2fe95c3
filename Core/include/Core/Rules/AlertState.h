#pragma once

// What the alert engine remembers between evaluations and runs: when each
// alert (one app, one rule) last fired and the level it fired at, and the
// store that keeps that state together with the log of fired alerts.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Alert.h"
#include "Core/Records/StoreError.h"
#include "Core/Rules/AlertRule.h"

namespace ombrelith::core {

struct AlertKey {
  std::string appID;  // the app the alert is about (or the identity made for the machine, a drive...)
  AlertRule rule = AlertRule::highCPU;

  friend bool operator==(const AlertKey&, const AlertKey&) = default;
  // Orders keys for the maps of AlertState; the order means nothing else.
  friend std::strong_ordering operator<=>(const AlertKey&, const AlertKey&) = default;
};
OMBRELITH_RECORD(AlertKey, appID, rule);

OMBRELITH_JSON_CODING(AlertKey);

struct AlertState {
  std::map<AlertKey, Date> lastFired;
  // A level remembered with the last alert, only for some rules (an app's
  // memory at its last growing-memory alert), so a key of lastFired may have none.
  std::map<AlertKey, double> levelAtLastAlert;

  friend bool operator==(const AlertState&, const AlertState&) = default;
};
// A state without levelAtLastAlert reads as one without levels.
constexpr auto recordFields(std::type_identity<AlertState>) {
  return [](auto&& visit) {
    return visit(field("lastFired", &AlertState::lastFired),
                 field("levelAtLastAlert", &AlertState::levelAtLastAlert, IfMissing::keepsDefault));
  };
}
static_assert(listsEveryMemberOnce<AlertState>());

OMBRELITH_JSON_CODING(AlertState);

// Keeps the alert state across runs and the log of fired alerts. A store runs
// its operations one at a time; every call blocks until it is done. Callers
// treat every failure as non-fatal (they log it and go on).
class AlertStateStore {
 public:
  virtual ~AlertStateStore() = default;

  // The state last saved; the empty state when nothing was saved.
  virtual std::expected<AlertState, StoreError> loadState() = 0;
  // Replaces the whole stored state.
  virtual std::expected<void, StoreError> saveState(const AlertState& state) = 0;
  // The most recently fired alerts, newest first, at most `limit` (none for 0 or less).
  virtual std::expected<std::vector<Alert>, StoreError> recentAlerts(std::int64_t limit) = 0;
  // Stores a fired alert so that later recentAlerts answers show it.
  virtual std::expected<void, StoreError> recordAlert(const Alert& alert) = 0;
  // The alerts fired at or after `from` and before `to`, newest first. A busy
  // machine fires more alerts than any fixed count of the newest ones holds,
  // so a past day is read by its range. This form pages back through
  // recentAlerts until it passes `from`; a store that can read a range
  // directly overrides it.
  virtual std::expected<std::vector<Alert>, StoreError> alerts(Date from, Date to);
};

}  // namespace ombrelith::core
