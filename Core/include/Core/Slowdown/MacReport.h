#pragma once

// One report the system wrote when it acted on its own: a process that wrote
// too much, used the processor too long or woke it too often, an app closed
// because memory ran out, a kernel panic, a shutdown that hung.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// The diagnostic reports of the system, from a date on. Answers an empty
// list where the system keeps none; it cannot fail.
class MacReportSource {
 public:
  virtual ~MacReportSource() = default;
  virtual std::vector<MacReport> reports(Date since) = 0;
};

}  // namespace ombrelith::core
