/*
 * Decides where a profile comes from; the first matching test wins.
 */
#include "Core/Rules/ConfigurationProfiles.h"

namespace ombrelith::core {

ConfigurationProfile::Origin ConfigurationProfile::origin() const {
  if (installedByManagement) return Management{organization};
  // Must precede the wider com.apple. test, which matches these identifiers too.
  if (isInternal && identifier.starts_with("com.apple.ManagedSettings.")) return ScreenTime{};
  if (isInternal && identifier.starts_with("com.apple.")) return MacOS{};
  if (!organization) return Unnamed{};
  return Named{*organization};
}

}  // namespace ombrelith::core
