/*
 * Checks when a crash report still applies to the installed version and when it counts as the
 * crash of an app.
 */
#include <gtest/gtest.h>

#include "Core/Devices/CrashReport.h"

namespace ombrelith::core {
namespace crash_report_tests {

using K = CrashReport::Kind;

CrashReport report(K kind, std::optional<std::string> bundleID, std::optional<std::string> version) {
  return CrashReport{"r1", dateFromReference(0), "App", std::move(bundleID), kind, "/tmp/r1.ips", std::move(version)};
}

TEST(CrashReport, IsCurrent) {
  struct Case {
    std::optional<std::string> reported, installed;
    bool current;
  };
  // A report counts as current when either version is unknown or the reported one is empty.
  // Otherwise the texts must be identical, so "2.0" and "2.0.0" differ, and so do "2.0b" and
  // "2.0B".
  const Case cases[] = {
      {std::nullopt, "2.0", true}, {"", "2.0", true},       {"1.9", "2.0", false},   {"1.9", std::nullopt, true},
      {"2.0", "2.0", true},        {"2.0", "2.0.0", false}, {"2.0b", "2.0B", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report(K::crash, "x", c.reported).isCurrent(c.installed), c.current)
        << c.reported.value_or("-") << " vs " << c.installed.value_or("-");
}

TEST(CrashReport, IsAppCrash) {
  // Both parts are needed: the crash kind and a bundle ID.
  EXPECT_TRUE(report(K::crash, "com.example", std::nullopt).isAppCrash());
  EXPECT_FALSE(report(K::hang, "com.example", std::nullopt).isAppCrash());
  EXPECT_FALSE(report(K::crash, std::nullopt, std::nullopt).isAppCrash());
  EXPECT_EQ(fromString<K>("hang"), K::hang);
  // Kind names are matched with their exact case.
  EXPECT_EQ(fromString<K>("Crash"), std::nullopt);
}

}  // namespace crash_report_tests
}  // namespace ombrelith::core
