#pragma once

// Narrows crash reports to those that still concern the computer as it is:
// real crashes (never hangs) of apps with a desktop id, in the version
// installed today or in a version that cannot be compared. Readers that
// count crashes (the day story, recaps, the usage report) pass reports
// through it first; the crashes card lists them all.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/CrashReport.h"

namespace ombrelith::ui {

struct CrashFilter {
  CrashFilter() = delete;

  // The installed version of a desktop id that a report's version can be
  // compared with, or none. A report's version comes from the crashed
  // program's package metadata, which only a Debian package's version
  // matches: the live lookup answers none for a flatpak or a snap, so their
  // reports are kept. It reads the package databases: call it off the
  // interface thread.
  using VersionLookup = std::function<std::optional<std::string>(const std::string& desktopID)>;

  // A lookup over a fresh index of the system's databases, for one call.
  static VersionLookup systemLookup();
  // A lookup that makes its index with `make` at the first question, so a
  // load that finds no report to compare reads no database. Not for
  // concurrent use.
  static VersionLookup lazy(std::function<VersionLookup()> make);

  // The reports that pass, in input order, each unchanged. The lookup is
  // asked at most once per desktop id, and not at all for reports that are
  // hangs or have no desktop id.
  static std::vector<core::CrashReport> forInstalledVersions(const std::vector<core::CrashReport>& reports,
                                                             const VersionLookup& lookup);
};

}  // namespace ombrelith::ui
