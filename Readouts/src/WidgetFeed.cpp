/*
 * Turns live snapshots into a small record file for a widget and asks for a reload when one is
 * due. Each snapshot feeds the CPU history, then a check on elapsed time comes before the throttle
 * compares a freshly built record with the last written one. Only a successful write is reported
 * back to the throttle. The day's figures can also reach the file by a second path, which bypasses
 * the throttle.
 */
#include "Readouts/WidgetFeed.h"

#include <utility>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::readouts {

namespace {

const std::shared_ptr<spdlog::logger>& widgetFeedLog() {
  static const auto log = core::logger("readouts", "widget-feed");
  return log;
}

}  // namespace

std::optional<std::filesystem::path> WidgetFeed::fileURL(const std::optional<std::string>& teamID,
                                                         const ContainerLookup& containerURL) {
  const auto group = WidgetSnapshot::appGroupIdentifier(teamID);
  if (!group || !containerURL) return std::nullopt;
  const auto folder = containerURL(*group);
  if (!folder) return std::nullopt;
  return *folder / std::string(WidgetSnapshot::fileName);
}

WidgetFeed::ContainerLookup WidgetFeed::groupContainerLookup(core::EnvironmentLookup env) {
  return [env = std::move(env)](const std::string&) -> std::optional<std::filesystem::path> {
    return core::groupContainer(env);
  };
}

WidgetFeed::WidgetFeed(std::filesystem::path fileURL, WidgetPublishPolicy policy, std::function<void()> reload)
    : fileURL_(std::move(fileURL)), throttle_(policy), reload_(std::move(reload)) {}

// The throttle knows only successful writes, so after a failure it still reports a write as due;
// lastAttemptAt_ is what spaces the retries by minimumWriteInterval.
bool WidgetFeed::attemptedWithin(core::Date now) const {
  if (!throttle_.isDue(now)) return true;
  return lastAttemptAt_ && core::referenceSeconds(now) - core::referenceSeconds(*lastAttemptAt_) <
                               throttle_.policy().minimumWriteInterval;
}

WidgetThrottle::Decision WidgetFeed::consider(const core::Snapshot& snapshot) {
  // Added before any early return, so the history also covers snapshots that are never written.
  history_.add(snapshot.system.cpu.totalPercent, snapshot.at);
  // Most snapshots stop here, without a record being built.
  if (attemptedWithin(snapshot.at)) return WidgetThrottle::Decision::skip;

  auto record = WidgetSnapshot::fromSnapshot(snapshot, history_.withCurrent());
  record.today = today_;
  const auto decision = throttle_.decide(record, snapshot.at);
  if (decision == WidgetThrottle::Decision::skip) return decision;

  lastAttemptAt_ = snapshot.at;
  // A failed write leaves the throttle untouched, so the same change still counts as unwritten at
  // the next attempt.
  if (!write(record)) return decision;
  const bool reload = decision == WidgetThrottle::Decision::writeAndReload;
  throttle_.recordWrite(record, snapshot.at, reload);
  if (reload && reload_) reload_();
  return decision;
}

// Rewrites the last written record with the new day figures, so its updatedAt and other figures
// stay as they were. The throttle is not told, and its intervals do not move.
void WidgetFeed::updateToday(const WidgetSnapshot::Today& today) {
  if (today_ && *today_ == today) return;
  today_ = today;
  if (!lastWritten_) return;  // the first record written will carry it
  auto record = *lastWritten_;
  record.today = today;
  if (write(record) && reload_) reload_();
}

bool WidgetFeed::write(const WidgetSnapshot& record) {
  auto fail = [&](const std::string& reason) {
    // A folder or file that cannot be written fails the same way every
    // minute: one line until a write succeeds again.
    if (!std::exchange(writeFailureLogged_, true)) widgetFeedLog()->error("Widget file write failed: {}", reason);
    return false;
  };
  if (auto ec = core::createPrivateDirectories(fileURL_.parent_path())) return fail(ec.message());
  auto bytes = record.encoded();
  if (!bytes) return fail(bytes.error().describe());
  if (auto written = core::writeFileAtomically(fileURL_, *bytes); !written) return fail(written.error().message());
  // Replaced only once the file is written, so updateToday never builds on a record that failed to
  // reach the disk.
  lastWritten_ = record;
  writeFailureLogged_ = false;
  return true;
}

}  // namespace ombrelith::readouts
