#pragma once

// The stretches of the last week when the whole computer was slow (processor
// near full, memory short, or throttled for heat), each with the apps that
// were busiest then, for the slowdown sheet. The loader reads the history;
// the section shows what it found.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Slowdown/SlowSpell.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct EarlierSlowdown {
  static constexpr std::int64_t limit = 4;
  static constexpr int appsPerSpell = 3;

  core::SlowSpell spell;
  std::vector<core::AppIdentity> apps;  // busiest first, at most 3

  core::Date id() const { return spell.start; }

  // The last day by the minute and the six days before it by the quarter
  // hour (when the store answers spans), newest first, at most 4, each with
  // its busiest apps; every failed read counts as empty. Blocking.
  static std::vector<EarlierSlowdown> recent(core::HistoryStore& store, core::Date now);

  friend bool operator==(const EarlierSlowdown&, const EarlierSlowdown&) = default;
};

// "Processor near full", "Memory ran short", "Slowed down to stay cool".
std::string title(core::SlowSpell::Cause cause);
// The lower-case forms listed after "Also: ".
std::string lowerTitle(core::SlowSpell::Cause cause);
std::string_view symbol(core::SlowSpell::Cause cause);

class EarlierSlowdownsSection : public QWidget {
 public:
  EarlierSlowdownsSection(std::vector<EarlierSlowdown> slowdowns,
                          std::function<void(const core::AppIdentity&)> showHistory,
                          core::LocalCalendar calendar = core::LocalCalendar::current(),
                          core::Date now = core::ReferenceClock::now(), QWidget* parent = nullptr);

  // "Today, 2:10 – 2:45 PM · 35m", "Yesterday, …", "Tuesday, …".
  static std::string whenText(const core::SlowSpell& spell, core::Date now, const core::LocalCalendar& calendar);
  // "Also: memory ran short and throttled for heat"; empty with one cause.
  static std::string alsoText(const core::SlowSpell& spell);

  const std::vector<EarlierSlowdown>& slowdowns() const { return slowdowns_; }

 private:
  std::vector<EarlierSlowdown> slowdowns_;
  std::function<void(const core::AppIdentity&)> showHistory_;
};

}  // namespace ombrelith::ui
