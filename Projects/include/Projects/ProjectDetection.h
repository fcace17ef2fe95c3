#pragma once

// Rules over facts about one process: where its project folder is (found by
// marker files), whether its whole process group may be stopped, what runtime
// it runs on, how busy it has been and how its command reads; and how dev
// servers gather into ordered projects. File existence is asked through the
// caller's function, so the rules touch no system state.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Developer/DevServer.h"
#include "Core/Developer/Project.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::projects {

namespace ProjectDetection {

// A folder holding any of these is a project folder.
inline constexpr std::string_view markers[] = {"package.json", "pyproject.toml", "Cargo.toml", "go.mod",
                                               "Gemfile",      "pom.xml",        "deno.json",  ".git"};

// One process between a server and its group leader (the server first).
struct ChainMember {
  std::string name;
  std::optional<std::string> path;
  friend bool operator==(const ChainMember&, const ChainMember&) = default;
};

struct Root {
  std::string path;
  std::set<std::string> markers;
  friend bool operator==(const Root&, const Root&) = default;
};

using Exists = std::function<bool(const std::string&)>;

// The path without trailing slashes ("/" stays).
std::string normalized(std::string_view path);
// The nearest folder at or above `start` that holds a marker, never "/", the
// home folder or anything in a package manager's installation.
std::optional<Root> root(std::string_view start, std::string_view home, const Exists& exists);
// Whether stopping the whole process group is the right way to stop the
// server: the group holds only the server and the launchers that started it.
bool isDevGroup(std::int32_t group, std::int32_t ownGroup, const std::vector<ChainMember>& chain);
core::DevRuntime runtime(const std::optional<std::string>& path, std::string_view name, std::string_view root,
                         const std::set<std::string>& markers);
core::ProjectActivity activity(core::Date lastActive, core::Date startedAt, core::Duration cpuTime, core::Date now);
// The words with the program by its file name and home paths from "~".
std::string command(const std::vector<std::string>& words, std::string_view home);
// Servers grouped by folder into projects: working ones first, then by
// memory, then by name.
std::vector<core::Project> projects(const std::vector<std::pair<core::DevServer, std::string>>& servers);

}  // namespace ProjectDetection

// When each process was last seen busy, fed by snapshots.
class ActivityTracker {
 public:
  static constexpr double busyThreshold = 0.2;
  // The kernel counts a process's time in clock ticks of 10 ms (USER_HZ): a
  // server's idle timer adds up to one now and then, which reads as a busy
  // second. A sample is busy only with more than one tick's CPU in it.
  static constexpr double clockTickSeconds = 0.01;

  void observe(const core::Snapshot& snapshot);
  // A process seen for the first time counts as active.
  void observe(const std::vector<core::ProcessSample>& processes, core::Date at, std::int64_t cores);
  // The same over the processes that `counts` accepts, as if only those
  // had been given.
  void observe(const std::vector<core::ProcessSample>& processes, core::Date at, std::int64_t cores,
               const std::function<bool(const core::ProcessSample&)>& counts);
  std::optional<core::Date> latestActivity(const std::vector<std::int32_t>& pids) const;

  const std::unordered_map<std::int32_t, core::Date>& lastActive() const { return lastActive_; }
  friend bool operator==(const ActivityTracker&, const ActivityTracker&) = default;

 private:
  std::unordered_map<std::int32_t, core::Date> lastActive_;
  std::optional<core::Date> observedAt_;  // the previous observation's date
};

}  // namespace ombrelith::projects
