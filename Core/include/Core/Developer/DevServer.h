#pragma once

// A running local development server (a web framework's dev mode, an API
// server, a documentation site): what it runs on, the ports it listens on,
// how busy it is and how to stop it. The project monitor builds these from
// snapshots; the Projects page, quick search and the intents read them.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Termination.h"

namespace ombrelith::core {

// The runtime a dev server runs on.
enum class DevRuntime { node, python, go, ruby, java, bun, deno, rust, other };

// The product name ("Node", "Python"...); only `other` is translated.
std::string title(DevRuntime runtime);

// How busy a dev server, or a project, is.
struct ProjectActivity {
  // Used CPU in the last 15 minutes.
  struct Working {
    friend bool operator==(const Working&, const Working&) = default;
  };
  // No CPU use for `minutes` whole minutes (15 or more as the monitor assigns it).
  struct Idle {
    std::int64_t minutes = 0;
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  // Up for a day or more with almost no CPU time.
  struct BarelyUsed {
    friend bool operator==(const BarelyUsed&, const BarelyUsed&) = default;
  };

  std::variant<Working, Idle, BarelyUsed> value;

  static ProjectActivity working() { return {Working{}}; }
  static ProjectActivity idle(std::int64_t minutes) { return {Idle{minutes}}; }
  static ProjectActivity barelyUsed() { return {BarelyUsed{}}; }

  // The case the project monitor gives a server: barely used when it has run
  // for a day or more on under a minute of CPU time; else idle for the whole
  // minutes since it last used CPU once that is 15 minutes or more; else
  // working. Figures that are not finite or negative count as 0.
  static ProjectActivity assess(double runningSeconds, double cpuSeconds, double secondsSinceCPU);

  // True for idle and barely used.
  bool isIdle() const { return !std::holds_alternative<Working>(value); }

  // "Working", "Idle 2h 5m", "Barely used".
  std::string title() const;
  // The same with an idle time coarsened: whole hours from an hour, whole
  // days from a day ("Idle 45m", "Idle 2h", "Idle 3d").
  std::string shortTitle() const;

  friend bool operator==(const ProjectActivity&, const ProjectActivity&) = default;
};
OMBRELITH_RECORD(ProjectActivity, value);
OMBRELITH_RECORD(ProjectActivity::Working);
OMBRELITH_RECORD(ProjectActivity::Idle, minutes);
OMBRELITH_RECORD(ProjectActivity::BarelyUsed);

// One running dev server; identified by its pid.
struct DevServer {
  std::int32_t pid = 0;
  std::string name;     // the process name ("python3.13", "node")
  std::string command;  // the full command line
  DevRuntime runtime = DevRuntime::other;
  std::vector<std::uint16_t> ports;  // each once, ascending, as the monitor lists them
  std::uint64_t memoryBytes = 0;     // summed over what stopTarget covers
  Date startedAt;
  Duration cpuTime{};  // summed over what stopTarget covers
  ProjectActivity activity;
  TerminationTarget stopTarget;  // the server's process group, or the process alone

  std::int32_t id() const { return pid; }

  friend bool operator==(const DevServer&, const DevServer&) = default;
};
OMBRELITH_RECORD(DevServer, pid, name, command, runtime, ports, memoryBytes, startedAt, cpuTime, activity, stopTarget);

OMBRELITH_JSON_CODING(ProjectActivity);
OMBRELITH_JSON_CODING(DevServer);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::DevRuntime> {
  using R = ombrelith::core::DevRuntime;
  static constexpr std::array<std::pair<R, std::string_view>, 9> values{{{R::node, "node"},
                                                                         {R::python, "python"},
                                                                         {R::go, "go"},
                                                                         {R::ruby, "ruby"},
                                                                         {R::java, "java"},
                                                                         {R::bun, "bun"},
                                                                         {R::deno, "deno"},
                                                                         {R::rust, "rust"},
                                                                         {R::other, "other"}}};
};
