#include <gtest/gtest.h>

#include "Platform/CoredumpJournal.h"

namespace ombrelith::platform {
namespace coredump_journal_tests {

TEST(CoredumpJournal, OnlySystemdCoredumpsOwnEntriesCount) {
  // An entry as systemd-coredump logs the crash of uid 1000's program, then
  // the same with one field changed.
  const JournalFields logged = {
      {"COREDUMP_UID", "1000"}, {"COREDUMP_EXE", "/usr/bin/editor"}, {"_UID", "1000"}, {"_COMM", "systemd-coredum"}};
  struct Case {
    const char* what;
    const char* field;
    const char* value;  // nullptr removes the field
    bool counts;
  };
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
  };
  for (const auto& c : cases) {
    auto fields = logged;
    if (c.field && c.value) fields[c.field] = c.value;
    if (c.field && !c.value) fields.erase(c.field);
    EXPECT_EQ(isSystemdCoredumpEntry(fields, 1000), c.counts) << c.what;
  }
  EXPECT_FALSE(isSystemdCoredumpEntry(logged, 1001));
}

}  // namespace coredump_journal_tests
}  // namespace ombrelith::platform
