/*
 * Checks which journal entries count as systemd-coredump's own report of a crash of one user's
 * program. A table starts from an entry that counts and changes or removes one field per row, so a
 * failing row points at the field that was misjudged. Names with a leading underscore are filled
 * in by journald, not by the sender, which is why the sender's uid, command, program and unit can
 * tell a real report from one another program wrote.
 */
#include <gtest/gtest.h>

#include "Platform/CoredumpJournal.h"

namespace ombrelith::platform {
namespace coredump_journal_tests {

TEST(CoredumpJournal, OnlySystemdCoredumpsOwnEntriesCount) {
  // An entry as systemd-coredump logs the crash of uid 1000's program, then
  // the same with one field changed.
  const JournalFields logged = {{"COREDUMP_UID", "1000"},
                                {"COREDUMP_EXE", "/usr/bin/editor"},
                                {"_UID", "1000"},
                                {"_COMM", "systemd-coredum"},
                                {"_EXE", "/usr/lib/systemd/systemd-coredump"},
                                {"_SYSTEMD_UNIT", "systemd-coredump@3-4711-0.service"}};
  struct Case {
    const char* what;
    const char* field;
    const char* value;  // nullptr removes the field
    bool counts;
  };
  // The kernel keeps 15 characters of a command name, so the 16 of systemd-coredump normally
  // arrive as systemd-coredum; both spellings have to count.
  const Case cases[] = {
      {"as logged", nullptr, nullptr, true},
      {"logged by root", "_UID", "0", true},
      {"a command name the kernel did not cut", "_COMM", "systemd-coredump", true},
      {"sent by another user", "_UID", "1001", false},
      {"sent by another program of the user", "_COMM", "python3", false},
      {"without the sender's uid", "_UID", nullptr, false},
      {"without the sender's command", "_COMM", nullptr, false},
      {"about another user's crash", "COREDUMP_UID", "1001", false},
      {"a uid with a sign", "_UID", "+1000", false},
      {"the program before /lib joined /usr", "_EXE", "/lib/systemd/systemd-coredump", true},
      {"a program of the user's named like it", "_EXE", "/home/u/bin/systemd-coredump", false},
      {"without the sender's program", "_EXE", nullptr, false},
      {"sent from the user's own session", "_SYSTEMD_UNIT", "user@1000.service", false},
      {"a unit only named like it", "_SYSTEMD_UNIT", "systemd-coredump@x.scope", false},
      {"without the sender's unit", "_SYSTEMD_UNIT", nullptr, false},
  };
  for (const auto& c : cases) {
    auto fields = logged;
    // A null field leaves the entry as logged. A field with a null value is erased, so those rows
    // test absence, not an empty value.
    if (c.field && c.value) fields[c.field] = c.value;
    if (c.field && !c.value) fields.erase(c.field);
    EXPECT_EQ(isSystemdCoredumpEntry(fields, 1000), c.counts) << c.what;
  }
  // Uid 1001 matches neither the crash's owner nor the sender, so an entry good for 1000 is
  // refused.
  EXPECT_FALSE(isSystemdCoredumpEntry(logged, 1001));
}

}  // namespace coredump_journal_tests
}  // namespace ombrelith::platform
