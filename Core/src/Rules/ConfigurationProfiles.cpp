#include "Core/Rules/ConfigurationProfiles.h"

namespace ombrelith::core {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

ConfigurationProfile::Origin ConfigurationProfile::origin() const {
  if (installedByManagement) return Management{organization};
  if (isInternal && startsWith(identifier, "com.apple.ManagedSettings.")) return ScreenTime{};
  if (isInternal && startsWith(identifier, "com.apple.")) return MacOS{};
  if (!organization) return Unnamed{};
  return Named{*organization};
}

}  // namespace ombrelith::core
