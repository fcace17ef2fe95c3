#pragma once

// The developer tools that run in the background for the user: language
// servers started by editors, file watchers and test runners in watch mode,
// each with its project, folder, start, memory, CPU time and the process that
// started it. A tool whose starter is gone is left behind and listed first.
// Only reads: quitting a tool is the terminator's business.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Projects/ProcessLookup.h"
#include "Projects/ProjectDetection.h"

namespace ombrelith::projects {

struct DevTool {
  enum class Kind { languageServer, watcher, testRunner };

  std::int32_t pid = 0;
  std::string name;
  Kind kind = Kind::languageServer;
  std::optional<std::string> project;
  std::optional<std::string> directory;
  std::optional<core::Date> startedAt;
  std::uint64_t memoryBytes = 0;
  double cpuSeconds = 0;
  std::optional<std::string> parent;

  std::int32_t id() const { return pid; }
  // Tools that run on their own by design are never left behind.
  static constexpr std::string_view standaloneNames[] = {"watchman", "eslint_d", "prettierd"};
  bool isLeftBehind() const;

  friend bool operator==(const DevTool&, const DevTool&) = default;
};
OMBRELITH_RECORD(DevTool, pid, name, kind, project, directory, startedAt, memoryBytes, cpuSeconds, parent);

class DevToolSource {
 public:
  virtual ~DevToolSource() = default;
  virtual std::vector<DevTool> tools() = 0;
};

namespace DevToolRules {

struct Recognised {
  std::string_view name;
  DevTool::Kind kind = DevTool::Kind::languageServer;
  friend bool operator==(const Recognised&, const Recognised&) = default;
};

// Build tools whose processes are hosts, and watchers in watch mode.
inline constexpr std::string_view buildTools[] = {"tsc",         "webpack", "esbuild", "rollup",
                                                  "tailwindcss", "sass",    "babel"};

// Whether a process name runs code for others (a runtime or an editor's
// extension host), so that its arguments tell which tool it is.
bool isHost(std::string_view name);
bool isBuildTool(std::string_view name);
// Whether an argument names the needle as a path piece (see the source).
bool mentions(std::string_view needle, const std::vector<std::string>& arguments);
// Whether the arguments after the program run vitest or jest.
bool isTestRun(const std::vector<std::string>& arguments);
// The tool a process is, from its name and arguments (the program first).
std::optional<Recognised> tool(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace DevToolRules

class LiveDevTools final : public DevToolSource {
 public:
  struct Environment {
    uid_t user = 0;
    std::string home;
    ProjectDetection::Exists exists;
    static Environment live();
  };
  // One recognised process.
  struct Found {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    DevToolRules::Recognised tool;
    core::Date startedAt;
  };

  LiveDevTools();
  LiveDevTools(ProcessInspector inspector, Environment environment)
      : inspector_(std::move(inspector)), environment_(std::move(environment)) {}

  std::vector<DevTool> tools() override { return scan(); }
  std::vector<DevTool> scan() const;
  DevTool tool(const Found& found, const std::unordered_map<std::int32_t, std::string>& names) const;

 private:
  ProcessInspector inspector_;
  Environment environment_;
};

class SimulatedDevTools final : public DevToolSource {
 public:
  explicit SimulatedDevTools(core::Date now) : now_(now) {}
  std::vector<DevTool> tools() override;

 private:
  core::Date now_;
};

}  // namespace ombrelith::projects

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::DevTool::Kind> {
  using K = ombrelith::projects::DevTool::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 3> values{
      {{K::languageServer, "languageServer"}, {K::watcher, "watcher"}, {K::testRunner, "testRunner"}}};
};
