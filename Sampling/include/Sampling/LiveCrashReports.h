#pragma once

// The app crashes and hangs since a given time, newest first and without
// duplicates, read afresh on every call: the crashes systemd-coredump logged
// in the journal for this user, and the report files of the diagnostic
// report folders where a system keeps them (the user's
// Library/Logs/DiagnosticReports and the system's, each with its "Retired"
// subfolder; from the system's only hangs count). A folder that is not there
// adds nothing; a journal that cannot be read adds nothing and is logged once.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Platform/CoredumpJournal.h"

namespace ombrelith::sampling {

// A local time written "yyyy-MM-dd-HHmmss" in a report's file name, in the
// calendar's zone; none unless the whole text is such a time.
std::optional<core::Date> reportNameTime(std::string_view text, const core::LocalCalendar& calendar);

class LiveCrashReports final : public core::CrashReportSource {
 public:
  // The journal's coredump entries since a time; none when there is no journal.
  using CoredumpReader = std::function<std::optional<std::vector<platform::JournalFields>>(core::Date since)>;

  static constexpr std::size_t headerBytes = 4'096;

  LiveCrashReports(const std::filesystem::path& home, const std::filesystem::path& system, core::LocalCalendar calendar,
                   CoredumpReader coredumps);
  // The current user's home and crashes, the system folder
  // "/Library/Logs/DiagnosticReports", the system's zone.
  LiveCrashReports();

  std::vector<core::CrashReport> reports(core::Date since) override;

  const std::vector<std::filesystem::path>& folders() const { return folders_; }
  const std::vector<std::filesystem::path>& hangFolders() const { return hangFolders_; }

  // One report file; none when it is not a report that counts.
  std::optional<core::CrashReport> report(const std::filesystem::path& file) const;
  // From the file's name, its first line and its path: an "ips" crash
  // report (a JSON header of bug type "309"), or a "hang" or "spin" report
  // whose name holds the app and the time.
  std::optional<core::CrashReport> parse(std::string_view fileName, std::string_view header,
                                         std::string_view path) const;
  // One coredump entry: the crashed program (its executable's name, else its
  // command name), the time of the crash, the desktop app its control group
  // names as the bundle identifier, and its package's version when the
  // program carries one; none without a time or a name.
  static std::optional<core::CrashReport> fromCoredump(const platform::JournalFields& fields);

 private:
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> hangFolders_;
  core::LocalCalendar calendar_;
  CoredumpReader coredumps_;
};

}  // namespace ombrelith::sampling
