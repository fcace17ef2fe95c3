#pragma once

// What starts with the computer or at login: one item with its kind, where its
// file lives, when it runs, whether it is on, which app owns it and what is
// wrong with it. Plain values, compared and hashed over every field, with a
// keyed JSON form used to hand items around in memory.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::startup {

enum class StartupKind { loginItem, agent, daemon, appHelper };
enum class StartupLocation {
  userLaunchAgents,
  disabledByOmbrelith,
  launchAgents,
  launchDaemons,
  appBundle,
  serviceManagement
};
enum class StartupState { on, disabledInPlist, turnedOffInSettings, disabledByOmbrelith, notRegistered, unknown };
enum class LoginItemsStatus { enabled, requiresApproval, notRegistered, notFound };

// The localized display titles.
std::string title(StartupKind kind);
std::string title(StartupLocation location);
std::string title(StartupState state);

// One entry of a calendar schedule; an absent unit is left free.
struct CalendarInterval {
  std::optional<std::int64_t> minute;
  std::optional<std::int64_t> hour;
  std::optional<std::int64_t> day;
  std::optional<std::int64_t> weekday;
  std::optional<std::int64_t> month;
  friend bool operator==(const CalendarInterval&, const CalendarInterval&) = default;
};
OMBRELITH_RECORD(CalendarInterval, minute, hour, day, weekday, month);
OMBRELITH_JSON_CODING(CalendarInterval);

// Whether the job is kept running: not at all, always, or while the named
// conditions hold.
struct KeepAlive {
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  struct Always {
    friend bool operator==(const Always&, const Always&) = default;
  };
  struct Conditions {
    std::vector<std::string> names;
    friend bool operator==(const Conditions&, const Conditions&) = default;
  };
  std::variant<Off, Always, Conditions> value;

  static KeepAlive off() { return {Off{}}; }
  static KeepAlive always() { return {Always{}}; }
  static KeepAlive conditions(std::vector<std::string> names) { return {Conditions{std::move(names)}}; }
  friend bool operator==(const KeepAlive&, const KeepAlive&) = default;
};
OMBRELITH_RECORD(KeepAlive::Off);
OMBRELITH_RECORD(KeepAlive::Always);
OMBRELITH_RECORD(KeepAlive::Conditions, names);
OMBRELITH_RECORD(KeepAlive, value);
OMBRELITH_JSON_CODING(KeepAlive);

// When the job runs.
struct StartupSchedule {
  struct AtLoad {
    friend bool operator==(const AtLoad&, const AtLoad&) = default;
  };
  struct AlwaysRunning {
    bool conditional = false;
    friend bool operator==(const AlwaysRunning&, const AlwaysRunning&) = default;
  };
  struct Interval {
    std::int64_t seconds = 0;
    bool atLoad = false;
    friend bool operator==(const Interval&, const Interval&) = default;
  };
  struct Calendar {
    std::vector<CalendarInterval> intervals;
    bool atLoad = false;
    friend bool operator==(const Calendar&, const Calendar&) = default;
  };
  struct OnDemand {
    friend bool operator==(const OnDemand&, const OnDemand&) = default;
  };
  std::variant<AtLoad, AlwaysRunning, Interval, Calendar, OnDemand> value;

  static StartupSchedule atLoad() { return {AtLoad{}}; }
  static StartupSchedule alwaysRunning(bool conditional) { return {AlwaysRunning{conditional}}; }
  static StartupSchedule interval(std::int64_t seconds, bool atLoad) { return {Interval{seconds, atLoad}}; }
  static StartupSchedule calendar(std::vector<CalendarInterval> intervals, bool atLoad) {
    return {Calendar{std::move(intervals), atLoad}};
  }
  static StartupSchedule onDemand() { return {OnDemand{}}; }
  friend bool operator==(const StartupSchedule&, const StartupSchedule&) = default;
};
OMBRELITH_RECORD(StartupSchedule::AtLoad);
OMBRELITH_RECORD(StartupSchedule::AlwaysRunning, conditional);
OMBRELITH_RECORD(StartupSchedule::Interval, seconds, atLoad);
OMBRELITH_RECORD(StartupSchedule::Calendar, intervals, atLoad);
OMBRELITH_RECORD(StartupSchedule::OnDemand);
OMBRELITH_RECORD(StartupSchedule, value);
OMBRELITH_JSON_CODING(StartupSchedule);

struct StartupFlag {
  enum class Kind { broken, unusualLocation, empty };
  Kind kind = Kind::broken;
  std::string reason;  // already localized
  friend bool operator==(const StartupFlag&, const StartupFlag&) = default;
};
OMBRELITH_RECORD(StartupFlag, kind, reason);
OMBRELITH_JSON_CODING(StartupFlag);

std::string title(StartupFlag::Kind kind);

struct StartupOwner {
  enum class Evidence { associatedBundleIdentifier, executablePath, containingApp, labelPrefix, missingApp, unknown };
  std::string name;
  std::optional<std::string> bundleID;
  std::optional<std::string> bundlePath;
  Evidence evidence = Evidence::unknown;
  friend bool operator==(const StartupOwner&, const StartupOwner&) = default;

  // Items no app claims, named "Unknown"; built once.
  static const StartupOwner& unknown();
  // The owner's identity when items are grouped by app.
  std::string groupKey() const;
  bool hasApp() const { return bundlePath.has_value(); }
  bool isKnown() const { return evidence != Evidence::unknown; }
};
OMBRELITH_RECORD(StartupOwner, name, bundleID, bundlePath, evidence);
OMBRELITH_JSON_CODING(StartupOwner);

