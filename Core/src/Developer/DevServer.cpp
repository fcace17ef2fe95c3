#include "Core/Developer/DevServer.h"

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::string title(DevRuntime runtime) {
  switch (runtime) {
    case DevRuntime::node:
      return "Node";
    case DevRuntime::python:
      return "Python";
    case DevRuntime::go:
      return "Go";
    case DevRuntime::ruby:
      return "Ruby";
    case DevRuntime::java:
      return "Java";
    case DevRuntime::bun:
      return "Bun";
    case DevRuntime::deno:
      return "Deno";
    case DevRuntime::rust:
      return "Rust";
    case DevRuntime::other:
      break;
  }
  // A dev server's runtime that isn't one Ombrelith knows.
  return localized("Other");
}

std::string ProjectActivity::title() const {
  if (std::holds_alternative<Working>(value))
    // A dev server that used CPU in the last 15 minutes.
    return localized("Working");
  if (const auto* idle = std::get_if<Idle>(&value))
    // A dev server with no CPU use for a while. The argument is a short duration, e.g. 2h 5m.
    return localized("Idle %@", Formatters::duration(std::chrono::minutes(idle->minutes)));
  // A dev server up for a day or more with almost no CPU time.
  return localized("Barely used");
}

std::string ProjectActivity::shortTitle() const {
  const auto* idle = std::get_if<Idle>(&value);
  if (!idle) return title();
  std::int64_t minutes = idle->minutes;
  if (minutes >= 1440)
    minutes = minutes / 1440 * 1440;
  else if (minutes >= 60)
    minutes -= minutes % 60;
  return ProjectActivity::idle(minutes).title();
}

void toJSON(json::Value& out, const ProjectActivity& a, json::Encoder&) {
  if (const auto* idle = std::get_if<ProjectActivity::Idle>(&a.value))
    json::writeCase(out, "idle")["minutes"] = idle->minutes;
  else
    json::writeCase(out, std::holds_alternative<ProjectActivity::Working>(a.value) ? "working" : "barelyUsed");
}

void fromJSON(const json::Value& in, ProjectActivity& a, json::Decoder& d) {
  if (in.is_object() && in.size() != 1) return d.fail("Invalid number of keys found, expected one.");
  auto found = json::readCase(in, d);
  if (!found) return;
  const auto& [name, payload] = *found;
  auto scope = d.key(name);
  if (name == "working") {
    a = ProjectActivity::working();
  } else if (name == "barelyUsed") {
    a = ProjectActivity::barelyUsed();
  } else if (name == "idle") {
    json::ObjectReader o(*payload, d);
    a = ProjectActivity::idle(o.required<std::int64_t>("minutes"));
  } else {
    d.fail("unknown case " + name);
  }
}

OMBRELITH_JSON_FIELDS(DevServer);

}  // namespace ombrelith::core
