/*
 * Prepares the parts a pipeline is built from: how long history is kept, where it is stored and
 * the deliverer that can hold alerts back. The stored setting is checked before use and replaced
 * by a default if unfit. Opening history falls back from the file to memory, so a caller gets no
 * store only when the memory one fails too.
 */
#include "App/Pipeline.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::app {

namespace {

// A stored whole number, or nothing for a real with a fraction, a
// non-finite value or a value of another type.
std::optional<std::int64_t> pipelineWholeNumber(const core::Preferences& defaults, std::string_view key) {
  auto value = defaults.number(key);
  if (!value || !std::isfinite(*value) || std::trunc(*value) != *value) return std::nullopt;
  // Clamped before the cast, since converting a double outside the range of int64 is undefined
  // behaviour. 1e15 fits both types exactly.
  return static_cast<std::int64_t>(std::clamp(*value, -1e15, 1e15));
}

}  // namespace

std::int64_t PipelineParts::retentionDays(const core::Preferences& defaults) {
  auto days = pipelineWholeNumber(defaults, "historyRetentionDays");
  // A stored 7 gives 7 days, while 7.5, 0, -3 or a missing value gives the default.
  return days && *days >= 1 ? *days : defaultRetentionDays;
}

PipelineParts::FileLocation PipelineParts::defaultFile() {
  return [] { return history::SQLiteHistoryStore::defaultFileURL(); };
}

std::shared_ptr<history::SQLiteHistoryStore> PipelineParts::openHistory(bool simulated, std::int64_t retentionDays,
                                                                        history::HistoryClock timeline,
                                                                        const FileLocation& file) {
  history::HistoryClock wall = [] { return core::WallClock::system().now(); };
  if (!simulated) {
    // Asked for only in a live run, so a simulated one neither looks up nor touches the history
    // file.
    auto location = file();
    // A file that can't be opened is tried again each minute, the user told.
    auto opened = location ? history::SQLiteHistoryStore::openOrWait(*location, retentionDays, wall)
                           : history::SQLiteHistoryStore::Result(std::unexpected(location.error()));
    if (opened) return std::shared_ptr<history::SQLiteHistoryStore>(std::move(*opened));
    core::logger("app", "model")
        ->error("Couldn't open history, keeping it in memory: {}", opened.error().describe());
  }
  // Reached by simulated runs and by live ones whose file failed. Only a simulated run follows the
  // given timeline; a live fallback stays on the wall clock.
  auto memory = history::SQLiteHistoryStore::create(std::nullopt, retentionDays,
                                                    simulated && timeline ? std::move(timeline) : std::move(wall));
  if (!memory) return nullptr;
  return std::shared_ptr<history::SQLiteHistoryStore>(std::move(*memory));
}

std::shared_ptr<alerts::HoldingDeliverer> PipelineParts::holdingDeliverer(
    std::shared_ptr<core::AlertDeliverer> inner, std::shared_ptr<core::PresentingSource> presenting,
    const core::Preferences& defaults, alerts::HoldingDeliverer::Summary summary) {
  return std::make_shared<alerts::HoldingDeliverer>(
      std::move(inner), std::move(presenting), alerts::HoldingDeliverer::enabledBy(defaults),
      alerts::HoldingDeliverer::appCheckEvery, alerts::HoldingDeliverer::appLongest, std::move(summary));
}

}  // namespace ombrelith::app
