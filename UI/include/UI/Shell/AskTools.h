#pragma once

// The three history tools the on-device assistant may call while it writes:
// apps ranked by one figure over a period, what happened on one day, and
// coding-agent time per project. Each answers one plain English text; only
// its figures, dates and durations follow the user's locale. A tool keeps no
// state between calls: every call reads the stores afresh. They run off the
// interface thread, where the model calls them.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/StoreError.h"
#include "Platform/LanguageModel.h"
#include "UI/Shared/Crashes/CrashFilter.h"

namespace ombrelith::core {
class AgentHistoryStore;
class AlertStateStore;
class CrashReportSource;
class DailyHistoryStore;
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

using AskClock = std::function<core::Date()>;

// The span a period word names, start included: "last hour", "yesterday"
// (the whole previous calendar day), "last 7 days", "last 30 days", and
// "today" for that word and any other text. Compared exactly.
struct AskPeriod {
  core::Date from;
  core::Date to;
  static AskPeriod of(const std::string& period, core::Date now, const core::LocalCalendar& calendar);
};

class AppHistoryTool {
 public:
  static constexpr int appLimit = 6;
  AppHistoryTool(std::shared_ptr<core::DailyHistoryStore> store, AskClock now, core::LocalCalendar calendar);

  // "Top apps by cpu, today: Xcode 12.5% CPU on average; …." A figure
  // outside the list ranks by CPU but is named as given.
  std::expected<std::string, core::StoreError> call(const std::string& figure, const std::string& period) const;
  platform::LanguageModelTool tool() const;

 private:
  std::shared_ptr<core::DailyHistoryStore> store_;
  AskClock now_;
  core::LocalCalendar calendar_;
};

class DayTimelineTool {
 public:
  DayTimelineTool(std::shared_ptr<core::HistoryStore> history, std::shared_ptr<core::AlertStateStore> alerts,
                  std::shared_ptr<core::CrashReportSource> crashes, bool hasBattery, AskClock now,
                  core::LocalCalendar calendar, CrashFilter::VersionLookup versions);

  // How many days back a day word reads: "today" 0, "yesterday" 1, else the
  // first character as a digit ("2 days ago" 2, "10 days" 1), else 0.
  static int daysBack(const std::string& day);
  // Never fails: the day's reads count a failure as nothing.
  std::string call(const std::string& day) const;
  platform::LanguageModelTool tool() const;

 private:
  std::shared_ptr<core::HistoryStore> history_;
  std::shared_ptr<core::AlertStateStore> alerts_;
  std::shared_ptr<core::CrashReportSource> crashes_;
  bool hasBattery_;
  AskClock now_;
  core::LocalCalendar calendar_;
  CrashFilter::VersionLookup versions_;
};

class AgentHistoryTool {
 public:
  static constexpr std::size_t totalLimit = 8;
  AgentHistoryTool(std::shared_ptr<core::AgentHistoryStore> store, AskClock now, core::LocalCalendar calendar);

  std::expected<std::string, core::StoreError> call(const std::string& period) const;
  platform::LanguageModelTool tool() const;

 private:
  std::shared_ptr<core::AgentHistoryStore> store_;
  AskClock now_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::ui
