#pragma once

// The crashes systemd-coredump recorded in the journal: one entry per dumped
// process, its facts in COREDUMP_* fields.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::platform {

// One journal entry's fields by name.
using JournalFields = std::map<std::string, std::string>;

// Whether an entry about a crash of `uid`'s process was written by
// systemd-coredump itself. Its MESSAGE_ID and COREDUMP_* fields are whatever
// the sender chose, so only the fields the journal adds from the sender's
// credentials can tell: _UID is the crashed user's own (systemd-coredump
// drops to that user before it logs, so the user may read the entry) or
// root's, _COMM is systemd-coredump's command name, which the kernel cuts to
// 15 bytes ("systemd-coredum"), but which any program may choose for itself,
// so _EXE must be the installed systemd-coredump too and _SYSTEMD_UNIT one of
// its instances (systemd-coredump@....service), a unit no user's process
// runs in.
bool isSystemdCoredumpEntry(const JournalFields& fields, uid_t uid);

// The coredump entries of the user's crashed processes logged at or after
// `since`, oldest first, at most `limit` of them, each with the fields a
// crash report needs; entries that systemd-coredump did not write are
// skipped. Absent when there is no journal to read (it cannot be opened, or
// holds no files).
std::optional<std::vector<JournalFields>> readCoredumpEntries(std::chrono::system_clock::time_point since, uid_t uid,
                                                              std::size_t limit = 1000);

}  // namespace ombrelith::platform
