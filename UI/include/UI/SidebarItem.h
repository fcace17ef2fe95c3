#pragma once

// The pages of the main window, in sidebar order. The raw value is the page's
// identifier: navigation remembers it and the page shortcuts are named by it.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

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

// The localized title of a page.
const std::string& title(SidebarItem item);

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