// One launchd job description as read from its property list: only what the
// startup list shows and judges. The reader is lenient: a key whose value has
// the wrong type counts as absent; only bytes that are no property list, or
// whose top level is no dictionary, are refused.
struct LaunchdPlist {
  std::optional<std::string> label;
  std::optional<std::string> program;
  std::vector<std::string> programArguments;
  std::optional<std::string> bundleProgram;
  bool runAtLoad = false;
  KeepAlive keepAlive;
  std::optional<std::int64_t> startInterval;
  std::vector<CalendarInterval> calendarIntervals;
  std::vector<std::string> associatedBundleIdentifiers;
  bool disabled = false;
  std::vector<std::string> onDemandTriggers;
  friend bool operator==(const LaunchdPlist&, const LaunchdPlist&) = default;

  enum class ParseError { notADictionary };
  // XML or binary property-list bytes.
  static std::expected<LaunchdPlist, ParseError> parse(std::string_view bytes);

  // `program`, else the first argument when it is not blank.
  std::optional<std::string> effectiveProgram() const;
  // The arguments after the first.
  std::vector<std::string> launchArguments() const;
  StartupSchedule startupSchedule() const;
};
OMBRELITH_RECORD(LaunchdPlist, label, program, programArguments, bundleProgram, runAtLoad, keepAlive, startInterval,
                 calendarIntervals, associatedBundleIdentifiers, disabled, onDemandTriggers);
OMBRELITH_JSON_CODING(LaunchdPlist);

// Whether a text has something besides spaces and tabs (line breaks count).
bool isNonBlank(std::string_view text);

struct StartupItem {
  std::string id;  // the plist path, or the bundle path of a login item
  std::string label;
  std::string name;
  StartupKind kind = StartupKind::agent;
  StartupLocation location = StartupLocation::userLaunchAgents;
  std::optional<std::string> plistPath;
  std::optional<std::string> executablePath;
  std::vector<std::string> arguments;
  StartupSchedule schedule;
  std::optional<LaunchdPlist> plist;
  StartupOwner owner;
  StartupState state = StartupState::on;
  std::optional<LoginItemsStatus> loginItemsStatus;
  std::optional<bool> isRunning;
  std::vector<StartupFlag> flags;
  friend bool operator==(const StartupItem&, const StartupItem&) = default;

  bool startsWithMac() const;
  bool isBroken() const;
  bool isUnusual() const;
  bool canDisable() const;
  bool canEnable() const;
  const std::string& revealPath() const { return plistPath ? *plistPath : id; }
};
OMBRELITH_RECORD(StartupItem, id, label, name, kind, location, plistPath, executablePath, arguments, schedule, plist,
                 owner, state, loginItemsStatus, isRunning, flags);
OMBRELITH_JSON_CODING(StartupItem);

// The one action taken on an item by itself: show its file in the file
// manager, or the folder that would hold it when the file is gone.
struct StartupActions {
  // By default the desktop opener shows the folder that holds the file.
  // Told the path and whether to show it selected (true) or open it as a
  // folder (false).
  using Opener = std::function<void(const std::string& path, bool select)>;
  static void showInFinder(const StartupItem& item, const Opener& open = {});
};

}  // namespace ombrelith::startup

template <>
struct ombrelith::core::EnumCases<ombrelith::startup::StartupKind> {
  using E = ombrelith::startup::StartupKind;
  static constexpr std::array<std::pair<E, std::string_view>, 4> values{
      {{E::loginItem, "loginItem"}, {E::agent, "agent"}, {E::daemon, "daemon"}, {E::appHelper, "appHelper"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::startup::StartupLocation> {
  using E = ombrelith::startup::StartupLocation;
  static constexpr std::array<std::pair<E, std::string_view>, 6> values{
      {{E::userLaunchAgents, "userLaunchAgents"},
       {E::disabledByOmbrelith, "disabledByOmbrelith"},
       {E::launchAgents, "launchAgents"},
       {E::launchDaemons, "launchDaemons"},
       {E::appBundle, "appBundle"},
       {E::serviceManagement, "serviceManagement"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::startup::StartupState> {
  using E = ombrelith::startup::StartupState;
  static constexpr std::array<std::pair<E, std::string_view>, 6> values{
      {{E::on, "on"},
       {E::disabledInPlist, "disabledInPlist"},
       {E::turnedOffInSettings, "turnedOffInSettings"},
       {E::disabledByOmbrelith, "disabledByOmbrelith"},
       {E::notRegistered, "notRegistered"},
       {E::unknown, "unknown"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::startup::LoginItemsStatus> {
  using E = ombrelith::startup::LoginItemsStatus;
  static constexpr std::array<std::pair<E, std::string_view>, 4> values{{{E::enabled, "enabled"},
                                                                         {E::requiresApproval, "requiresApproval"},
                                                                         {E::notRegistered, "notRegistered"},
                                                                         {E::notFound, "notFound"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::startup::StartupFlag::Kind> {
  using E = ombrelith::startup::StartupFlag::Kind;
  static constexpr std::array<std::pair<E, std::string_view>, 3> values{
      {{E::broken, "broken"}, {E::unusualLocation, "unusualLocation"}, {E::empty, "empty"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::startup::StartupOwner::Evidence> {
  using E = ombrelith::startup::StartupOwner::Evidence;
  static constexpr std::array<std::pair<E, std::string_view>, 6> values{
      {{E::associatedBundleIdentifier, "associatedBundleIdentifier"},
       {E::executablePath, "executablePath"},
       {E::containingApp, "containingApp"},
       {E::labelPrefix, "labelPrefix"},
       {E::missingApp, "missingApp"},
       {E::unknown, "unknown"}}};
};
