#pragma once

// The fifteen rules about the whole machine and its surroundings: accessory
// batteries, the startup disk, crashes, sleep, heat, the connection, hotspot
// data, runaway processes, unusual usage, coding-agent sessions, new startup
// items, the data budget and installed software that needs attention.
//
// Pure: the app gathers facts into one SystemAlertInputs per batch, the rules
// propose candidates (a rule, whom it is about, a title and a body), and the
// evaluation lets through those whose rule is on, whose identity is not muted
// and whose cooldown has run out. The alert monitor keeps the state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Alerts/AlertEngine.h"
#include "Core/Developer/AgentSession.h"
#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/SoftwareConcern.h"
#include "Core/Devices/HeatWatch.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/StartupAddition.h"
#include "Core/Records/SystemSample.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/AlertState.h"
#include "Core/Rules/Baselines.h"
#include "Core/Rules/DataBudget.h"
#include "Core/Rules/HotspotSession.h"
#include "Core/Slowdown/RunawayWatch.h"

namespace ombrelith::alerts {

// Crashes per app over the last day, in the order gathered. Two entries may
// carry identities that share an id: they then share one cooldown.
using CrashCounts = std::vector<std::pair<core::AppIdentity, std::int64_t>>;

// An installed item and why it needs attention.
struct SoftwareAttention {
  core::InstalledSoftware item;
  core::SoftwareConcern concern;

  friend bool operator==(const SoftwareAttention&, const SoftwareAttention&) = default;
};
OMBRELITH_RECORD(SoftwareAttention, item, concern);

// One batch of facts about the machine. A batch that carries one kind of
// fact leaves the others empty or absent.
struct SystemAlertInputs {
  // The startup disk's name when the caller knows none better.
  static constexpr std::string_view defaultDiskName = "Startup disk";

  std::vector<core::PeripheralBattery> devices;
  std::optional<double> diskDaysUntilFull;  // at the present rate of filling
  std::string diskName = std::string(defaultDiskName);
  CrashCounts crashes;
  std::optional<bool> awakeOvernight;  // absent when not known
  std::vector<std::string> awakeBecause;
  std::vector<core::HotspotSession::Usage> hotspotUsage;
  std::optional<std::uint64_t> diskFreeBytes;
  std::optional<double> hotMinutes;  // of the last ten, under serious or critical pressure
  std::optional<std::string> hotBusiest;
  std::optional<double> offlineFor;  // seconds without a connection
  std::vector<core::RunawayReport> runaways;
  std::vector<core::UnusualUsage> unusual;
  std::vector<core::AgentSession> agentSessions;
  std::vector<core::StartupAddition> startupAdditions;
  std::optional<core::DataBudgetStatus> dataBudget;
  std::vector<SoftwareAttention> urgentSoftware;

  friend bool operator==(const SystemAlertInputs&, const SystemAlertInputs&) = default;
};
OMBRELITH_RECORD(SystemAlertInputs, devices, diskDaysUntilFull, diskName, crashes, awakeOvernight, awakeBecause,
                 hotspotUsage, diskFreeBytes, hotMinutes, hotBusiest, offlineFor, runaways, unusual, agentSessions,
                 startupAdditions, dataBudget, urgentSoftware);

// Turns snapshots into heat facts: at most one batch a minute of snapshot
// time, and only while the last ten minutes were hot for the threshold. One
// belongs to the snapshot loop and sees every snapshot.
class HeatCheck {
 public:
  // Records the snapshot's pressure; the facts to judge, or none.
  std::optional<SystemAlertInputs> inputs(const core::Snapshot& snapshot, double thresholdMinutes);

  core::Date checkedAt() const { return checkedAt_; }

 private:
  core::HeatWatch watch_;
  // Far before any snapshot, so the first hot one is judged at once.
  core::Date checkedAt_ = core::dateFromReference(-63'114'076'800.0);
};

struct SystemAlertRules {
  SystemAlertRules() = delete;

  // An alert a rule proposes, before the enable, mute and cooldown gate.
  struct Candidate {
    core::AlertRule rule = core::AlertRule::accessoryBatteryLow;
    core::AppIdentity app;  // whom it is charged to
    std::string title;
    std::string body;

    friend bool operator==(const Candidate&, const Candidate&) = default;
  };

  // Seconds between two alerts of a rule for one identity; a day for a rule
  // without its own entry.
  static double cooldown(core::AlertRule rule);

  // Every rule in its fixed order through the gate. Quiet hours silence the
  // whole batch and remember nothing; the levels pass through unchanged.
  static AlertEvaluation evaluate(const core::AlertSettings& settings, const SystemAlertInputs& inputs,
                                  const std::map<core::AlertKey, core::Date>& lastFired,
                                  const std::map<core::AlertKey, double>& levelAtLastAlert, core::Date now,
                                  const core::LocalCalendar& calendar);

  // Accessory batteries, disk filling, crashes and sleep, in that order.
  static std::vector<Candidate> leadingCandidates(const SystemAlertInputs& inputs, const core::AlertSettings& settings);
  // Hotspot, disk low, heat, connection, runaways, data budget, startup
  // items, unusual usage and software, in that order.
  static std::vector<Candidate> candidates(const SystemAlertInputs& inputs, const core::AlertSettings& settings);
  // Long sessions and memory, session by session, the long one first.
  static std::vector<Candidate> agentCandidates(const std::vector<core::AgentSession>& sessions,
                                                const core::AlertSettings& settings, core::Date now);

  static std::vector<Candidate> hotspotAlerts(const std::vector<core::HotspotSession::Usage>& usage, double threshold);
  static Candidate runawayCandidate(const core::RunawayReport& report);
  static std::vector<Candidate> unusualCandidates(const std::vector<core::UnusualUsage>& unusual, double threshold);
  static std::vector<Candidate> dataBudgetCandidates(const std::optional<core::DataBudgetStatus>& status,
                                                     double warnPercent);
  static std::vector<Candidate> softwareCandidates(const std::vector<SoftwareAttention>& items);
  static std::optional<Candidate> softwareCandidate(const SoftwareAttention& attention, const std::string& footer);
  static Candidate startupCandidate(const core::StartupAddition& addition);
  static Candidate unusualCandidate(const core::UnusualUsage& usage);

  // The sentence that projects the period's total at the present pace.
  static std::string budgetPace(double projected, const std::string& resetsOn);
  static std::string supportEndedBody(core::Date since, const std::string& footer);
  // (app, title, body) of a hotspot alert.
  static std::tuple<core::AppIdentity, std::string, std::string> hotspotTexts(const core::HotspotSession::Usage& usage);
  static std::string heatBody(std::int64_t minutes, const std::optional<std::string>& busiest);

  // "agent:<pid>@<start, whole seconds since 1970>", named after the agent.
  static core::AppIdentity agentIdentity(const core::AgentSession& session);
  // "device:<id>", named after the accessory.
  static core::AppIdentity deviceIdentity(const core::PeripheralBattery& battery);
  // An identity for what is not an app: no bundle id, icon "other", kind other.
  static core::AppIdentity madeIdentity(std::string id, std::string name);
  // The name of the identities that stand for the machine itself.
  static std::string machineName();
};

}  // namespace ombrelith::alerts
