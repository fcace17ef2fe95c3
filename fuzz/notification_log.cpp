// The notification daemon's delivery records and outcome lines as the log
// tool prints them (ndjson), read into delivered notifications. The messages
// carry app names and record texts the daemon took from other apps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PrivateAPIs/NotificationLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::privateapis;
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  if (auto events = NotificationLog::parse(output)) {
    if (!std::is_sorted(events->begin(), events->end(), [](const auto& a, const auto& b) { return a.at < b.at; }))
      std::abort();
    for (const auto& event : *events)
      if (event.app.empty()) std::abort();
  }
  // A whole output is also a message the delivery record's parse must take.
  if (auto record = NotificationLog::delivery(output); record && (record->app.empty() || record->uuid.empty()))
    std::abort();
  return 0;
}
