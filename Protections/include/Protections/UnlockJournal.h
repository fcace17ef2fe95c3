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
//
// Those fields are the sender's as its own mount namespace saw them, and a
// user can make a namespace where any folder holds a copy of logger under a
// locker's name, or run their own copy of a locker with code of their own
// preloaded. So an entry counts for a user only when it was written as root
// or as that user (what someone else wrote never does), and its program is a
// file the package manager installed: below /usr/bin, /usr/sbin,
// /usr/libexec, /usr/lib or their older twins (never /usr/local), reached
// from / through root's own folders that nobody else may write, itself
// root's and written by root alone, and listed by dpkg where dpkg keeps its
// lists (see systemProgram).

#include <cstddef>
#include <filesystem>
#include <functional>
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

// Whether `path` names, now, a program the package manager installed: an
// absolute path without "." or ".." or empty parts, below a package folder
// (not /usr/local), each folder on the way a real folder (no link) of root's
// that neither its group nor others may write, the program a regular file
// of root's that neither may write either; and, where `packageLists` (dpkg's
// info folder) exists, named by a line of one of its *.list files (under
// the name without /usr too, as a merged /usr lists some). A program
// replaced by an upgrade while it ran is checked as it is on disk now.
bool systemProgram(std::string_view path, const std::filesystem::path& packageLists = "/var/lib/dpkg/info");

// Who the reading is for, and how a program is checked (systemProgram on
// the real disk unless a test says otherwise).
struct Reader {
  std::string uid;  // decimal, as _UID is written
  std::function<bool(std::string_view path)> systemProgram;
};
// The running user, with the disk's check.
Reader runningUser();

// Whether the journal's own fields show the entry was written by the
// display manager (as root), a screen locker or sudo, as root or as the
// reader, from a program the system installed.
bool fromTrustedSender(const Entry& entry, const Reader& reader);

// The unlocks and failures of trusted senders, newest first; coveredFrom is
// the first entry's time (absent without entries).
core::UnlockLogReading reading(const std::vector<Entry>& entries, const Reader& reader);

}  // namespace UnlockJournal

}  // namespace ombrelith::protections
