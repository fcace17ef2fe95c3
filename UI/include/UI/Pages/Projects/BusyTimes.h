#pragma once

// When the history last saw each of a list of processes busy: the latest
// hour in 60 days in which it averaged at least 1 % of one core, read under
// the history id "other:" + its executable name. Every entry is read again
// at most once an hour (or when the clock went back); an entry new to the
// list is read at the next update. "Two weeks" is claimed only once the
// history reaches back that far.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct BusyTimes {
  static constexpr double fullReadSeconds = 3'600;
  static constexpr double windowSeconds = 5'184'000;  // 60 days
  static constexpr double twoWeeksSeconds = 1'209'600;

  // One process to look up: `key` tells whether it was read already,
  // `name` files its busy time, `executableName` is what the history knows.
  struct Entry {
    std::string key;
    std::string name;
    std::string executableName;
  };

  std::optional<core::Date> readAt;  // the last full read
  std::set<std::string> read;        // keys read since
  std::map<std::string, core::Date> lastBusy;
  std::optional<core::Date> historySince;  // none until known, or when its query failed

  // Reads what is due from the store, in list order, one after another.
  // Answers how many series were asked for.
  int update(const std::vector<Entry>& entries, core::DailyHistoryStore& store, core::Date now);

  // The history reaches back two weeks, and `name` was not busy within them.
  bool quietForTwoWeeks(const std::string& name, core::Date now) const;
};

}  // namespace ombrelith::ui
