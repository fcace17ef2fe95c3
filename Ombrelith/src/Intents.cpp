/*
 * Answers a named question, an intent, with one piece of text or an IntentError. runIntent finds
 * the name in intentInfos, checks the arguments and picks the answer function, which draws on the
 * functions in IntentSources and leaves the wording to the readouts. live() ties these to the real
 * samplers, the read-only history and the crash reports. Processes for a snapshot come through
 * IntentProcessSource, which tries the helper first and stays with local reading once it had to
 * fall back.
 */
#include "Ombrelith/Intents.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <thread>

#include "Core/Analyses/DayStoryReader.h"
#include "Core/Developer/BuildStats.h"
#include "Core/Foundation/Log.h"
#include "Core/Reports/UnusualText.h"
#include "Core/Rules/Baselines.h"
#include "Grouping/SnapshotSampler.h"
#include "History/SQLiteHistoryStore.h"
#include "Ombrelith/ShortcutPhrases.h"
#include "Projects/ProjectMonitor.h"
#include "Readouts/AppRanking.h"
#include "Readouts/HistorySummaries.h"
#include "Readouts/Summaries.h"
#include "Recorders/Registration.h"
#include "Sampling/BatterySampler.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/LiveCrashReports.h"
#include "Sampling/ProcessSampler.h"
#include "ShellTexts.h"

namespace ombrelith::shell {

namespace {

const core::Duration intentSampleSpan = std::chrono::seconds(1);
// Meant for windows that roll back from now, such as the last 7 or 28 days. Calendar days go
// through the calendar instead, because a day with a clock change is not this long.
constexpr double intentDaySeconds = 86'400;
constexpr std::int64_t intentTopAppsDefault = 5;
constexpr std::int64_t intentTopAppsMost = 20;
constexpr int intentUnusualLimit = 4;
constexpr int intentDaysToLearn = 5;

core::Date secondsBefore(core::Date now, double seconds) { return now - core::ReferenceClock::duration(seconds); }

IntentError intentBadArgument(std::string message) {
  return IntentError{IntentError::Kind::badArgument, std::move(message)};
}

IntentError intentNoHistory() {
  return IntentError{IntentError::Kind::noHistory, shellText("Ombrelith hasn't recorded any history yet.")};
}

// Arguments may come in either order, and a later one overrides an earlier one of its sort:
// "memory 10" and "10 memory" ask the same, while "10 5" gives five apps. No arguments means cpu
// and five apps.
std::expected<std::string, IntentError> topAppsAnswer(std::span<const std::string> arguments, IntentSources& sources) {
  auto ranking = readouts::AppRanking::cpu;
  std::int64_t limit = intentTopAppsDefault;
  for (const auto& argument : arguments) {
    if (auto named = core::fromString<readouts::AppRanking>(argument)) {
      ranking = *named;
      continue;
    }
    std::int64_t number = 0;
    // from_chars stops at the first character that does not fit, so "10x" reads as 10 with the end
    // short of the x. Comparing the end refuses it; "0" and "21" parse but fall outside the range.
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), number);
    if (error != std::errc() || end != argument.data() + argument.size() || number < 1 || number > intentTopAppsMost)
      return std::unexpected(intentBadArgument(shellText(
          "Give a metric (cpu, memory, energy, disk or network) and a number of apps from 1 to 20, not \"%@\".",
          {core::textArg(argument)})));
    limit = number;
  }
  const auto snapshot = sources.snapshot();
  const auto ranked = readouts::rank(ranking, snapshot.apps, limit, false);
  auto answer = readouts::Summaries::topApps(ranked, ranking);
  // Asked after the snapshot, because the answer describes the pass that the snapshot has just
  // made. The function may be unset.
  if (sources.othersUnread && sources.othersUnread())
    answer += " " + shellText("Ombrelith's helper didn't answer, so other users' apps were read only in part.");
  return answer;
}

