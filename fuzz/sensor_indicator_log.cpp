// The sensor-indicator logic's change lines as the log tool prints them
// (ndjson), read into sensor changes. The attribution codes name apps by
// whatever identifier they have. A change is stored in its text form, so the
// text of every change read must read back as the same change, but for the
// "," in an app name, which the text form writes as a full-width comma.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Core/Privacy/SensorChanges.h"
#include "PrivateAPIs/SensorIndicatorLog.h"

namespace {

using namespace ombrelith;

// The change as its text form keeps it.
core::SensorChange asStored(const core::SensorChange& change) {
  core::SensorChange stored{change.at, {}};
  for (auto use : change.active) {
    if (use.app) {
      std::string app;
      for (char c : *use.app) {
        if (c == ',')
          app += core::SensorUse::commaReplacement;
        else
          app += c;
      }
      use.app = std::move(app);
    }
    stored.active.insert(std::move(use));
  }
  return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using privateapis::SensorIndicatorLog;
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  const auto changes = SensorIndicatorLog::parse(output);
  if (!std::is_sorted(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.at < b.at; }))
    std::abort();
  for (const auto& change : changes) {
    for (const auto& use : change.active)
      if (!use.app || use.app->empty()) std::abort();  // uses without an app are left out
    const auto again = core::SensorChange::fromEncoded(change.at, change.encoded());
    if (again != asStored(change)) std::abort();
  }

  // A whole output is also a message the parse of one change must take.
  (void)SensorIndicatorLog::activeUses(output);
  return 0;
}
