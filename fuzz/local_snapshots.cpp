// The backup tool's listing of local snapshots, as the purgeable-space
// finder parses it: any text gives dates in order, never a failure.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Storage/CloudFinders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ombrelith::core::LocalCalendar calendar("Europe/Berlin");
  const auto dates =
      ombrelith::storage::LocalSnapshots::parse(std::string_view(reinterpret_cast<const char*>(data), size), calendar);
  if (!std::is_sorted(dates.begin(), dates.end())) std::abort();
  return 0;
}
