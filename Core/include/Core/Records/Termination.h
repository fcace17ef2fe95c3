#pragma once

// The records of every destructive stop: what to stop, how, the request as the
// user confirmed it, and what came of it. A page builds the targets, the
// confirm-then-terminate flow stamps them with the mode and the time of
// confirmation, and a terminator carries them out.
//
// The records carry any process id they are given. Refusing dangerous ids
// (1 or below, our own process) is the terminator's job, where the signal is
// sent, so that no path around a record's check can reach the kernel.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

enum class TerminationMode {
  quit,       // ask the target to quit
  forceQuit,  // end the target at once
};

// What to stop. Compared by case, then by the case's values.
struct TerminationTarget {
  // An app and the processes that belong to it.
  struct App {
    std::string id;  // the app's identity id
    std::vector<std::int32_t> pids;
    friend bool operator==(const App&, const App&) = default;
  };
  // One process.
  struct Process {
    std::int32_t pid = 0;
    friend bool operator==(const Process&, const Process&) = default;
  };
  // A whole process group.
  struct ProcessGroup {
    std::int32_t group = 0;
    friend bool operator==(const ProcessGroup&, const ProcessGroup&) = default;
  };
  // A container of the container engine.
  struct Container {
    std::string id;
    std::string name;
    friend bool operator==(const Container&, const Container&) = default;
  };

  std::variant<App, Process, ProcessGroup, Container> value;

  static TerminationTarget app(std::string id, std::vector<std::int32_t> pids) {
    return {App{std::move(id), std::move(pids)}};
  }
  static TerminationTarget process(std::int32_t pid) { return {Process{pid}}; }
  static TerminationTarget processGroup(std::int32_t group) { return {ProcessGroup{group}}; }
  static TerminationTarget container(std::string id, std::string name) {
    return {Container{std::move(id), std::move(name)}};
  }

  friend bool operator==(const TerminationTarget&, const TerminationTarget&) = default;
};
OMBRELITH_RECORD(TerminationTarget, value);
OMBRELITH_RECORD(TerminationTarget::App, id, pids);
OMBRELITH_RECORD(TerminationTarget::Process, pid);
OMBRELITH_RECORD(TerminationTarget::ProcessGroup, group);
OMBRELITH_RECORD(TerminationTarget::Container, id, name);

// A target as the user confirmed it. Not stored: it lives for one request.
struct ConfirmedTermination {
  TerminationTarget target;
  TerminationMode mode = TerminationMode::quit;
  Date confirmedAt;
  friend bool operator==(const ConfirmedTermination&, const ConfirmedTermination&) = default;
};
OMBRELITH_RECORD(ConfirmedTermination, target, mode, confirmedAt);

// The start (clock ticks after boot) of each listed process as the user saw
// it, by pid. A terminator that opens processes signals a listed pid only
// while it still names the process with that start.
using ListedStarts = std::map<std::int32_t, std::uint64_t>;

// What came of a request.
struct TerminationResult {
  std::vector<std::int32_t> terminated;  // the processes that ended
  std::vector<std::int32_t> survivors;   // the processes still running afterwards
  friend bool operator==(const TerminationResult&, const TerminationResult&) = default;
};
OMBRELITH_RECORD(TerminationResult, terminated, survivors);

// Why a terminator ended nothing.
enum class TerminationError {
  // Not this terminator's to end: process ids or groups of 1 or below, our
  // own process or group, the system's identities, or a kind of target it
  // does not handle. Nothing was signalled.
  refused,
};

// For logs; the interface chooses its own words.
std::string describe(TerminationError error);

OMBRELITH_JSON_CODING(TerminationTarget);
OMBRELITH_JSON_CODING(TerminationResult);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::TerminationMode> {
  using M = ombrelith::core::TerminationMode;
  static constexpr std::array<std::pair<M, std::string_view>, 2> values{
      {{M::quit, "quit"}, {M::forceQuit, "forceQuit"}}};
};
