/*
 * Collects system reports from a diagnostics folder and its Retired subfolder, newest first.
 * reports skips old files by modification time, and reportsIn chooses by extension: a shutdown
 * stall is dated from its name without being opened, while other known kinds are read up to a size
 * limit and handed to the report parser, which may return several records.
 */
#include "Sampling/LiveMacReports.h"

#include <algorithm>

#include "Platform/ProcessFiles.h"
#include "Platform/ReportFolders.h"
#include "Platform/TextFields.h"
#include "Sampling/LiveCrashReports.h"

namespace ombrelith::sampling {

LiveMacReports::LiveMacReports() : LiveMacReports("/Library/Logs/DiagnosticReports", core::LocalCalendar::current()) {}

LiveMacReports::LiveMacReports(const std::filesystem::path& folder, core::LocalCalendar calendar)
    : folders_{folder, folder / "Retired"}, calendar_(std::move(calendar)) {}

std::optional<std::string> LiveMacReports::text(const std::filesystem::path& file, std::size_t limit) {
  auto start = platform::readFileStart(file, limit);
  if (!start || start->readFailed) return std::nullopt;
  std::string_view bytes = start->bytes;
  // The byte limit can cut a UTF-8 character, which has at most four bytes, so up to three are
  // dropped from the end. Text still invalid after that is bad elsewhere and gives nothing.
  for (int dropped = 0; dropped <= 3; ++dropped) {
    if (platform::isValidUTF8(bytes)) return std::string(bytes);
    if (bytes.empty()) break;
    bytes.remove_suffix(1);
  }
  return std::nullopt;
}

std::optional<core::MacReport> LiveMacReports::shutdownStall(std::string_view fileName, std::string_view path,
                                                             const core::LocalCalendar& calendar) {
  const auto segments = platform::splitWords(fileName, "_");
  // The extension is still part of the name here, so the time in the third segment needs another
  // underscore after it to have the exact length reportNameTime accepts.
  if (segments.size() < 3) return std::nullopt;
  const auto at = reportNameTime(segments[2], calendar);
  if (!at) return std::nullopt;
  return core::MacReport{std::string(path), *at, core::MacReport::ShutdownStall{}, std::nullopt, std::nullopt,
                         std::string(path), 1};
}

std::vector<core::MacReport> LiveMacReports::reportsIn(const std::filesystem::path& file) const {
  const std::string extension = file.extension().string();
  if (extension == ".shutdownStall") {
    if (auto stall = shutdownStall(file.filename().native(), file.native(), calendar_)) return {std::move(*stall)};
    return {};
  }
  std::size_t limit = 0;
  if (extension == ".diag")
    limit = core::MacReportParser::resourceBytes;
  else if (extension == ".ips" || extension == ".panic")
    limit = core::MacReportParser::reportBytes;
  else
    return {};
  const auto contents = text(file, limit);
  if (!contents) return {};
  return core::MacReportParser::file(file.native(), *contents);
}

std::vector<core::MacReport> LiveMacReports::reports(core::Date since) {
  std::vector<core::MacReport> found;
  for (const auto& folder : folders_)
    for (const auto& entry : platform::datedEntriesOf(folder)) {
      if (!entry.modified || *entry.modified < since) continue;
      // Each record is tested against the cutoff again, as a recently modified file can hold older
      // ones.
      for (auto& record : reportsIn(entry.path))
        if (record.at >= since) found.push_back(std::move(record));
    }
  std::stable_sort(found.begin(), found.end(),
                   [](const core::MacReport& a, const core::MacReport& b) { return a.at > b.at; });
  return found;
}

}  // namespace ombrelith::sampling
