#pragma once

// What the last start of the computer cost, measured once per boot from the
// recorded history and kept in the preferences under "LastStartupReport", so
// later visits to the Startup and Checkup pages read it back without
// measuring: the start-up cost of the whole machine over the ten minutes
// after login, and the four apps that were busiest then.
//
// The stored form is the report's exact JSON bytes (keys in field order,
// dates as seconds since 2001, absent optionals left out), kept as one text
// value; a reader accepts the keys in any order and refuses the whole value
// on a missing key, a wrong type or an unknown app kind.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Slowdown/StartupCost.h"

namespace ombrelith::core {
class DailyHistoryStore;
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct StartupReport {
  core::StartupCost cost;
  std::vector<core::AppTotal> apps;  // at most 4, busiest first
  friend bool operator==(const StartupReport&, const StartupReport&) = default;

  static constexpr std::string_view preferenceKey = "LastStartupReport";
  static constexpr double sameBootSeconds = 2;    // a kept report of a boot this close is this boot's
  static constexpr double seriesSeconds = 2'400;  // the CPU series read after the boot
  static constexpr int appLimit = 4;

  // What making the report reads of the running app.
  struct Inputs {
    bool isSimulated = false;            // the demonstration mode measures nothing
    std::optional<core::Date> bootTime;  // none when it cannot be read
    // The user's login as the session manager tells it, asked only when a
    // report is measured (it may block on the bus). Empty, or none: the
    // first point recorded after the boot stands for the login.
    std::function<std::optional<core::Date>()> loginTime;
    std::function<bool()> isLaunchAtLoginEnabled;
    std::shared_ptr<core::DailyHistoryStore> history;  // none: the store has no daily queries
    core::Preferences* preferences = nullptr;          // where the report is kept
  };

  // The report of the current boot: the kept one when it belongs to this
  // boot, else a new one measured from the history and kept, else none (the
  // demonstration mode, no boot time, launch at login off, no daily history,
  // nothing measurable, or still within the ten minutes after login).
  // Blocking: run it off the interface thread.
  static std::optional<StartupReport> current(const Inputs& inputs, core::Date now);

  // The kept report; none when there is none or it cannot be read.
  static std::optional<StartupReport> kept(const core::Preferences& preferences);
  // Keeps this report in place of the one before; a report that cannot be
  // encoded is logged and nothing is written.
  void keep(core::Preferences& preferences) const;

  // The stored form, or why it cannot be written (a figure that is not a
  // finite number).
  std::expected<std::string, std::string> encoded() const;
  static std::optional<StartupReport> decoded(std::string_view bytes);
};

}  // namespace ombrelith::ui
