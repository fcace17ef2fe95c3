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

void toJSON(json::Value& out, const InstalledSoftware::Deprecation& d, json::Encoder& e) {
  json::ObjectWriter(out, e).field("disabled", d.disabled).field("reason", d.reason);
}

void fromJSON(const json::Value& in, InstalledSoftware::Deprecation& d, json::Decoder& decoder) {
  json::ObjectReader o(in, decoder);
  d.disabled = o.required<bool>("disabled");
  d.reason = o.optional<std::string>("reason");
}

void toJSON(json::Value& out, const InstalledSoftware& s, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("name", s.name)
      .field("version", s.version)
      .field("latest", s.latest)
      .field("origin", s.origin)
      .field("onRequest", s.onRequest)
      .field("deprecation", s.deprecation)
      .field("runtime", s.runtime)
      .field("vulnerabilities", s.vulnerabilities)
      .field("component", s.component)
      .field("path", s.path);
}

void fromJSON(const json::Value& in, InstalledSoftware& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  s.name = o.required<std::string>("name");
  s.version = o.required<std::string>("version");
  s.latest = o.optional<std::string>("latest");
  s.origin = o.required<InstalledSoftware::Origin>("origin");
  s.onRequest = o.required<bool>("onRequest");
  s.deprecation = o.optional<InstalledSoftware::Deprecation>("deprecation");
  s.runtime = o.optional<Runtime>("runtime");
  s.vulnerabilities = o.required<std::vector<Vulnerability>>("vulnerabilities");
  s.component = o.optional<std::string>("component");
  s.path = o.optional<std::string>("path");
}

}  // namespace ombrelith::core

namespace ombrelith::core {

void toJSON(json::Value& out, const SoftwareInventory& inventory, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("items", inventory.items)
      .field("checkedAt", inventory.checkedAt)
      .field("unchecked", inventory.unchecked);
}

void fromJSON(const json::Value& in, SoftwareInventory& inventory, json::Decoder& d) {
  json::ObjectReader o(in, d);
  inventory.items = o.required<std::vector<InstalledSoftware>>("items");
  inventory.checkedAt = o.optional<Date>("checkedAt");
  inventory.unchecked = o.required<std::vector<std::string>>("unchecked");
}

}  // namespace ombrelith::core
