#pragma once

// The live terminator of apps, processes and process groups (containers go
// elsewhere). Every signal goes through a pidfd opened on the very process
// the user confirmed: its start must match the one the list showed (or,
// without that, lie before the confirmation), so a pid that ended and was
// handed to another process in the meantime is skipped, never signalled.
//
// There is no polite "quit" message to a Linux app: a quit is SIGTERM, then
// SIGKILL for what still runs after the grace period; a force quit is
// SIGKILL.

#include <chrono>
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <vector>

#include "Core/Records/Stores.h"
#include "Core/Records/Termination.h"
#include "Platform/SystemRoots.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

using core::TerminationError;

class SignalTerminator final : public core::ProcessTerminator {
 public:
  struct Timing {
    std::chrono::milliseconds gracePeriod{5000};  // after SIGTERM
    std::chrono::milliseconds killWait{1000};     // after a first SIGKILL
    std::chrono::milliseconds checkInterval{100};
    std::chrono::milliseconds afterEscalation{300};
  };

  struct Outcome {
    core::TerminationResult result;
    // Listed pids that no longer named the listed process: never signalled,
    // and counted among the terminated (the listed process has ended).
    std::vector<std::int32_t> skipped;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // Start ticks of the listed processes, by pid, as the list showed them.
  using ListedStarts = std::unordered_map<std::int32_t, std::uint64_t>;

  SignalTerminator() : SignalTerminator(Timing{}) {}
  explicit SignalTerminator(Timing timing, ProcessInspector inspector = ProcessInspector::live());

  // Refused (nothing sent): a container; an app whose identifier begins with
  // "system" or that keeps no pid above 1 other than ours; a process of 1 or
  // below or our own; a group of 1 or below or our own.
  std::expected<Outcome, TerminationError> run(const core::ConfirmedTermination& request,
                                               const ListedStarts& listed = {});

  // run() without the listed starts, answering only the result.
  std::expected<core::TerminationResult, TerminationError> terminate(
      const core::ConfirmedTermination& request) override;
  // run() with the listed starts, answering only the result (the skipped
  // pids are among the terminated).
  std::expected<core::TerminationResult, TerminationError> terminateListed(const core::ConfirmedTermination& request,
                                                                           const core::ListedStarts& listed) override;

 private:
  Timing timing_;
  ProcessInspector inspector_;  // held by value: cheap, and never dangling
};

}  // namespace ombrelith::projects
