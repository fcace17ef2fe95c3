#pragma once

// One report the system wrote when it acted on its own: a process that wrote
// too much, used the processor too long or woke it too often, an app closed
// because memory ran out, a kernel panic, a shutdown that hung.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct MacReport {
  // The first case has no member initializers, so the variant can be
  // default-constructed inside this class (value-initialized, it is zero).
  struct DiskWrites {
    double bytes;
    double seconds;  // over how long
    friend bool operator==(const DiskWrites&, const DiskWrites&) = default;
  };
  struct CPU {
    double seconds = 0;  // processor time used
    double over = 0;     // within how many seconds
    friend bool operator==(const CPU&, const CPU&) = default;
  };
  struct Wakeups {
    double count = 0;
    double over = 0;
    friend bool operator==(const Wakeups&, const Wakeups&) = default;
  };
  struct MemoryKill {
    friend bool operator==(const MemoryKill&, const MemoryKill&) = default;
  };
  struct Panic {
    std::string summary;  // the kernel's panic line, at most 160 characters; may be empty
    friend bool operator==(const Panic&, const Panic&) = default;
  };
  struct ShutdownStall {
    friend bool operator==(const ShutdownStall&, const ShutdownStall&) = default;
  };
  using Kind = std::variant<DiskWrites, CPU, Wakeups, MemoryKill, Panic, ShutdownStall>;

  std::string id;  // the file's path; for a memory kill, the path, "#" and the pid
  Date at;         // when the event happened, as the report states it
  Kind kind;
  std::optional<std::string> process;        // none for panics and stalls
  std::optional<std::string> ownerBundleID;  // resource reports only
  std::string path;
  std::int64_t repeats = 1;  // reports this record stands for

  // Worth raising: heavy disk writes (8 GB, or 1 MB a second), CPU reports
  // that repeat three times or more, and every other kind.
  bool isNotable() const;
  // A kernel panic.
  bool isRestart() const { return std::holds_alternative<Panic>(kind); }

  // Newest first; repeated CPU and wake-up reports of one process folded
  // into their newest with a repeat count, and a panic within 300 seconds of
  // one already kept dropped.
  static std::vector<MacReport> collapsed(const std::vector<MacReport>& reports);

  friend bool operator==(const MacReport&, const MacReport&) = default;
};
OMBRELITH_RECORD(MacReport::DiskWrites, bytes, seconds);
OMBRELITH_RECORD(MacReport::CPU, seconds, over);
OMBRELITH_RECORD(MacReport::Wakeups, count, over);
OMBRELITH_RECORD(MacReport::MemoryKill);
OMBRELITH_RECORD(MacReport::Panic, summary);
OMBRELITH_RECORD(MacReport::ShutdownStall);
OMBRELITH_RECORD(MacReport, id, at, kind, process, ownerBundleID, path, repeats);

// Whatever delivers the reports: the live reader of the report folders, or
// the demonstration's seeded one.
class MacReportSource {
 public:
  virtual ~MacReportSource() = default;
  // The reports dated at or after `since`, newest first.
  virtual std::vector<MacReport> reports(Date since) = 0;
};

// Turns the contents of one report file into records. Reads no files: the
// caller hands over the bytes it read and the path.
struct MacReportParser {
  MacReportParser() = delete;

  static constexpr std::size_t resourceBytes = 8'192;    // read of a resource report
  static constexpr std::size_t resourceLines = 80;       // non-empty lines looked at
  static constexpr std::size_t reportBytes = 2'000'000;  // read of a JSON report
  static constexpr std::size_t summaryCharacters = 160;

  // One file by its extension: "diag" a resource report; "ips" or "panic" a
  // JSON header line and a body, a memory-kill report (bug type 298 naming
  // one of the memory reasons) or a panic. Contents beyond the limits above
  // are not looked at. Shutdown stalls carry nothing to parse.
  static std::vector<MacReport> file(std::string_view path, std::string_view contents);

  // A resource report: disk writes, CPU use or wake-ups.
  static std::optional<MacReport> resource(std::string_view text, std::string_view path);
  // The processes a memory-kill report lists for the memory reasons; the
  // header and body are JSON texts.
  static std::vector<MacReport> memoryKills(std::string_view header, std::string_view body, std::string_view path);
  // A kernel panic; the header is a JSON text, the body any text.
  static std::optional<MacReport> panic(std::string_view header, std::string_view body, std::string_view path);
  // "2024-05-01 10:11:12.345 +0200", with two or no fraction digits too.
  static std::optional<Date> reportDate(std::string_view text);
};

}  // namespace ombrelith::core
