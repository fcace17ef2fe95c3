// The login window's messages as the log tool prints them (ndjson), tallied
// into unlocks and failed attempts. The whole input is also folded into a
// tally as one message, as each line's message is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PrivateAPIs/UnlockLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  using privateapis::UnlockLog;
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  if (auto reading = UnlockLog::parse(output)) {
    const auto newestFirst = [](const auto& a, const auto& b) { return a.at > b.at; };
    if (!std::is_sorted(reading->unlocks.begin(), reading->unlocks.end(), newestFirst) ||
        !std::is_sorted(reading->failures.begin(), reading->failures.end(), newestFirst))
      std::abort();
    // The oldest entry read is no later than any unlock or failure in it.
    if (!reading->unlocks.empty() || !reading->failures.empty()) {
      if (!reading->coveredFrom) std::abort();
      if (!reading->unlocks.empty() && reading->unlocks.back().at < *reading->coveredFrom) std::abort();
      if (!reading->failures.empty() && reading->failures.back().at < *reading->coveredFrom) std::abort();
    }
    (void)reading->byMethod();
  }

  UnlockLog::Tally tally;
  const core::Date at = core::ReferenceClock::fromUnixSeconds(1773476813.0);
  tally.record(output, at);
  tally.record(output, at + core::ReferenceClock::duration(UnlockLog::attemptWindowSeconds));
  (void)UnlockLog::failureCode(output);
  return 0;
}
