#pragma once

// One container as the engine reported it at one poll, and the grouping of a
// container list by compose project for display. Plain values and pure
// functions, safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Termination.h"

namespace ombrelith::docker {

struct Container {
  enum class State { created, running, paused, restarting, removing, exited, dead };

  std::string id;  // the engine's full id; the record's identity
  std::string name;
  std::string image;  // empty when the engine gave none
  State state = State::exited;
  std::string status;                // "Up 3 hours (healthy)"; empty when the engine gave none
  std::vector<std::uint16_t> ports;  // published host ports, ascending, no repeats, no 0
  std::optional<double> cpuPercent;  // of one CPU; above 100 on several
  std::optional<std::uint64_t> memoryUsedBytes;
  std::optional<std::uint64_t> memoryLimitBytes;
  std::optional<std::string> composeProject;
  std::optional<std::string> composeService;
  std::optional<std::string> workingDirectory;

  // The container's working directory is the folder or lies below it.
  bool isInside(std::string_view folder) const;

  // What stopping, killing or restarting it aims at.
  core::TerminationTarget terminationTarget() const { return core::TerminationTarget::container(id, name); }

  // A copy in another state; the CPU and memory readings stay only while it
  // runs (a stopped container has none, and a restart brings none back).
  Container with(State newState, std::string newStatus) const;

  friend bool operator==(const Container&, const Container&) = default;
};
OMBRELITH_RECORD(Container, id, name, image, state, status, ports, cpuPercent, memoryUsedBytes, memoryLimitBytes,
                 composeProject, composeService, workingDirectory);

// Running, paused and restarting containers are active: the page counts them
// as running, lists them first and offers to stop them.
constexpr bool isActive(Container::State state) {
  return state == Container::State::running || state == Container::State::paused ||
         state == Container::State::restarting;
}

namespace grouping {

struct Group {
  std::optional<std::string> project;           // absent: the standalone containers
  std::optional<std::string> workingDirectory;  // the first one in the engine's order
  std::vector<Container> containers;            // active first, then by name

  // "compose:<project>", or "standalone".
  std::string id() const { return project ? "compose:" + *project : "standalone"; }
  std::size_t activeCount() const;

  friend bool operator==(const Group&, const Group&) = default;
};
OMBRELITH_RECORD(Group, project, workingDirectory, containers);

// Compose projects with something active first, then idle ones, each by
// name; the standalone containers last. Never an empty group.
std::vector<Group> groups(const std::vector<Container>& containers);

}  // namespace grouping

}  // namespace ombrelith::docker

template <>
struct ombrelith::core::EnumCases<ombrelith::docker::Container::State> {
  using S = ombrelith::docker::Container::State;
  static constexpr std::array<std::pair<S, std::string_view>, 7> values{{{S::created, "created"},
                                                                         {S::running, "running"},
                                                                         {S::paused, "paused"},
                                                                         {S::restarting, "restarting"},
                                                                         {S::removing, "removing"},
                                                                         {S::exited, "exited"},
                                                                         {S::dead, "dead"}}};
};
