#pragma once

// Every preference key of the app, in one place, and the readers that apply
// each key's default. Readers are called where a value is used; nothing here
// caches a preference except the two launch overrides.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/VisibleInterval.h"

namespace ombrelith::ui {

namespace PreferenceKey {
// Start-up, sampling and recording
inline constexpr std::string_view simulatedData = "simulatedData";
// Read only through core::VisibleInterval, which holds its range and default.
inline constexpr std::string_view visibleIntervalSeconds = core::VisibleInterval::key;
inline constexpr std::string_view historyRetentionDays = "historyRetentionDays";
inline constexpr std::string_view recordsTimeInFront = "recordsTimeInFront";
inline constexpr std::string_view showsWindowAtLaunch = "showsWindowAtLaunch";
inline constexpr std::string_view perAppVolume = "perAppVolume";
inline constexpr std::string_view askEnabled = "ask.enabled";
inline constexpr std::string_view hasCompletedOnboarding = "hasCompletedOnboarding";
// Alerts and digests
inline constexpr std::string_view alertSettings = "alertSettings";
inline constexpr std::string_view holdsAlertsWhilePresenting = "holdsAlertsWhilePresenting";
inline constexpr std::string_view dailyDigest = "dailyDigest";
inline constexpr std::string_view lastDigestSent = "lastDigestSent";
inline constexpr std::string_view weeklyDigest = "weeklyDigest";
inline constexpr std::string_view weeklyDigestDay = "weeklyDigestDay";
inline constexpr std::string_view weeklyDigestDayChanged = "weeklyDigestDayChanged";
inline constexpr std::string_view lastWeeklyDigestSent = "lastWeeklyDigestSent";
// Menu bar
inline constexpr std::string_view menuBarMode = "menuBarMode";
inline constexpr std::string_view menuBarMetric = "menuBarMetric";
inline constexpr std::string_view menuBarStackedMetrics = "menuBarStackedMetrics";
inline constexpr std::string_view menuBarShowsGlyph = "menuBarShowsGlyph";
inline constexpr std::string_view menuBarGraphShowsValue = "menuBarGraphShowsValue";
inline constexpr std::string_view overviewHiddenRows = "overviewHiddenRows";
inline constexpr std::string_view compactLayout = "compactLayout";
// Appearance and figures
inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view metricPalette = "metricPalette";
inline constexpr std::string_view figureTypeface = "figureTypeface";
inline constexpr std::string_view figureWeight = "figureWeight";
inline constexpr std::string_view cardDensity = "cardDensity";
inline constexpr std::string_view figureSize = "figureSize";
inline constexpr std::string_view memoryFigure = "memoryFigure";
inline constexpr std::string_view networkFigure = "networkFigure";
inline constexpr std::string_view diskFigure = "diskFigure";
inline constexpr std::string_view batteryFigure = "batteryFigure";
inline constexpr std::string_view temperatureFigure = "temperatureFigure";
// Pages and panes
inline constexpr std::string_view settingsTab = "settingsTab";
inline constexpr std::string_view overviewLayout = "overviewLayout";
inline constexpr std::string_view historyComparesPrevious = "historyComparesPrevious";
inline constexpr std::string_view fullDiskAccessExplainerDismissed = "storage.fullDiskAccessExplainerDismissed";
inline constexpr std::string_view reclaimableExpanded = "storage.reclaimableExpanded";
inline constexpr std::string_view photosLibraryExpanded = "storage.photosLibraryExpanded";
inline constexpr std::string_view dataBudget = "network.dataBudget";  // core::dataBudgetKey
inline constexpr std::string_view checksVulnerabilities = "privacy.checksVulnerabilities";
inline constexpr std::string_view vulnerabilityScan = "software.vulnerabilityScan";
inline constexpr std::string_view keepAwakeDisplay = "keepAwake.display";
// Navigation and windows
inline constexpr std::string_view lastSidebarItem = "navigation.lastSidebarItem";
inline constexpr std::string_view lastProjectsTab = "navigation.lastProjectsTab";
inline constexpr std::string_view mainWindowFrame = "navigation.mainWindowFrame";
// Keyboard shortcuts
inline constexpr std::string_view keyShortcuts = "keyShortcuts";
inline constexpr std::string_view quickSearchShortcut = "quickSearch.shortcut";
}  // namespace PreferenceKey

// Readers with the defaults every caller applies. Where a value of another
// kind must count as absent, the reader checks the stored kind.
namespace PreferenceRead {
// A stored integer of at least 1; anything else gives 365.
std::int64_t historyRetentionDays(const core::Preferences& preferences);
// True unless the key holds the Boolean false.
bool recordsTimeInFront(const core::Preferences& preferences);
bool showsWindowAtLaunch(const core::Preferences& preferences);
bool holdsAlertsWhilePresenting(const core::Preferences& preferences);
bool weeklyDigest(const core::Preferences& preferences);
// One of the eight day values, else "monday".
std::string weeklyDigestDay(const core::Preferences& preferences);
// A Boolean key with the caller's default when absent or of another kind.
bool flag(const core::Preferences& preferences, std::string_view key, bool fallback);
// A text key with the caller's default when absent or of another kind.
std::string text(const core::Preferences& preferences, std::string_view key, std::string_view fallback);
}  // namespace PreferenceRead

// Two switches read once per run from the preferences, which include the
// "-Key value" launch arguments, so a single run can set them.
class LaunchOverrides {
 public:
  explicit LaunchOverrides(const core::Preferences& preferences) : preferences_(preferences) {}

  // The instance over the user's preferences.
  static LaunchOverrides& shared();

  bool screenshotMode() const;  // "MeasureScreenshotMode"
  bool demoTour() const;        // "MeasureDemoTour"

  // A Boolean as launch arguments give it: the JSON true, or the texts
  // "YES", "true" and "1" (any letter case) that the defaults argument form
  // uses; anything else is false.
  static bool launchFlag(const core::Preferences& preferences, std::string_view key);

 private:
  const core::Preferences& preferences_;
  mutable std::once_flag screenshotOnce_, demoOnce_;
  mutable bool screenshot_ = false, demo_ = false;
};

}  // namespace ombrelith::ui
