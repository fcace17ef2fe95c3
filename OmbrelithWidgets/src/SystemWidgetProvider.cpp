/*
 * Reads the snapshot file and decides what the figure widgets may show: its figures, a hint to
 * open the app, or a hint that a signed build is needed. entry() makes that decision, snapshot()
 * adds sample figures for previews, and timeline() adds the moment when the figures grow stale.
 * The setup carries what this depends on: where the files lie and a way to ask whether the app
 * runs.
 */
#include "OmbrelithWidgets/SystemWidgetProvider.h"

#include <algorithm>
#include <mutex>

#include "Core/Foundation/Files.h"
#include "Ombrelith/SingleInstance.h"
#include "Readouts/ControlLink.h"

#ifndef OMBRELITH_WIDGET_TEAM_ID
#define OMBRELITH_WIDGET_TEAM_ID ""
#endif

namespace ombrelith::widgets {

std::optional<std::string> teamIdentifier() {
  const std::string team = OMBRELITH_WIDGET_TEAM_ID;
  if (team.empty()) return std::nullopt;
  return team;
}

WidgetSetup WidgetSetup::installed(core::EnvironmentLookup env) {
  // The environment lookup is copied into the closure, which outlives this call. Without a runtime
  // folder there is no lock to ask about; the app then counts as running, and the figures are
  // judged by their age alone.
  auto running = [env] {
    const auto folder = shell::SingleInstance::runtimeFolder(env);
    return !folder || shell::SingleInstance::isHeld(*folder);
  };
  return WidgetSetup{teamIdentifier(), readouts::WidgetFeed::groupContainerLookup(env), std::move(running)};
}

std::optional<std::filesystem::path> WidgetSetup::snapshotFile() const {
  if (!containerURL) return std::nullopt;
  return readouts::WidgetFeed::fileURL(teamID, containerURL);
}

std::optional<std::filesystem::path> WidgetSetup::controlsFile() const {
  // Derived from the snapshot's path, so without a snapshot file there is no controls file either.
  const auto file = snapshotFile();
  if (!file) return std::nullopt;
  return readouts::ControlState::fileURL(*file);
}

const WidgetSnapshot* SystemEntry::figures() const {
  // The pointer leads into this entry and is good only while the entry lives and its state is
  // unchanged.
  const auto* figures = std::get_if<Figures>(&state);
  return figures ? &figures->snapshot : nullptr;
}

const WidgetSnapshot& SystemWidgetProvider::sampleSnapshot() {
  static std::once_flag once;
  static WidgetSnapshot sample;
  // Filled once, even with several threads calling. The stamp is that of the first call and does
  // not move on. With 18 of 48 GiB used the gauge stands at 0.375, and the last history value
  // equals the CPU figure.
  std::call_once(once, [] {
    sample.version = WidgetSnapshot::currentVersion;
    sample.updatedAt = core::ReferenceClock::now();
    sample.cpuPercent = 23;
    sample.cpuHistory = {18, 22, 19, 25, 31, 28, 22, 20, 24, 35, 42, 30, 26, 22, 21, 24, 27, 23};
    sample.memoryUsedBytes = 19327352832ull;   // 18 GiB
    sample.memoryTotalBytes = 51539607552ull;  // 48 GiB
    sample.memoryPressure = core::MemoryPressure::normal;
    sample.battery = WidgetSnapshot::Battery{87, true, true};
    sample.gpuPercent = std::nullopt;
    sample.topApps = {
        {"Visual Studio Code", "code", 12.6, 6657199308ull},
        {"Firefox", "org.mozilla.firefox", 3.2, 3328599654ull},
        {"Thunderbird", "org.mozilla.Thunderbird", 0.8, 412000000ull},
    };
    sample.today = std::nullopt;
  });
  return sample;
}

SystemWidgetProvider::SystemWidgetProvider(WidgetSetup setup) : setup_(std::move(setup)) {}

SystemEntry SystemWidgetProvider::placeholder(core::Date now) const {
  return {now, SystemEntry::Figures{sampleSnapshot()}};
}

SystemEntry SystemWidgetProvider::entry(core::Date now) const {
  const auto file = setup_.snapshotFile();
  if (!file) return {now, SystemEntry::NeedsSignedBuild{}};
  // Every failure to read or decode is the same hint; nothing is logged.
  const auto bytes = core::readFile(*file, 4u << 20);
  if (!bytes) return {now, SystemEntry::OpenApp{}};
  auto snapshot = WidgetSnapshot::decode(*bytes);
  if (!snapshot) return {now, SystemEntry::OpenApp{}};
  // The app writes only what changed, so its last figures stay in the file
  // after it quits: they are not shown as this computer's now.
  if (setup_.appRunning && !setup_.appRunning()) return {now, SystemEntry::OpenApp{}};
  // An age equal to the limit is already stale; a stamp ahead of now gives a negative age and
  // passes.
  const double age = core::referenceSeconds(now) - core::referenceSeconds(snapshot->updatedAt);
  // A stamp from the future is fresh (its stale moment is counted from now).
  if (age >= staleLimit) return {now, SystemEntry::OpenApp{}};
  return {now, SystemEntry::Figures{std::move(*snapshot)}};
}

SystemEntry SystemWidgetProvider::snapshot(core::Date now, bool isPreview) const {
  auto current = entry(now);
  // Only a preview swaps a hint for the sample figures; otherwise the hint stays.
  if (isPreview && !current.figures()) return placeholder(now);
  return current;
}

std::vector<SystemEntry> SystemWidgetProvider::timeline(core::Date now) const {
  std::vector<SystemEntry> entries{entry(now)};
  if (const auto* figures = entries.front().figures()) {
    // The earlier of stamp and now is used: a stamp 10 seconds ahead counts from now, which keeps
    // the stale moment at most one limit away. The date is copied out before push_back, as that
    // may move the entries and leave the figures pointer dangling.
    const core::Date stamped = std::min(figures->updatedAt, now);
    entries.push_back({stamped + core::ReferenceClock::duration(staleLimit), SystemEntry::OpenApp{}});
  }
  return entries;
}

}  // namespace ombrelith::widgets
