#pragma once

// The stored choices of the menu-bar item and the settings window: what the
// menu-bar item shows (a mode and a metric, or several metrics side by side),
// the settings panes, and light, dark or the system's appearance. Each is
// stored as its text form; a text that is not exactly one of them reads as
// none.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

enum class MenuBarMode { icon, figure, graph, stacked };
enum class MenuBarMetric { cpu, gpu, memory, network, temperature, battery };
enum class SettingsTab { general, customize, menuBar, alerts, history, helper, privacy };
enum class AppearancePreference { system, light, dark };

namespace MenuBarModes {
std::string title(MenuBarMode mode);
std::string detail(MenuBarMode mode);
// The processor cost of keeping the item up to date with no window open, in
// percent of one core.
double idleCPUPercent(MenuBarMode mode);
// "Idle cost: about 0.18% of one core, against 0.09% for the icon."; none
// for the icon itself.
std::optional<std::string> idleCostNote(MenuBarMode mode, std::string_view locale = {});
}  // namespace MenuBarModes

namespace MenuBarMetrics {
inline constexpr std::size_t stackedLimit = 4;
inline constexpr std::string_view defaultStackedText = "cpu,memory";
inline constexpr std::array<MenuBarMetric, 5> withoutTemperature{
    MenuBarMetric::cpu, MenuBarMetric::gpu, MenuBarMetric::memory, MenuBarMetric::network, MenuBarMetric::battery};

// Looked up once per run and kept.
const std::string& title(MenuBarMetric metric);
const std::string& shortLabel(MenuBarMetric metric);
// There is no temperature graph: a graph of temperature shows the processor.
MenuBarMetric graphMetric(MenuBarMetric metric);

// The stored list: the known names in text order, each once, at most four.
std::vector<MenuBarMetric> stackedList(std::string_view text);
std::string stackedText(std::span<const MenuBarMetric> metrics);
// Shows or hides one metric; the result is in declaration order. A fifth
// metric is not added and the last one is not removed.
std::vector<MenuBarMetric> toggled(MenuBarMetric metric, bool on, std::span<const MenuBarMetric> current);
}  // namespace MenuBarMetrics

namespace SettingsTabs {
std::string title(SettingsTab tab);
std::string_view symbol(SettingsTab tab);
}  // namespace SettingsTabs

namespace AppearancePreferences {
std::string title(AppearancePreference appearance);
// None follows the desktop.
std::optional<ColorScheme> colorScheme(AppearancePreference appearance);
}  // namespace AppearancePreferences

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::MenuBarMode> {
  using T = ombrelith::ui::MenuBarMode;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::icon, "icon"}, {T::figure, "figure"}, {T::graph, "graph"}, {T::stacked, "stacked"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::MenuBarMetric> {
  using T = ombrelith::ui::MenuBarMetric;
  static constexpr std::array<std::pair<T, std::string_view>, 6> values{{{T::cpu, "cpu"},
                                                                         {T::gpu, "gpu"},
                                                                         {T::memory, "memory"},
                                                                         {T::network, "network"},
                                                                         {T::temperature, "temperature"},
                                                                         {T::battery, "battery"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::SettingsTab> {
  using T = ombrelith::ui::SettingsTab;
  static constexpr std::array<std::pair<T, std::string_view>, 7> values{{{T::general, "general"},
                                                                         {T::customize, "customize"},
                                                                         {T::menuBar, "menuBar"},
                                                                         {T::alerts, "alerts"},
                                                                         {T::history, "history"},
                                                                         {T::helper, "helper"},
                                                                         {T::privacy, "privacy"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::AppearancePreference> {
  using T = ombrelith::ui::AppearancePreference;
  static constexpr std::array<std::pair<T, std::string_view>, 3> values{
      {{T::system, "system"}, {T::light, "light"}, {T::dark, "dark"}}};
};
