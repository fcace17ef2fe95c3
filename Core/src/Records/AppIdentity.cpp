#include "Core/Records/AppIdentity.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"

namespace ombrelith::core {

AppIdentity AppIdentity::system() { return AppIdentity{"system", systemName(), std::nullopt, "system", Kind::system}; }

AppIdentity AppIdentity::otherUsers() {
  // Translators: app list row: the processes of other people signed in to this computer.
  static const AppIdentity identity{"system:otherUsers", localized("Other users"), std::nullopt, "otherUsers",
                                    Kind::system};
  return identity;
}

AppIdentity AppIdentity::other(std::string_view executableName) {
  return AppIdentity{"other:" + std::string(executableName), std::string(executableName), std::nullopt, "other",
                     Kind::other};
}

OMBRELITH_JSON_FIELDS(AppIdentity);

}  // namespace ombrelith::core
