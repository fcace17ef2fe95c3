#pragma once

// The security readings the security page asks for. None of the requests
// fails: what cannot be read is said inside the values (an absent flag, an
// unreadable database, a blocked browser).

#include <vector>

#include "Core/Privacy/Extensions.h"
#include "Core/Privacy/PrivacyPermissions.h"
#include "Core/Privacy/SecuritySettings.h"

namespace ombrelith::core {

class SecuritySource {
 public:
  virtual ~SecuritySource() = default;
  virtual SecuritySettings settings() = 0;
  virtual PermissionsReading permissions() = 0;
  virtual std::vector<SystemExtensionItem> systemExtensions() = 0;
  virtual BrowserExtensionsReading browserExtensions() = 0;
};

}  // namespace ombrelith::core
