/*
 * Tells whether a crash report still concerns the installed version; an unknown version on either
 * side counts as current.
 */
#include "Core/Devices/CrashReport.h"

namespace ombrelith::core {

bool CrashReport::isCurrent(const std::optional<std::string>& installedVersion) const {
  if (!installedVersion || !appVersion || appVersion->empty()) return true;
  return *appVersion == *installedVersion;
}

}  // namespace ombrelith::core