// Whether the store recorded anything of the day up to `upper`: points of
// the whole machine, or time in front. The day's own read gives its closed
// quarters; its last three hours are read again, minute by minute, so the
// minutes of a quarter still open count too.
bool intentDayRecorded(history::SQLiteHistoryStore& store, core::Date start, core::Date upper) {
  if (!(upper > start)) return false;
  auto has = [&store](core::Date from, core::Date to) {
    const auto points = store.series(core::Metric::cpu, std::nullopt, from, to);
    return points && !points->empty();
  };
  // At 14:05 this is 11:05; at 01:30 it is held at the start of the day, so nothing from the day
  // before counts.
  const core::Date recent = std::max(start, secondsBefore(upper, 3 * 3'600));
  if (has(start, upper) || has(recent, upper)) return true;
  const auto front = store.totalTime(start, upper);
  return front && *front > 0;
}

std::expected<std::string, IntentError> yourDayAnswer(std::span<const std::string> arguments, IntentSources& sources) {
  bool today = true;
  if (arguments.size() > 1) return std::unexpected(intentBadArgument(shellText("Give one day: today or yesterday.")));
  if (!arguments.empty()) {
    if (arguments[0] == "yesterday")
      today = false;
    else if (arguments[0] != "today")
      return std::unexpected(intentBadArgument(shellText("Give one day: today or yesterday.")));
  }
  auto store = sources.history();
  if (!store) return std::unexpected(intentNoHistory());
  const core::Date now = sources.now();
  // The calendar's day before, not 86,400 s before: across a clock change
  // they differ.
  const core::Date moment = today ? now : sources.calendar.addingDays(now, -1);
  const core::Date start = sources.calendar.startOfDay(moment);
  const core::Date end = sources.calendar.addingDays(start, 1);
  // Today is checked up to now and yesterday up to its end, whichever of the two comes first.
  if (!intentDayRecorded(*store, start, now < end ? now : end))
    return std::unexpected(
        IntentError{IntentError::Kind::noHistory, today ? shellText("Ombrelith has no history for today yet.")
                                                        : shellText("Ombrelith has no history for yesterday yet.")});
  auto crashes = sources.crashes(sources.calendar.startOfDay(moment));
  std::erase_if(crashes, [](const core::CrashReport& report) { return !report.isAppCrash(); });
  const auto story =
      core::DayStoryReader::read(moment, now, *store, sources.hasBattery(), store.get(), crashes, sources.calendar);
  return readouts::HistorySummaries::day(story, today);
}

std::expected<std::string, IntentError> unusualAnswer(IntentSources& sources) {
  auto store = sources.history();
  if (!store) return std::unexpected(intentNoHistory());
  const core::Date now = sources.now();
  const core::Date today = sources.calendar.startOfDay(now);
  const auto past = core::Baselines::readPast(*store, today, sources.calendar);
  const auto findings = core::Baselines::readToday(*store, past, today, now, intentUnusualLimit);
  // With two days learned this gives 3 still to go; from five days on it is zero or less.
  const std::int64_t daysLeft = intentDaysToLearn - core::Baselines::daysLearned(past);
  return readouts::HistorySummaries::unusual(findings, daysLeft, &core::UnusualText::detail);
}

std::expected<std::string, IntentError> buildTimesAnswer(IntentSources& sources) {
  auto store = sources.history();
  if (!store) return std::unexpected(intentNoHistory());
  const core::Date now = sources.now();
  // A failed read counts as a week without builds.
  auto runs = store->builds(secondsBefore(now, 28 * intentDaySeconds), now).value_or(std::vector<core::BuildRun>{});
  // The runs read reach back 28 days, but only projects built in the last 7 appear. A project last
  // built ten days ago is read and then dropped below, while a listed project is summarised from
  // all of its runs in the longer window.
  const core::Date weekStart = secondsBefore(now, 7 * intentDaySeconds);
  std::set<std::string> builtThisWeek;
  std::int64_t weekRuns = 0;
  for (const auto& run : runs) {
    if (run.start < weekStart) continue;
    ++weekRuns;
    builtThisWeek.insert(run.project);
  }
  auto summaries = core::BuildStats::byProject(runs, now);
  std::erase_if(summaries, [&](const core::ProjectBuilds& p) { return !builtThisWeek.contains(p.project); });
  return readouts::HistorySummaries::builds(summaries, weekRuns);
}

std::expected<std::string, IntentError> agentTimeAnswer(IntentSources& sources) {
  auto store = sources.history();
  if (!store) return std::unexpected(intentNoHistory());
  const core::Date now = sources.now();
  // A failed read is treated like a week without any agent use.
  auto usage =
      store->agentUsage(secondsBefore(now, 7 * intentDaySeconds), now).value_or(std::vector<core::AgentUsage>{});
  return readouts::HistorySummaries::agents(usage);
}

}  // namespace

namespace {

// Stands in for the helper source's own fallback, so that a pass the helper
// does not answer fails and the intent decides what comes next.
class IntentNoFallback final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    return std::unexpected(core::SamplingError::kernel(0));
  }
};

}  // namespace

