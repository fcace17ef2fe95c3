/*
 * Converts a termination target between its in-memory variant and JSON, where one key names the
 * case, and puts termination errors into words. Writing picks the case from the variant's current
 * alternative; reading keeps only the known case keys, insists on exactly one and then reads the
 * fields of that case.
 */
#include "Core/Records/Termination.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

// These names have to match the ones in CaseWriter and in the branches of fromJSON. A case missing
// from this list would have its key dropped as unknown, and decoding would fail.
constexpr std::array<std::string_view, 4> caseNames{"app", "process", "processGroup", "container"};

struct CaseWriter {
  json::Value& out;
  json::Encoder& encoder;

  void operator()(const TerminationTarget::App& a) {
    auto& values = json::writeCase(out, "app");
    values["_0"] = a.id;
    json::encodeValue(values["pids"], a.pids, encoder);
  }
  void operator()(const TerminationTarget::Process& p) { json::writeCase(out, "process")["_0"] = p.pid; }
  void operator()(const TerminationTarget::ProcessGroup& g) { json::writeCase(out, "processGroup")["_0"] = g.group; }
  void operator()(const TerminationTarget::Container& c) {
    auto& values = json::writeCase(out, "container");
    values["id"] = c.id;
    values["name"] = c.name;
  }
};

}  // namespace

void toJSON(json::Value& out, const TerminationTarget& target, json::Encoder& encoder) {
  std::visit(CaseWriter{out, encoder}, target.value);
}

void fromJSON(const json::Value& in, TerminationTarget& target, json::Decoder& d) {
  if (!in.is_object()) return d.fail(std::string("expected an object, found ") + json::typeName(in));
  // Keys that name no case are ignored; of the case keys exactly one must be
  // present, or the request is ambiguous and nothing may be stopped for it.
  json::Value chosen = json::Value::object();
  // An object with both "app" and "process" keeps two keys and is refused, while "app" beside an
  // unknown key keeps one and goes on.
  for (const auto& [key, payload] : in.items())
    if (std::ranges::find(caseNames, key) != caseNames.end()) chosen[key] = payload;
  if (chosen.size() != 1) return d.fail("Invalid number of keys found, expected one.");

  auto found = json::readCase(chosen, d);
  if (!found) return;
  const auto& [name, payload] = *found;
  auto scope = d.key(name);
  json::ObjectReader o(*payload, d);
  if (name == "app") {
    auto id = o.required<std::string>("_0");
    auto pids = o.required<std::vector<std::int32_t>>("pids");
    target = TerminationTarget::app(std::move(id), std::move(pids));
  } else if (name == "process") {
    target = TerminationTarget::process(o.required<std::int32_t>("_0"));
  } else if (name == "processGroup") {
    target = TerminationTarget::processGroup(o.required<std::int32_t>("_0"));
  } else {
    // Only "container" can get this far, since the filter above let no other name through.
    auto id = o.required<std::string>("id");
    auto containerName = o.required<std::string>("name");
    target = TerminationTarget::container(std::move(id), std::move(containerName));
  }
}

OMBRELITH_JSON_FIELDS(TerminationResult);

std::string describe(TerminationError error) {
  switch (error) {
    case TerminationError::refused:
      return "refused: a system process, this app itself, or a target this terminator does not end";
  }
  return "unknown termination error";
}

}  // namespace ombrelith::core
