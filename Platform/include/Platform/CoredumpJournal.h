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

// The coredump entries of the user's crashed processes logged at or after
// `since`, oldest first, at most `limit` of them, each with the fields a
// crash report needs. Absent when there is no journal to read (it cannot be
// opened, or holds no files).
std::optional<std::vector<JournalFields>> readCoredumpEntries(std::chrono::system_clock::time_point since, uid_t uid,
                                                              std::size_t limit = 1000);

}  // namespace ombrelith::platform
