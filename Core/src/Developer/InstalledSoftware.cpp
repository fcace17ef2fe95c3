#include "Core/Developer/InstalledSoftware.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string InstalledSoftware::title() const {
  if (runtime) return std::string(Runtime::name(runtime->kind)) + " " + runtime->cycle;
  return name;
}

std::string InstalledSoftware::titleWithVersion() const {
  return (runtime ? std::string(Runtime::name(runtime->kind)) : name) + " " + version;
}

std::string InstalledSoftware::id() const { return std::string(toString(origin)) + ":" + name + "@" + version; }

std::optional<std::string> InstalledSoftware::replacementFormula() const {
  if (origin != Origin::homebrew || !runtime) return std::nullopt;
  auto at = name.find('@');
  if (at == std::string::npos) return std::nullopt;
  return name.substr(0, at);
}

OMBRELITH_JSON_FIELDS(InstalledSoftware::Deprecation);
OMBRELITH_JSON_FIELDS(InstalledSoftware);

}  // namespace ombrelith::core
