// One diagnostic report file as the report reader hands it to the parser.
// The first byte picks the file's extension; the rest is its contents.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Slowdown/MacReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr const char* paths[] = {"/reports/a.diag", "/reports/a.ips", "/reports/Kernel.panic",
                                          "/reports/a.shutdownStall"};
  const std::string_view path = paths[data[0] % 4];
  const std::string_view contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const auto& report : ombrelith::core::MacReportParser::file(path, contents)) {
    // Every record names its file and stands for one report.
    if (report.path != path || report.repeats != 1) std::abort();
    if (auto* panic = std::get_if<ombrelith::core::MacReport::Panic>(&report.kind))
      if (panic->summary.size() > 4 * ombrelith::core::MacReportParser::summaryCharacters) std::abort();
  }
  return 0;
}
