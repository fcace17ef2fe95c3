/*
 * Narrows a list of crash reports to crashes of the app versions installed now. The filter gets
 * versions through a lookup function, so the dpkg index behind it can be built late, on the first
 * question.
 */
#include "UI/Shared/Crashes/CrashFilter.h"

#include <map>
#include <memory>

#include "Platform/InstalledVersions.h"

namespace ombrelith::ui {

CrashFilter::VersionLookup CrashFilter::systemLookup() {
  // Copies of the returned function share this index and keep it alive.
  auto index = std::make_shared<platform::InstalledVersionIndex>(platform::InstalledVersionPlaces::system());
  return [index](const std::string& desktopID) -> std::optional<std::string> {
    auto found = index->version(desktopID);
    if (!found || found->source != platform::InstalledVersion::Source::dpkg) return std::nullopt;
    return found->version;
  };
}

CrashFilter::VersionLookup CrashFilter::lazy(std::function<VersionLookup()> make) {
  if (!make) return {};
  // Copies share this slot, so a result of make is kept for all of them, even an empty one, which
  // then answers nullopt.
  auto made = std::make_shared<std::optional<VersionLookup>>();
  return [make = std::move(make), made](const std::string& desktopID) -> std::optional<std::string> {
    if (!*made) *made = make();
    return **made ? (**made)(desktopID) : std::nullopt;
  };
}

std::vector<core::CrashReport> CrashFilter::forInstalledVersions(const std::vector<core::CrashReport>& reports,
                                                                 const VersionLookup& lookup) {
  std::vector<core::CrashReport> kept;
  std::map<std::string, std::optional<std::string>> installed;
  for (const auto& report : reports) {
    if (report.kind != core::CrashReport::Kind::crash || !report.bundleID) continue;
    auto found = installed.find(*report.bundleID);
    if (found == installed.end())
      found = installed.emplace(*report.bundleID, lookup ? lookup(*report.bundleID) : std::nullopt).first;
    const auto& version = found->second;
    // Only two known, different versions drop a report: with 2.1 installed, a 2.0 report goes,
    // while one without a version stays.
    if (!version || !report.appVersion || report.appVersion->empty() || *report.appVersion == *version)
      kept.push_back(report);
  }
  return kept;
}

}  // namespace ombrelith::ui
