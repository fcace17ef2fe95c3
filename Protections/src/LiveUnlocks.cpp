/*
 * Reads the recent unlock history from the system journal, turning a moment in time into a window
 * of whole seconds, running the journal command for it and passing the text through the parser.
 * Permission is checked first, so a refusal is told apart from a journal that could not be read.
 */
#include "Protections/LiveUnlocks.h"

#include <cmath>
#include <cstdint>


namespace ombrelith::protections {

LiveUnlocks::LiveUnlocks()
    : LiveUnlocks(&platform::mayReadSystemJournal,
                  [](const platform::JournalCommand& command) { return platform::runJournalCommand(command); }) {}

LiveUnlocks::LiveUnlocks(Permitted permitted, platform::JournalRun run, UnlockJournal::Reader reader)
    : permitted_(std::move(permitted)), run_(std::move(run)), reader_(std::move(reader)) {}

core::UnlockReading LiveUnlocks::unlocks(core::Date now) {
  using Why = core::UnlockReading::Unreadable::Why;
  // An empty permission callback counts as a refusal.
  if (!permitted_ || !permitted_()) return core::UnlockReading::unreadable(Why::notPermitted);
  const double to = core::referenceSeconds(now) + core::ReferenceClock::unixOffset;
  // A moment before 1970 or past the year 33658 has no journal to read.
  if (!(to >= 0 && to < 1e12) || !run_) return core::UnlockReading::unreadable();
  // Rounding up keeps a fractional current second inside the window: 1000.2 gives 1001.
  const auto until = static_cast<std::int64_t>(std::ceil(to));
  const auto since = until - static_cast<std::int64_t>(days) * 86'400;
  const auto text = run_(platform::authJournalCommand(since, until));
  if (!text) return core::UnlockReading::unreadable();
  return core::UnlockReading::read(UnlockJournal::reading(UnlockJournal::entries(*text), reader_));
}

}  // namespace ombrelith::protections
