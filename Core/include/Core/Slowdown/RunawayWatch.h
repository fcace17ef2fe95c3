#pragma once

// Follows the processes of developer runtimes (language runtimes, bundlers,
// application servers) from snapshot to snapshot and reports the ones stuck
// on a full core or leaking memory, once each while they keep running. The
// caller owns the watch and feeds it every snapshot.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct Snapshot;

class RunawayWatch {
 public:
  static constexpr double fullCore = 0.9;                     // cores' worth that counts as busy
  static constexpr std::uint64_t leakGrowth = 1'000'000'000;  // least growth over the window
  static constexpr std::uint64_t leakFloor = 2'000'000'000;   // least footprint of a leaking process
  static constexpr double leakWindow = 1'800;                 // seconds of memory samples kept
  static constexpr double memoryEvery = 60;                   // seconds between memory samples
  static constexpr double judgedAfter = 0.95 * leakWindow;    // oldest sample age before judging a leak
  static constexpr double longestGap = 120;                   // a longer pause restarts the timers

  // The first case has no member initializers, so the variant can be
  // default-constructed inside this class (value-initialized, it is zero).
  struct Stuck {
    double seconds;  // how long it had been busy
    friend bool operator==(const Stuck&, const Stuck&) = default;
  };
  struct Leaking {
    std::uint64_t bytes = 0;   // footprint when reported
    std::uint64_t grewBy = 0;  // since the oldest kept sample
    friend bool operator==(const Leaking&, const Leaking&) = default;
  };
  using Kind = std::variant<Stuck, Leaking>;

  struct Finding {
    std::int32_t pid = 0;
    std::string name;
    std::string app;  // the id of the app the process counts under
    Kind kind;
    friend bool operator==(const Finding&, const Finding&) = default;
  };

  // The names watched: a fixed set of runtimes and servers, and every name
  // beginning "python" or "Python". Exact and case-sensitive.
  static bool watches(std::string_view name);

  // Takes one snapshot; returns the findings new with it, in the order of the
  // snapshot's processes (stuck before leaking for one process). A process
  // is stuck once it has used a full core on average for `stuckAfter`
  // seconds: its busy stretch starts at a snapshot where it uses one and
  // lasts while its average since then stays at one, short dips allowed
  // ("a full core" is `fullCore`). A snapshot more than 120 s after the last
  // one, or before it, restarts busy times and memory samples; a process
  // missing from a snapshot loses everything, reported marks too.
  std::vector<Finding> observe(const Snapshot& snapshot, double stuckAfter);

  friend bool operator==(const RunawayWatch&, const RunawayWatch&) = default;

 private:
  struct Key {
    std::int32_t pid = 0;
    std::string name;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct MemorySample {
    Date at;
    std::uint64_t bytes = 0;
    friend bool operator==(const MemorySample&, const MemorySample&) = default;
  };
  // Everything kept about one watched process.
  struct Tracked {
    std::optional<Date> hotSince;      // start of its current busy stretch
    double busyCoreSeconds = 0;        // the processor time it used since then, in core-seconds
    std::vector<MemorySample> memory;  // oldest first, at least a minute apart, within the window
    bool reportedStuck = false;
    bool reportedLeak = false;
    friend bool operator==(const Tracked&, const Tracked&) = default;
  };

  std::optional<Finding> checkLeak(Tracked& tracked, Date at, std::uint64_t current, const Finding& base);

  std::unordered_map<Key, Tracked, KeyHash> tracked_;
  std::optional<Date> lastAt_;
};
OMBRELITH_RECORD(RunawayWatch::Stuck, seconds);
OMBRELITH_RECORD(RunawayWatch::Leaking, bytes, grewBy);
OMBRELITH_RECORD(RunawayWatch::Finding, pid, name, app, kind);

// A finding with who it belongs to, as the alert rules receive it.
struct RunawayReport {
  RunawayWatch::Finding finding;
  AppIdentity app;                     // the app of the finding, or the system
  std::optional<std::string> project;  // the project folder, when a coding agent's work
  std::optional<std::string> agent;    // the coding agent that started it
  friend bool operator==(const RunawayReport&, const RunawayReport&) = default;
};
OMBRELITH_RECORD(RunawayReport, finding, app, project, agent);

}  // namespace ombrelith::core
