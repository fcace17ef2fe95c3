#pragma once

// The apps the history has recorded figures for, by bundle identifier: the
// old-apps finder uses them to tell which installed apps were seen running.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

// Not stored: built from the history's app identities when asked.
struct RecordedApp {
  std::string name;      // as recorded
  std::string bundleID;  // never empty
  bool isApp = false;    // the identity is of kind app (not a terminal, the system or other)

  // The entry for a recorded identity; none when it has no bundle identifier
  // or an empty one, because such an identity cannot be matched to an
  // installed app.
  static std::optional<RecordedApp> from(const AppIdentity& identity);

  friend bool operator==(const RecordedApp&, const RecordedApp&) = default;
};
OMBRELITH_RECORD(RecordedApp, name, bundleID, isApp);

class RecordedAppsStore {
 public:
  virtual ~RecordedAppsStore() = default;

  // One entry per recorded identity that RecordedApp::from accepts, in the
  // store's order. Blocks until the store answers.
  virtual std::expected<std::vector<RecordedApp>, StoreError> recordedApps() = 0;
};

}  // namespace ombrelith::core
