#pragma once

// Unlocks and failed unlock attempts as the journal's authentication entries
// tell them, from journalctl's JSON export. Pure: text in, records out.
//
// A failed attempt is PAM's "pam_unix(<service>:auth): authentication
// failure" from the display manager, a screen locker or sudo. A successful
// unlock is the keyring module's "gkr-pam: unlocked login keyring" written
// by the display manager or a screen locker while it checks the password;
// logging in after a restart starts the keyring instead, and a process that
// also opens a session is a login, so neither counts. Nothing else on this
// system records an unlock: an unlock that no keyring saw is not found.
//
// Any local user can write an entry that reads like these (logger sets the
// identifier and the message to anything), so only what the journal itself
// records about the sender counts: an entry is taken only when its trusted
// fields (_UID, _EXE, _COMM, _SYSTEMD_UNIT, which journald fills in and no
// sender can set) name the display manager, a screen locker or sudo, and uid
// 0 where that program runs as root.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/Unlocks.h"

namespace ombrelith::protections {

namespace UnlockJournal {

struct Entry {
  core::Date at;
  std::string identifier;  // SYSLOG_IDENTIFIER, empty when the entry has none
  std::string message;
  std::string pid;  // _PID, empty when the entry has none
  // The sender as the journal saw it; each empty when the entry has none.
  std::string uid;   // _UID
  std::string exe;   // _EXE
  std::string comm;  // _COMM
  std::string unit;  // _SYSTEMD_UNIT
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A message is cut at this many bytes; the lines read are short.
inline constexpr std::size_t messageBytes = 1024;
// At most this many entries are kept from one export.
inline constexpr std::size_t entryLimit = 200'000;

// The export's entries, oldest first (equal times keep their order). A line
// that is not a JSON object, has no decimal __REALTIME_TIMESTAMP or no text
// MESSAGE (the journal writes bytes that are not UTF-8 as an array) is
// skipped.
std::vector<Entry> entries(std::string_view exportText, std::size_t limit = entryLimit);

// The PAM service a "pam_<module>(<service>:<stage>)" message names, or the
// empty text.
std::string pamService(std::string_view message);

// Whether the journal's own fields show the entry was written by the
// display manager (as root), a screen locker or sudo.
bool fromTrustedSender(const Entry& entry);

// The unlocks and failures of trusted senders, newest first; coveredFrom is
// the first entry's time (absent without entries).
core::UnlockLogReading reading(const std::vector<Entry>& entries);

}  // namespace UnlockJournal

}  // namespace ombrelith::protections
