/*
 * Turns the enums behind the tray, settings-tab and appearance choices into display texts, symbols
 * and colour schemes, and holds the rules for the stacked metric list. The switches return from
 * each case, with a plain fallback after them for a value outside the enum. Metric titles and
 * short labels are built once and handed out by reference, while the other texts are looked up at
 * each call. The stacked list is stored as comma-separated text: stackedList reads it, toggled
 * works out a changed copy and stackedText writes it back.
 */
#include "UI/Shared/Live/SettingsChoices.h"

#include <algorithm>
#include <mutex>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// A text with its own lookup key: the catalog's text for the key, else the
// English default.
std::string keyedMenuBarText(std::string_view key, std::string_view fallback) {
  // A result equal to the key counts as no entry, so a raw key such as menubar.cpu is not shown to
  // the user.
  std::string text = uiText(key);
  return text == key ? std::string(fallback) : text;
}

// Fills the whole array at the first call and only reads it afterwards, so a later change of
// language does not reach these texts. The returned reference lives as long as the array, which
// both callers keep static. The array is indexed by enum value, so a seventh metric needs a larger
// array here and in both callers.
template <class Build>
const std::string& keptMenuBarText(MenuBarMetric metric, std::array<std::string, 6>& texts, std::once_flag& once,
                                   Build build) {
  // Threads that arrive during the first call wait here until the array is full. If build throws,
  // the flag stays unset and the next call tries again.
  std::call_once(once, [&] {
    for (auto each : core::allCases<MenuBarMetric>()) texts[static_cast<std::size_t>(each)] = build(each);
  });
  return texts[static_cast<std::size_t>(metric)];
}

}  // namespace

namespace MenuBarModes {

std::string title(MenuBarMode mode) {
  switch (mode) {
    case MenuBarMode::icon:
      return uiText("Icon");
    case MenuBarMode::figure:
      return uiText("Figure");
    case MenuBarMode::graph:
      return uiText("Graph");
    case MenuBarMode::stacked:
      return uiText("Stacked");
  }
  return {};
}

std::string detail(MenuBarMode mode) {
  if (mode == MenuBarMode::icon) return uiText("Changes only when your computer is under strain. The lightest option.");
  return uiText(
      "With no window open, checks every 10 seconds and redraws when a figure changes noticeably, at least once a "
      "minute. With a window open, it follows Update while a window is open in General.");
}

double idleCPUPercent(MenuBarMode mode) {
  switch (mode) {
    case MenuBarMode::icon:
      return 0.09;
    case MenuBarMode::figure:
      return 0.18;
    case MenuBarMode::graph:
      return 0.24;
    case MenuBarMode::stacked:
      return 0.10;
  }
  return 0;
}

// The icon is the yardstick, so it gets no note of its own. For graph the note compares 0.24 with
// 0.09, and two decimals keep such small figures apart.
std::optional<std::string> idleCostNote(MenuBarMode mode, std::string_view locale) {
  if (mode == MenuBarMode::icon) return std::nullopt;
  return uiText("Idle cost: about %@ of one core, against %@ for the icon.",
                core::Formatters::percent(idleCPUPercent(mode), 2, locale),
                core::Formatters::percent(idleCPUPercent(MenuBarMode::icon), 2, locale));
}

}  // namespace MenuBarModes

