/*
 * Derives the display titles, identifier and replacement formula of an installed software record,
 * and codes the record and its inventory as JSON. A record with a runtime is titled by that
 * runtime's name; otherwise its own name is used.
 */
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

// The version is part of the identifier, so two versions installed under one name stay distinct.
std::string InstalledSoftware::id() const { return std::string(toString(origin)) + ":" + name + "@" + version; }

// Drops the version suffix from a Homebrew runtime: "node@20" gives "node", while plain "node"
// gives nothing.
std::optional<std::string> InstalledSoftware::replacementFormula() const {
  if (origin != Origin::homebrew || !runtime) return std::nullopt;
  auto at = name.find('@');
  if (at == std::string::npos) return std::nullopt;
  return name.substr(0, at);
}

OMBRELITH_JSON_FIELDS(InstalledSoftware::Deprecation);
OMBRELITH_JSON_FIELDS(InstalledSoftware);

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
  // The only field that may be absent; the other two are required.
  inventory.checkedAt = o.optional<Date>("checkedAt");
  inventory.unchecked = o.required<std::vector<std::string>>("unchecked");
}

}  // namespace ombrelith::core
