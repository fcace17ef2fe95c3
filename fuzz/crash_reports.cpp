// What the crash reader parses: a report file's name and first line (the
// first byte picks the name, the rest is the line), and a coredump entry's
// journal fields (the same bytes as "NAME=value" lines). A record always
// names an app, and a report file's record carries the path it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/TextFields.h"
#include "Sampling/LiveCrashReports.h"

namespace {

const ombrelith::sampling::LiveCrashReports& crashFuzzReader() {
  static const ombrelith::sampling::LiveCrashReports reader("/nowhere", "/nowhere/system",
                                                            ombrelith::core::LocalCalendar("Europe/Berlin"), {});
  return reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::sampling::LiveCrashReports;
  if (size < 1) return 0;
  static constexpr const char* names[] = {"Mail-2025-03-01-093015.ips", "ExcUserFault_Mail.ips",
                                          "Notes_2025-03-01-093015_Studio.hang", "Notes_2025-03-01-093015.spin"};
  const std::string_view name = names[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (auto report = crashFuzzReader().parse(name, text, "/r/report"))
    if (report->appName.empty() || report->path != "/r/report") std::abort();
  // A hang's name alone decides: the text after it must not matter.
  if (name.ends_with(".hang") || name.ends_with(".spin"))
    if (crashFuzzReader().parse(name, text, "/r/report") != crashFuzzReader().parse(name, "", "/r/report"))
      std::abort();

  ombrelith::platform::JournalFields fields;
  ombrelith::platform::forEachLine(text, [&](std::string_view line) {
    const auto equals = line.find('=');
    if (equals != std::string_view::npos)
      fields.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  });
  if (auto crash = LiveCrashReports::fromCoredump(fields))
    if (crash->appName.empty() || !fields.contains("COREDUMP_TIMESTAMP")) std::abort();
  return 0;
}
