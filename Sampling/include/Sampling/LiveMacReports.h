#pragma once

// The reports a system writes about the machine as a whole (kernel panics,
// processes killed for lack of memory, shutdowns that hung, processes that
// wrote too much, used the processor too long or woke it too often), read
// afresh from a report folder and its "Retired" subfolder on every call and
// given newest first. The parsers of the report texts are
// core::MacReportParser's; this reader finds the files, reads the right
// amount of each and reads shutdown stalls from their names. A folder that
// is not there (always, on Linux) adds nothing.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Slowdown/MacReport.h"

namespace ombrelith::sampling {

class LiveMacReports final : public core::MacReportSource {
 public:
  // The system's report folder, in the system's zone.
  LiveMacReports();
  LiveMacReports(const std::filesystem::path& folder, core::LocalCalendar calendar);

  std::vector<core::MacReport> reports(core::Date since) override;

  const std::vector<std::filesystem::path>& folders() const { return folders_; }

  // The records of one file, by its extension ("diag", "shutdownStall",
  // "ips", "panic"); empty for any other.
  std::vector<core::MacReport> reportsIn(const std::filesystem::path& file) const;
  // A stall from a name "<a>_<b>_<yyyy-MM-dd-HHmmss>_...": the time is the
  // third "_" segment, local.
  static std::optional<core::MacReport> shutdownStall(std::string_view fileName, std::string_view path,
                                                      const core::LocalCalendar& calendar);
  // At most `limit` bytes from the start of a file as UTF-8: a character cut
  // by the limit (up to three bytes) is dropped; none for a file that cannot
  // be read or stays invalid.
  static std::optional<std::string> text(const std::filesystem::path& file, std::size_t limit);

 private:
  std::vector<std::filesystem::path> folders_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::sampling
