#pragma once

// An app crash or hang found in the system's diagnostic reports, and the
// source that finds them.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct CrashReport {
  enum class Kind { crash, hang };

  std::string id;  // identifies the report
  Date at;         // when the crash or hang happened
  std::string appName;
  std::optional<std::string> bundleID;  // absent for a process without one
  Kind kind = Kind::crash;
  std::string path;  // the report file
  std::optional<std::string> appVersion;

  // Whether the report concerns the version installed now: true when either
  // version is unknown (absent, or empty in the report) or the two are the
  // same text exactly ("2.0" and "2.0.0" differ).
  bool isCurrent(const std::optional<std::string>& installedVersion) const;

  // A crash (not a hang) of something with a bundle identifier.
  bool isAppCrash() const { return kind == Kind::crash && bundleID.has_value(); }

  friend bool operator==(const CrashReport&, const CrashReport&) = default;
};
OMBRELITH_RECORD(CrashReport, id, at, appName, bundleID, kind, path, appVersion);

// The crash-report reader, or its simulated stand-in. Blocks until
// answered; never fails (nothing found gives an empty list).
class CrashReportSource {
 public:
  virtual ~CrashReportSource() = default;
  // The reports whose time is at or after `since`.
  virtual std::vector<CrashReport> reports(Date since) = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::CrashReport::Kind> {
  using K = ombrelith::core::CrashReport::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 2> values{{{K::crash, "crash"}, {K::hang, "hang"}}};
};
