#pragma once

// The pages of the main window, in sidebar order. The raw value is the page's
// identifier: navigation remembers it and the page shortcuts are named by it,
// so identifiers never change. Every list of pages (sidebar, menus, hot keys)
// keeps this order.

#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

enum class SidebarItem {
  overview,
  checkup,
  cpu,
  gpu,
  memory,
  disk,
  network,
  battery,
  projects,
  agents,
  storage,
  startup,
  security,
  volume,
  devices,
  alerts,
  history,
};

// The three groups of the sidebar, in order; the first has no header.
enum class SidebarSection { top, metrics, more };

// The localized title of a page ("Sound" for the volume page).
const std::string& title(SidebarItem item);
// The title as the user's machine reads it: the battery page is "Energy" on
// a machine without a battery.
const std::string& title(SidebarItem item, bool hasBattery);
// The symbol name of a page, and "bolt" for the battery page on a machine
// without a battery.
std::string_view symbol(SidebarItem item);
std::string_view symbol(SidebarItem item, bool hasBattery);
SidebarSection section(SidebarItem item);
// The localized header of a section; none for the top one.
const std::optional<std::string>& title(SidebarSection section);
// The page's colour: the six metric pages follow the shared metric palette
// at each call, the others keep their fixed colour.
QColor tint(SidebarItem item, ColorScheme scheme);
// The metric tab a page shows; none for the eleven other pages. Whether a
// page is a metric page is decided here alone.
std::optional<MetricTab> metricTab(SidebarItem item);

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::SidebarItem> {
  using S = ombrelith::ui::SidebarItem;
  static constexpr std::array<std::pair<S, std::string_view>, 17> values{{
      {S::overview, "overview"},
      {S::checkup, "checkup"},
      {S::cpu, "cpu"},
      {S::gpu, "gpu"},
      {S::memory, "memory"},
      {S::disk, "disk"},
      {S::network, "network"},
      {S::battery, "battery"},
      {S::projects, "projects"},
      {S::agents, "agents"},
      {S::storage, "storage"},
      {S::startup, "startup"},
      {S::security, "security"},
      {S::volume, "volume"},
      {S::devices, "devices"},
      {S::alerts, "alerts"},
      {S::history, "history"},
  }};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::SidebarSection> {
  using S = ombrelith::ui::SidebarSection;
  static constexpr std::array<std::pair<S, std::string_view>, 3> values{{
      {S::top, "top"},
      {S::metrics, "metrics"},
      {S::more, "more"},
  }};
};