IntentProcessSource::IntentProcessSource(std::shared_ptr<core::ProcessSource> helper, std::function<bool()> helperIsOn,
                                         std::unique_ptr<core::ProcessSource> local, Waiting waiting)
    : helper_(std::move(helper)),
      helperIsOn_(std::move(helperIsOn)),
      local_(std::move(local)),
      waiting_(std::move(waiting)) {}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> IntentProcessSource::sample() {
  std::vector<core::ProcessReading> readings;
  if (auto read = sampleSkippingUsageInto({}, readings); !read) return std::unexpected(read.error());
  return readings;
}

// Tries the helper up to the set number of attempts, at least one, and sleeps only between them:
// three attempts mean two waits. If none succeeds, or the helper is off, this pass and later ones
// are read locally.
std::expected<void, core::SamplingError> IntentProcessSource::sampleSkippingUsageInto(
    const std::set<std::int32_t>& skippingUsageFor, std::vector<core::ProcessReading>& readings) {
  // Records the route of this pass, which proportionalFootprints follows afterwards; it is reset
  // first so that an earlier success does not carry over.
  throughHelper_ = false;
  if (!stayLocal_ && helperIsOn_()) {
    for (int attempt = 0; attempt < std::max(waiting_.attempts, 1); ++attempt) {
      if (attempt > 0) {
        if (waiting_.sleep)
          waiting_.sleep(waiting_.wait);
        else
          std::this_thread::sleep_for(waiting_.wait);
      }
      if (helper_->sampleSkippingUsageInto(skippingUsageFor, readings)) {
        throughHelper_ = true;
        return {};
      }
    }
    // Set only when the helper was on and still gave no answer. A helper that is off leads to the
    // same local reading without this mark, so the answer carries no remark about it.
    othersUnread_ = true;
    core::logger("app", "intents")->info("The helper did not answer; reading the processes here");
  }
  // Once a pass was read here, so are the rest.
  stayLocal_ = true;
  return local_->sampleSkippingUsageInto(skippingUsageFor, readings);
}

void IntentProcessSource::proportionalFootprints(std::span<const std::int32_t> pids,
                                                 std::vector<std::optional<std::uint64_t>>& bytes) {
  if (throughHelper_)
    helper_->proportionalFootprints(pids, bytes);
  else
    local_->proportionalFootprints(pids, bytes);
}

namespace {

// The processes as the app reads them: through the helper while its socket
// is enabled, waiting for it a little when it turns this user away, and
// reading them here when it still does not answer (the answer says so).
std::shared_ptr<IntentProcessSource> intentProcesses() {
  auto helper = std::make_shared<sampling::HelperProcessSource>(std::make_unique<IntentNoFallback>());
  // The status is read once, so the helper source and the callback below agree for the whole life
  // of this object.
  const bool on = recorders::HelperRegistration().status().status == ui::HelperStatus::on;
  helper->setEnabled(on);
  return std::make_shared<IntentProcessSource>(
      helper, [on] { return on; }, std::make_unique<sampling::ProcessSampler>(), IntentProcessSource::Waiting{});
}

}  // namespace

