/*
 * Gathers recent crash and hang reports from diagnostic report folders and from systemd-coredump
 * journal entries, and returns them as one list, newest first and without repeats. A folder file
 * goes through report, which reads its start, and then parse, which judges it by extension, name
 * and header line; a journal entry goes through fromCoredump instead. Both paths end in the same
 * record type, so the sorting and the removal of repeats in reports do not depend on the source.
 * Input that can't be named or dated is dropped rather than reported in part.
 */
#include "Sampling/LiveCrashReports.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Slowdown/MacReport.h"
#include "Platform/AppScopes.h"
#include "Platform/ProcessFiles.h"
#include "Platform/ReportFolders.h"
#include "Platform/TextFields.h"

namespace ombrelith::sampling {

namespace {

using core::CrashReport;

core::LogOnce crashJournalUnavailableOnce;

// Signs and spaces are refused before the number parser sees them, so "-1" or " 7" gives nothing.
// The empty check is needed because a search for a non-digit in empty text also finds none.
std::optional<int> crashDigits(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return platform::parseNumber<int>(text);
}

// A key holding something other than text counts as missing, so the caller can go on to its next
// key.
std::optional<std::string> crashTextField(const core::json::Value& header, const char* key) {
  const auto it = header.find(key);
  if (it == header.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An empty field counts as missing, which lets the fallbacks in fromCoredump run for it.
std::optional<std::string> crashField(const platform::JournalFields& fields, const char* name) {
  auto found = fields.find(name);
  if (found == fields.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace

// Reads fixed positions, so every part must be zero-padded: characters 11 to 16 of "141502" form
// give 14:15:02. Text that is longer or shorter than 17 characters gives nothing, even if it
// begins with a good time.
std::optional<core::Date> reportNameTime(std::string_view text, const core::LocalCalendar& calendar) {
  // yyyy-MM-dd-HHmmss
  if (text.size() != 17 || text[4] != '-' || text[7] != '-' || text[10] != '-') return std::nullopt;
  const auto year = crashDigits(text.substr(0, 4));
  const auto month = crashDigits(text.substr(5, 2));
  const auto day = crashDigits(text.substr(8, 2));
  const auto hour = crashDigits(text.substr(11, 2));
  const auto minute = crashDigits(text.substr(13, 2));
  const auto second = crashDigits(text.substr(15, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The month is checked before daysInMonth is called, so the calendar is asked only about months
  // 1 to 12. A second of 60 is refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > calendar.daysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59)
    return std::nullopt;
  return calendar.date(*year, *month, *day, *hour, *minute, *second);
}

LiveCrashReports::LiveCrashReports(const std::filesystem::path& home, const std::filesystem::path& system,
                                   core::LocalCalendar calendar, CoredumpReader coredumps)
    : calendar_(std::move(calendar)), coredumps_(std::move(coredumps)) {
  const auto user = home / "Library" / "Logs" / "DiagnosticReports";
  // The two lists stay apart because reports accepts every kind from the home folders but only
  // hangs from the system ones.
  folders_ = {user, user / "Retired"};
  hangFolders_ = {system, system / "Retired"};
}

LiveCrashReports::LiveCrashReports()
    : LiveCrashReports(core::homeDirectory(), "/Library/Logs/DiagnosticReports", core::LocalCalendar::current(),
                       [](core::Date since) {
                         // The cutoff is converted to the system clock for the journal, and the
                         // user id limits the request to the current user.
                         return platform::readCoredumpEntries(core::ReferenceClock::toSystem(since), ::getuid());
                       }) {}

std::optional<CrashReport> LiveCrashReports::parse(std::string_view fileName, std::string_view header,
                                                   std::string_view path) const {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view base = fileName.substr(0, dot);
  const std::string_view extension = fileName.substr(dot + 1);

  if (extension == "hang" || extension == "spin") {
    // A hang is described by its file name alone: the first segment is the app and the second the
    // time. The header is not used, so a hang file whose content can't be read still gives a
    // record.
    const auto segments = platform::splitWords(base, "_");
    if (segments.size() < 2) return std::nullopt;
    const auto at = reportNameTime(segments[1], calendar_);
    if (!at) return std::nullopt;
    return CrashReport{std::string(path), *at,         std::string(segments[0]), std::nullopt, CrashReport::Kind::hang,
                       std::string(path), std::nullopt};
  }
  if (extension != "ips" || fileName.starts_with("ExcUserFault_")) return std::nullopt;
  auto parsed = core::json::parse(header);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // A missing or non-text bug_type also compares unequal, so only a header with exactly this text
  // goes on.
  if (crashTextField(*parsed, "bug_type") != "309") return std::nullopt;
  auto appName = crashTextField(*parsed, "app_name");
  if (!appName) appName = crashTextField(*parsed, "name");
  if (!appName) return std::nullopt;
  const auto timestamp = crashTextField(*parsed, "timestamp");
  // There is no fall back to the time in the file name: a crash file without a readable timestamp
  // gives no record.
  const auto at = timestamp ? core::MacReportParser::reportDate(*timestamp) : std::nullopt;
  if (!at) return std::nullopt;
  return CrashReport{std::string(path),
                     *at,
                     std::move(*appName),
                     crashTextField(*parsed, "bundleID"),
                     CrashReport::Kind::crash,
                     std::string(path),
                     crashTextField(*parsed, "app_version")};
}

std::optional<CrashReport> LiveCrashReports::report(const std::filesystem::path& file) const {
  const std::string extension = file.extension().string();
  if (extension != ".ips" && extension != ".hang" && extension != ".spin") return std::nullopt;
  auto start = platform::readFileStart(file, headerBytes);
  if (!start) return std::nullopt;
  // A failed read leaves an empty header instead of ending here, because parse can still date a
  // hang by its name. An .ips file with an empty header is then refused by the JSON step.
  std::string_view bytes = start->readFailed ? std::string_view{} : std::string_view(start->bytes);
  // Without a line break, find returns npos and the whole of the read bytes is taken as the
  // header.
  std::string_view header = bytes.substr(0, bytes.find('\n'));
  if (!platform::isValidUTF8(header)) header = {};
  return parse(file.filename().native(), header, file.native());
}

std::optional<CrashReport> LiveCrashReports::fromCoredump(const platform::JournalFields& fields) {
  const auto micros = crashField(fields, "COREDUMP_TIMESTAMP");
  const auto count = micros ? platform::parseNumber<std::uint64_t>(*micros) : std::nullopt;
  // Beyond the year 10000 is no crash time.
  if (!count || *count > 253'402'300'800'000'000ull) return std::nullopt;

  std::optional<std::string> name;
  if (auto exe = crashField(fields, "COREDUMP_EXE")) {
    // Only the last path component becomes the name, so "/usr/bin/foo" gives "foo". A target
    // ending in a slash leaves an empty base, and the COREDUMP_COMM field is used instead.
    const auto target = platform::executableTarget(*exe);
    const auto slash = target.rfind('/');
    const auto base = slash == std::string_view::npos ? target : target.substr(slash + 1);
    if (!base.empty()) name = std::string(base);
  }
  if (!name) name = crashField(fields, "COREDUMP_COMM");
  if (!name || !platform::isValidUTF8(*name)) return std::nullopt;

  std::optional<std::string> desktopID;
  if (auto cgroup = crashField(fields, "COREDUMP_CGROUP")) desktopID = platform::desktopIDOfCgroup(*cgroup);
  if (!desktopID)
    if (auto unit = crashField(fields, "COREDUMP_USER_UNIT")) desktopID = platform::desktopIDOfUnit(*unit);

  auto version = crashField(fields, "COREDUMP_PACKAGE_VERSION");
  // A badly encoded version is only left out, while a badly encoded name above rejects the entry.
  if (version && !platform::isValidUTF8(*version)) version.reset();
  // Process ids are reused, so the boot id and the raw microsecond text are joined to the pid to
  // tell crashes apart.
  const std::string id = "coredump:" + crashField(fields, "_BOOT_ID").value_or("") + ":" +
                         crashField(fields, "COREDUMP_PID").value_or("") + ":" + *micros;
  // The count is made a double before the division to keep the fraction: 1500000 microseconds
  // become 1.5 seconds.
  return CrashReport{id,
                     core::ReferenceClock::fromUnixSeconds(static_cast<double>(*count) / 1e6),
                     std::move(*name),
                     std::move(desktopID),
                     CrashReport::Kind::crash,
                     crashField(fields, "COREDUMP_FILENAME").value_or(""),
                     std::move(version)};
}

std::vector<CrashReport> LiveCrashReports::reports(core::Date since) {
  std::vector<CrashReport> found;
  std::vector<std::filesystem::path> scan = folders_;
  // The home folders come first, and this order decides which copy of a repeated report is kept at
  // the end.
  scan.insert(scan.end(), hangFolders_.begin(), hangFolders_.end());
  for (const auto& folder : scan) {
    const bool hangsOnly = std::find(hangFolders_.begin(), hangFolders_.end(), folder) != hangFolders_.end();
    for (const auto& entry : platform::datedEntriesOf(folder)) {
      // The file's modification time is tested first so that old files are never opened. The
      // report's own time is tested again after parsing, since a file can be modified after the
      // event it describes.
      if (!entry.modified || *entry.modified < since) continue;
      auto record = report(entry.path);
      if (!record || record->at < since) continue;
      if (hangsOnly && record->kind != CrashReport::Kind::hang) continue;
      found.push_back(std::move(*record));
    }
  }
  if (coredumps_) {
    // An absent result means the journal could not be read, which is logged once; an empty list is
    // a normal answer. The folder results are kept either way.
    if (auto entries = coredumps_(since)) {
      for (const auto& fields : *entries)
        if (auto record = fromCoredump(fields); record && record->at >= since) found.push_back(std::move(*record));
    } else if (crashJournalUnavailableOnce()) {
      core::logger("sampling", "crashes")->info("The journal can't be read; no crash reports from systemd-coredump");
    }
  }

  // The sort must be stable: records with equal times stay in scan order, and the pass below keeps
  // the first.
  std::stable_sort(found.begin(), found.end(), [](const CrashReport& a, const CrashReport& b) { return a.at > b.at; });
  // A report found again (in a later folder, or also in the journal) keeps its first copy.
  std::vector<CrashReport> unique;
  // The path and id are left out of the key because two copies of one report differ in them. Two
  // records match only if kind, name and exact time agree.
  std::set<std::tuple<CrashReport::Kind, std::string, double>> seen;
  for (auto& record : found)
    if (seen.emplace(record.kind, record.appName, core::referenceSeconds(record.at)).second)
      unique.push_back(std::move(record));
  return unique;
}

}  // namespace ombrelith::sampling
