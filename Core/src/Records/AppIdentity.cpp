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

void toJSON(json::Value& out, const AppIdentity& a, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("id", a.id)
      .field("name", a.name)
      .field("bundleID", a.bundleID)
      .field("iconKey", a.iconKey)
      .field("kind", a.kind);
}

void fromJSON(const json::Value& in, AppIdentity& a, json::Decoder& d) {
  json::ObjectReader o(in, d);
  a = AppIdentity{o.required<std::string>("id"), o.required<std::string>("name"),
                  o.optional<std::string>("bundleID"), o.required<std::string>("iconKey"),
                  o.required<AppIdentity::Kind>("kind")};
}

}  // namespace ombrelith::core
