/*
 * Turns an app identity into a recorded app, or into nothing when its bundle ID is missing or
 * empty.
 */
#include "Core/Records/RecordedApps.h"

namespace ombrelith::core {

std::optional<RecordedApp> RecordedApp::from(const AppIdentity& identity) {
  if (!identity.bundleID || identity.bundleID->empty()) return std::nullopt;
  return RecordedApp{identity.name, *identity.bundleID, identity.kind == AppIdentity::Kind::app};
}

}  // namespace ombrelith::core
