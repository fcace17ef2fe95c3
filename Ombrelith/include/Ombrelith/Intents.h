#pragma once

// The eight intents, answered on the command line: `Ombrelith --intent
// <name> [arguments]` prints the intent's spoken answer. They read what an
// intent reads when the app has no live figures of its own: a one-second
// sample of this computer, a fresh project scan over it, and the history
// file through a read-only connection opened for the one run.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::history {
class SQLiteHistoryStore;
}

namespace ombrelith::shell {

enum class IntentKind { systemStats, topApps, devServers, idleDevServers, yourDay, unusual, buildTimes, agentTime };

struct IntentInfo {
  IntentKind kind;
  std::string_view name;   // on the command line
  std::string_view title;  // as the intent is titled
  std::string_view usage;  // its arguments, for the help text
};

inline constexpr std::array<IntentInfo, 8> intentInfos{{
    {IntentKind::systemStats, "system-stats", "Get System Stats", ""},
    {IntentKind::topApps, "top-apps", "Get Top Apps", "[cpu|memory|energy|disk|network] [1-20]"},
    {IntentKind::devServers, "dev-servers", "List Dev Servers", ""},
    {IntentKind::idleDevServers, "idle-dev-servers", "Show Idle Dev Servers", ""},
    {IntentKind::yourDay, "your-day", "Get Your Day", "[today|yesterday]"},
    {IntentKind::unusual, "unusual", "Get Out of the Ordinary", ""},
    {IntentKind::buildTimes, "build-times", "Get Build Times", ""},
    {IntentKind::agentTime, "agent-time", "Get Agent Time", ""},
}};

// Where the intents get their data; tests pass their own.
struct IntentSources {
  // A one-second sample of this computer.
  std::function<core::Snapshot()> snapshot;
  // The projects of a fresh scan; an error of the scan gives an empty list.
  std::function<std::vector<core::Project>()> projects;
  // The history file over a read-only connection, or nothing when there is
  // no history to open. Never creates the file.
  std::function<std::unique_ptr<history::SQLiteHistoryStore>()> history;
  // Crash and hang reports since a time.
  std::function<std::vector<core::CrashReport>(core::Date since)> crashes;
  std::function<bool()> hasBattery;
  std::function<core::Date()> now;
  core::LocalCalendar calendar;
  // Whether the last sample read other users' processes only as far as this
  // user may (the helper was on but did not answer); absent: it never does.
  std::function<bool()> othersUnread;

  // This computer's.
  static IntentSources live();
};

// The processes as an intent reads them. While the helper is on, through
// `helper` (a source that fails when the helper does not answer), tried
// again `attempts` times `wait` apart: the helper turns away a user's
// clients past its limit, as when intents run three or four at once, and
// has room again once one of them ends. Otherwise, or when it still does not
// answer, from `local`, and the passes after that too: all the passes of one
// sample from one side, so that no rate mixes the two.
class IntentProcessSource final : public core::ProcessSource {
 public:
  struct Waiting {
    int attempts = 12;
    core::Duration wait = std::chrono::milliseconds(250);
    std::function<void(core::Duration)> sleep;  // this thread's sleep when absent
  };

  IntentProcessSource(std::shared_ptr<core::ProcessSource> helper, std::function<bool()> helperIsOn,
                      std::unique_ptr<core::ProcessSource> local, Waiting waiting);

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  std::expected<void, core::SamplingError> sampleSkippingUsageInto(
      const std::set<std::int32_t>& skippingUsageFor, std::vector<core::ProcessReading>& readings) override;
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override;

  // Whether a pass was read here while the helper was on: other users'
  // processes were then read only as far as this user may.
  bool othersUnread() const { return othersUnread_; }

 private:
  std::shared_ptr<core::ProcessSource> helper_;
  std::function<bool()> helperIsOn_;
  std::unique_ptr<core::ProcessSource> local_;
  Waiting waiting_;
  bool stayLocal_ = false;  // a pass fell back: the rest stay here
  bool throughHelper_ = false;
  bool othersUnread_ = false;
};

struct IntentError {
  enum class Kind { unknownIntent, badArgument, noHistory };
  Kind kind;
  std::string message;
};

// The read-only history over a file, or nothing when the file is absent or
// cannot be opened read-only.
std::unique_ptr<history::SQLiteHistoryStore> openIntentHistory(const std::filesystem::path& file);

// The intent's spoken answer in the current locale.
std::expected<std::string, IntentError> runIntent(std::string_view name, std::span<const std::string> arguments,
                                                  IntentSources& sources);

// The list of intents with their arguments and phrases.
std::string intentsHelp();

}  // namespace ombrelith::shell
