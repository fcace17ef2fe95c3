#pragma once

// One software update that was installed: an app's, or the system's.

#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct InstalledUpdate {
  std::optional<AppIdentity> app;  // absent for a system update
  std::string name;
  std::string version;
  Date installedAt;

  // The app's id (or "macOS"), "@", the version.
  std::string id() const { return (app ? app->id : std::string("macOS")) + "@" + version; }

  friend bool operator==(const InstalledUpdate&, const InstalledUpdate&) = default;
};
OMBRELITH_RECORD(InstalledUpdate, app, name, version, installedAt);

}  // namespace ombrelith::core