namespace MenuBarMetrics {

const std::string& title(MenuBarMetric metric) {
  static std::array<std::string, 6> titles;
  static std::once_flag once;
  return keptMenuBarText(metric, titles, once, [](MenuBarMetric each) {
    switch (each) {
      case MenuBarMetric::cpu:
        return uiText("CPU");
      case MenuBarMetric::gpu:
        return uiText("GPU");
      case MenuBarMetric::memory:
        return uiText("Memory");
      case MenuBarMetric::network:
        return uiText("Network");
      case MenuBarMetric::temperature:
        return uiText("Temperature");
      case MenuBarMetric::battery:
        return uiText("Battery");
    }
    return std::string();
  });
}

const std::string& shortLabel(MenuBarMetric metric) {
  static std::array<std::string, 6> labels;
  static std::once_flag once;
  return keptMenuBarText(metric, labels, once, [](MenuBarMetric each) {
    switch (each) {
      case MenuBarMetric::cpu:
        // A key of its own lets this label be translated apart from title, which looks up plain
        // "CPU".
        return keyedMenuBarText("menubar.cpu", "CPU");
      case MenuBarMetric::gpu:
        return keyedMenuBarText("menubar.gpu", "GPU");
      case MenuBarMetric::memory:
        return uiText("MEM");
      case MenuBarMetric::network:
        return uiText("NET");
      case MenuBarMetric::temperature:
        return uiText("TMP");
      case MenuBarMetric::battery:
        return uiText("BAT");
    }
    return std::string();
  });
}

// Temperature is drawn as cpu in a graph. The stored metric is not touched, so going back to the
// figure look brings temperature back.
MenuBarMetric graphMetric(MenuBarMetric metric) {
  return metric == MenuBarMetric::temperature ? MenuBarMetric::cpu : metric;
}

std::vector<MenuBarMetric> stackedList(std::string_view text) {
  std::vector<MenuBarMetric> metrics;
  std::size_t start = 0;
  // The bound includes size() so that the piece after the last comma is read too. There comma is
  // clamped to size(), and start then becomes size() + 1, which ends the loop.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const auto metric = core::fromString<MenuBarMetric>(text.substr(start, comma - start));
    // Unknown names are dropped, and a repeated metric keeps its first place.
    if (metric && std::find(metrics.begin(), metrics.end(), *metric) == metrics.end()) metrics.push_back(*metric);
    start = comma + 1;
  }
  // Cut only after repeats are gone, so that they use up no places.
  if (metrics.size() > stackedLimit) metrics.resize(stackedLimit);
  return metrics;
}

std::string stackedText(std::span<const MenuBarMetric> metrics) {
  std::string text;
  for (auto metric : metrics) {
    if (!text.empty()) text += ',';
    text += core::toString(metric);
  }
  return text;
}

std::vector<MenuBarMetric> toggled(MenuBarMetric metric, bool on, std::span<const MenuBarMetric> current) {
  const bool present = std::find(current.begin(), current.end(), metric) != current.end();
  std::vector<MenuBarMetric> unchanged(current.begin(), current.end());
  // A full list refuses a new metric, while turning on one that is already listed passes.
  if (on && !present && current.size() >= stackedLimit) return unchanged;
  std::vector<MenuBarMetric> result;
  // Walking all the cases puts the result in enum order, whatever the order of current or of the
  // clicks.
  for (auto each : core::allCases<MenuBarMetric>()) {
    const bool wanted = each == metric ? on : std::find(current.begin(), current.end(), each) != current.end();
    if (wanted) result.push_back(each);
  }
  // Turning off the only metric would leave nothing to show, so the old list is kept.
  return result.empty() ? unchanged : result;
}

}  // namespace MenuBarMetrics

namespace SettingsTabs {

std::string title(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return uiText("General");
    case SettingsTab::customize:
      return uiText("Customize");
    case SettingsTab::menuBar:
      return uiText("Tray");
    case SettingsTab::alerts:
      return uiText("Alerts");
    case SettingsTab::history:
      return uiText("History");
    case SettingsTab::helper:
      return uiText("Helper");
    case SettingsTab::privacy:
      return uiText("Privacy");
  }
  return {};
}

std::string_view symbol(SettingsTab tab) {
  // Indexed by enum value, so the order must follow the declaration of SettingsTab, and a new tab
  // needs its entry at the matching place.
  static constexpr std::array<std::string_view, 7> symbols{
      "gearshape", "paintpalette", "menubar.rectangle", "bell.badge", "clock.arrow.circlepath", "lock.shield", "lock"};
  return symbols[static_cast<std::size_t>(tab)];
}

}  // namespace SettingsTabs

namespace AppearancePreferences {

std::string title(AppearancePreference appearance) {
  switch (appearance) {
    case AppearancePreference::system:
      return keyedMenuBarText("appearance.system", "System");
    case AppearancePreference::light:
      return uiText("Light");
    case AppearancePreference::dark:
      return uiText("Dark");
  }
  return {};
}

std::optional<ColorScheme> colorScheme(AppearancePreference appearance) {
  switch (appearance) {
    case AppearancePreference::system:
      return std::nullopt;
    case AppearancePreference::light:
      return ColorScheme::light;
    case AppearancePreference::dark:
      return ColorScheme::dark;
  }
  return std::nullopt;
}

}  // namespace AppearancePreferences

}  // namespace ombrelith::ui
