#pragma once

// The live unlock history: the journal's authentication entries of the last
// 30 days, read with journalctl and told apart by UnlockJournal. Only a
// member of the systemd-journal or adm group (or an administrator) may read
// them; for anyone else the answer is unreadable, saying so, and journalctl
// is not run.

#include "Core/Privacy/Unlocks.h"
#include "Platform/AuthJournal.h"
#include "Protections/UnlockJournal.h"

namespace ombrelith::protections {

class LiveUnlocks final : public core::UnlockHistorySource {
 public:
  static constexpr int days = 30;
  using Permitted = std::function<bool()>;

  // The running user's rights and the journalctl of the system; the entries
  // count as the running user's (see UnlockJournal).
  LiveUnlocks();
  LiveUnlocks(Permitted permitted, platform::JournalRun run,
              UnlockJournal::Reader reader = UnlockJournal::runningUser());

  // Unreadable (not permitted) without the rights; unreadable when journalctl
  // gives nothing; otherwise what the entries tell, empty lists included.
  core::UnlockReading unlocks(core::Date now) override;

 private:
  Permitted permitted_;
  platform::JournalRun run_;
  UnlockJournal::Reader reader_;
};

}  // namespace ombrelith::protections
