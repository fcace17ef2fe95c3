/*
 * Finds the crash records that systemd-coredump left in the local journal for one user, from a
 * given moment onwards. readCoredumpEntries has the journal narrow the search by message id and
 * user, copies a fixed list of fields from each match, and keeps the entries that
 * isSystemdCoredumpEntry accepts as the service's own. No result means that the journal could not
 * be opened, took no space or could not be searched; an empty list means that the search kept
 * nothing.
 */
#include "Platform/CoredumpJournal.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

namespace ombrelith::platform {

namespace {

// systemd-coredump's message id for "process dumped core".
constexpr const char* coredumpMessage = "MESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1";
// Field values are names, paths and numbers; the rest of a long one is not needed.
constexpr std::size_t coredumpFieldBytes = 4096;

// Only fields named here reach the check below, which needs COREDUMP_UID and the last four;
// dropping one of those would reject every entry.
constexpr const char* coredumpFields[] = {
    "COREDUMP_EXE",
    "COREDUMP_COMM",
    "COREDUMP_TIMESTAMP",
    "COREDUMP_PID",
    "COREDUMP_UID",
    "COREDUMP_CGROUP",
    "COREDUMP_UNIT",
    "COREDUMP_USER_UNIT",
    "COREDUMP_SIGNAL_NAME",
    "COREDUMP_FILENAME",
    "COREDUMP_PACKAGE_VERSION",
    "_BOOT_ID",
    // Set by the journal from the sender's credentials.
    "_UID",
    "_COMM",
    "_EXE",
    "_SYSTEMD_UNIT",
};

// Where Debian installs systemd-coredump, before and after the merge of /lib
// into /usr.
constexpr std::string_view coredumpPrograms[] = {"/usr/lib/systemd/systemd-coredump", "/lib/systemd/systemd-coredump"};

}  // namespace

// All five fields must be present and fit. The sender may be root or the crashed user.
bool isSystemdCoredumpEntry(const JournalFields& fields, uid_t uid) {
  const auto field = [&fields](const char* name) -> const std::string* {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
  };
  const std::string owner = std::to_string(uid);
  const auto* crashed = field("COREDUMP_UID");
  const auto* sender = field("_UID");
  const auto* command = field("_COMM");
  const auto* program = field("_EXE");
  const auto* unit = field("_SYSTEMD_UNIT");
  // The kernel cuts a command name to 15 characters, so the 16 of "systemd-coredump" usually
  // arrive as "systemd-coredum".
  return crashed && *crashed == owner && sender && (*sender == owner || *sender == "0") && command &&
         (*command == "systemd-coredum" || *command == "systemd-coredump") && program &&
         std::ranges::find(coredumpPrograms, std::string_view(*program)) != std::end(coredumpPrograms) && unit &&
         unit->starts_with("systemd-coredump@") && unit->ends_with(".service");
}

std::optional<std::vector<JournalFields>> readCoredumpEntries(std::chrono::system_clock::time_point since, uid_t uid,
                                                              std::size_t limit) {
  sd_journal* raw = nullptr;
  if (sd_journal_open(&raw, SD_JOURNAL_LOCAL_ONLY) < 0) return std::nullopt;
  std::unique_ptr<sd_journal, decltype(&sd_journal_close)> journal(raw, sd_journal_close);
  std::uint64_t usage = 0;
  // Opening succeeds even without journal files, so zero usage tells a missing journal from one
  // without crashes.
  if (sd_journal_get_usage(journal.get(), &usage) < 0 || usage == 0) return std::nullopt;

  const std::string owner = "COREDUMP_UID=" + std::to_string(uid);
  // A size of 0 lets the library measure the string itself; matches on different fields must both
  // hold.
  if (sd_journal_add_match(journal.get(), coredumpMessage, 0) < 0 ||
      sd_journal_add_match(journal.get(), owner.c_str(), 0) < 0)
    return std::nullopt;
  sd_journal_set_data_threshold(journal.get(), coredumpFieldBytes);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count();
  // A moment before 1970 would become a huge unsigned number, so it counts as 0.
  if (sd_journal_seek_realtime_usec(journal.get(), micros < 0 ? 0 : static_cast<std::uint64_t>(micros)) < 0)
    return std::nullopt;

  std::vector<JournalFields> entries;
  // Rejected entries do not use up the limit.
  while (entries.size() < limit && sd_journal_next(journal.get()) > 0) {
    JournalFields fields;
    for (const char* name : coredumpFields) {
      const void* data = nullptr;
      std::size_t length = 0;
      // A missing field is left out, not fatal. The data belongs to the journal and has no
      // terminator, hence the length and the copy below.
      if (sd_journal_get_data(journal.get(), name, &data, &length) < 0) continue;
      std::string_view field(static_cast<const char*>(data), length);
      const auto equals = field.find('=');
      if (equals == std::string_view::npos) continue;
      fields.emplace(name, std::string(field.substr(equals + 1).substr(0, coredumpFieldBytes)));
    }
    if (isSystemdCoredumpEntry(fields, uid)) entries.push_back(std::move(fields));
  }
  return entries;
}

}  // namespace ombrelith::platform
