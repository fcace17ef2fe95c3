#include "Core/Rules/AlertState.h"

#include <limits>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(AlertKey);

// Both maps are keyed by records, so each is a flat array alternating key
// object and value.
OMBRELITH_JSON_FIELDS(AlertState);

std::expected<std::vector<Alert>, StoreError> AlertStateStore::alerts(Date from, Date to) {
  // Doubling the count reads each alert at most about twice over, and stops
  // once the oldest answered alert lies before the range or the log ends.
  std::int64_t limit = 2000;
  while (true) {
    auto recent = recentAlerts(limit);
    if (!recent) return recent;
    const bool wholeLog = static_cast<std::int64_t>(recent->size()) < limit;
    const bool reachedStart = !recent->empty() && recent->back().firedAt < from;
    if (wholeLog || reachedStart || limit > std::numeric_limits<std::int64_t>::max() / 2) {
      std::erase_if(*recent, [&](const Alert& a) { return !(a.firedAt >= from && a.firedAt < to); });
      return recent;
    }
    limit *= 2;
  }
}

}  // namespace ombrelith::core