IntentSources IntentSources::live() {
  // The processes of the sample last taken, for its answer.
  auto last = std::make_shared<std::shared_ptr<IntentProcessSource>>();
  IntentSources sources{
      .snapshot =
          [last] {
            *last = intentProcesses();
            return grouping::SnapshotSampler::oneShot(intentSampleSpan, {}, *last);
          },
      .projects =
          [] {
            const core::Snapshot sample = grouping::SnapshotSampler::oneShot(intentSampleSpan);
            projects::ProjectMonitor monitor([] { return core::ReferenceClock::now(); });
            monitor.update(sample);
            return monitor.projects().value_or(std::vector<core::Project>{});
          },
      .history = []() -> std::unique_ptr<history::SQLiteHistoryStore> {
        const auto file = history::SQLiteHistoryStore::defaultFileURL();
        if (!file) return nullptr;
        return openIntentHistory(*file);
      },
      .crashes = [](core::Date since) { return sampling::LiveCrashReports().reports(since); },
      .hasBattery =
          [] {
            auto reading = sampling::BatterySampler().read();
            // Two levels are tested: whether the read succeeded, and whether it found a battery. A
            // failed read counts as no battery.
            return reading && reading->has_value();
          },
      .now = [] { return core::ReferenceClock::now(); },
      .calendar = core::LocalCalendar::current(),
      .othersUnread = [last] { return *last && (*last)->othersUnread(); },
  };
  return sources;
}

// Returns null when the file is missing, cannot be checked or does not open; callers turn that
// into the no-history error. The error_code form of exists keeps a failed check from throwing.
std::unique_ptr<history::SQLiteHistoryStore> openIntentHistory(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return nullptr;
  auto store = history::SQLiteHistoryStore::readOnly(file);
  if (!store) return nullptr;
  return *std::move(store);
}

std::expected<std::string, IntentError> runIntent(std::string_view name, std::span<const std::string> arguments,
                                                  IntentSources& sources) {
  const auto info = std::find_if(intentInfos.begin(), intentInfos.end(),
                                 [&](const IntentInfo& candidate) { return candidate.name == name; });
  if (info == intentInfos.end())
    return std::unexpected(IntentError{IntentError::Kind::unknownIntent,
                                       shellText("There is no intent \"%@\".", {core::textArg(std::string(name))})});
  // An intent that is to accept arguments must be listed here, or they are refused before its
  // answer function runs. The check comes ahead of any sampling, so a wrong call returns without
  // the wait.
  const bool takesArguments = info->kind == IntentKind::topApps || info->kind == IntentKind::yourDay;
  if (!takesArguments && !arguments.empty())
    return std::unexpected(
        intentBadArgument(shellText("The intent \"%@\" takes no arguments.", {core::textArg(std::string(name))})));

  switch (info->kind) {
    case IntentKind::systemStats:
      return readouts::Summaries::system(sources.snapshot().system);
    case IntentKind::topApps:
      return topAppsAnswer(arguments, sources);
    case IntentKind::devServers:
      return readouts::Summaries::devServers(sources.projects());
    case IntentKind::idleDevServers:
      return readouts::Summaries::idleServers(sources.projects());
    case IntentKind::yourDay:
      return yourDayAnswer(arguments, sources);
    case IntentKind::unusual:
      return unusualAnswer(sources);
    case IntentKind::buildTimes:
      return buildTimesAnswer(sources);
    case IntentKind::agentTime:
      return agentTimeAnswer(sources);
  }
  // Reached only if the kind matches none of the cases above.
  return std::unexpected(IntentError{IntentError::Kind::unknownIntent, std::string(name)});
}

std::string intentsHelp() {
  std::string out = shellText("Usage: Ombrelith --intent <name> [arguments]") + "\n";
  // The order and the phrases come from the shortcuts, the name, usage and title from intentInfos.
  // The two are joined by kind, so each shortcut's intent needs an entry there.
  for (const auto& shortcut : appShortcuts()) {
    const auto info = std::find_if(intentInfos.begin(), intentInfos.end(),
                                   [&](const IntentInfo& candidate) { return candidate.kind == shortcut.intent; });
    out += "\n  " + std::string(info->name);
    if (!info->usage.empty()) out += " " + std::string(info->usage);
    out += "\n      " + shellText(info->title) + " (" + shellText(shortcut.shortTitle) + ")\n";
    for (const auto& phrase : shortcut.phrases) out += "      \"" + phrase.spelled() + "\"\n";
  }
  return out;
}

}  // namespace ombrelith::shell
