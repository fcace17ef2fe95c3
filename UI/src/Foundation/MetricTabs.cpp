/*
 * Answers what the interface needs to know about a metric tab: its stable text name, title,
 * symbol, sidebar item, core metric and current status. The functions are independent lookups that
 * keep no state besides one cached title, and the status is worked out afresh from the snapshot
 * passed in. In the switches over a tab, battery breaks out and its answer follows the switch, so
 * a value outside the listed cases gets battery's answer too.
 */
#include "UI/Foundation/MetricTabs.h"

#include "Foundation/Texts.h"
#include "UI/Foundation/SidebarItem.h"

namespace ombrelith::ui {

namespace {

SidebarItem metricTabSidebarItem(MetricTab tab) {
  switch (tab) {
    case MetricTab::cpu:
      return SidebarItem::cpu;
    case MetricTab::gpu:
      return SidebarItem::gpu;
    case MetricTab::memory:
      return SidebarItem::memory;
    case MetricTab::disk:
      return SidebarItem::disk;
    case MetricTab::network:
      return SidebarItem::network;
    case MetricTab::battery:
      break;
  }
  return SidebarItem::battery;
}

// Both limits are inclusive: 85 is critical, 84.9 and 50 are elevated, 49.9 is normal.
core::MetricStatus metricTabLoadStatus(double percent) {
  if (percent >= 85) return core::MetricStatus::critical;
  if (percent >= 50) return core::MetricStatus::elevated;
  return core::MetricStatus::normal;
}

}  // namespace

namespace MetricTabs {

std::string_view name(MetricTab tab) {
  switch (tab) {
    case MetricTab::cpu:
      return "cpu";
    case MetricTab::gpu:
      return "gpu";
    case MetricTab::memory:
      return "memory";
    case MetricTab::disk:
      return "disk";
    case MetricTab::network:
      return "network";
    case MetricTab::battery:
      break;
  }
  return "battery";
}

// Inverts name() by trying each tab in turn, so the two cannot drift apart. The match is exact and
// case-sensitive: "cpu" is found, "CPU" gives nullopt.
std::optional<MetricTab> fromName(std::string_view text) {
  for (const auto tab : all)
    if (name(tab) == text) return tab;
  return std::nullopt;
}

const std::string& title(MetricTab tab) { return ui::title(metricTabSidebarItem(tab)); }

// The wording for a computer without a battery is looked up once, on first need, and kept in a
// static so that the returned reference outlives the call.
const std::string& title(MetricTab tab, bool hasBattery) {
  if (tab == MetricTab::battery && !hasBattery) {
    // Translator: the Battery tab on a computer without a battery.
    static const std::string energy = uiText("Energy");
    return energy;
  }
  return title(tab);
}

std::string_view symbol(MetricTab tab, bool hasBattery) {
  switch (tab) {
    case MetricTab::cpu:
      return "cpu";
    case MetricTab::gpu:
      return "cube.transparent";
    case MetricTab::memory:
      return "memorychip";
    case MetricTab::disk:
      return "internaldrive";
    case MetricTab::network:
      return "network";
    case MetricTab::battery:
      break;
  }
  return hasBattery ? "battery.75percent" : "bolt";
}

core::Metric metric(MetricTab tab) {
  switch (tab) {
    case MetricTab::cpu:
      return core::Metric::cpu;
    case MetricTab::gpu:
      return core::Metric::gpu;
    case MetricTab::memory:
      return core::Metric::memory;
    case MetricTab::disk:
      return core::Metric::diskWrite;
    case MetricTab::network:
      return core::Metric::netIn;
    case MetricTab::battery:
      break;
  }
  return core::Metric::energyImpact;
}

bool hasPercentScale(MetricTab tab) { return tab != MetricTab::disk && tab != MetricTab::network; }

// An empty result means there is nothing to judge: no GPU reading, no boot volume, no battery, or
// the network tab, which has no status at all.
std::optional<core::MetricStatus> status(MetricTab tab, const core::Snapshot& snapshot) {
  const auto& system = snapshot.system;
  switch (tab) {
    case MetricTab::cpu:
      return metricTabLoadStatus(system.cpu.totalPercent);
    case MetricTab::gpu:
      if (!system.gpu) return std::nullopt;
      return metricTabLoadStatus(system.gpu->utilizationPercent);
    case MetricTab::memory:
      switch (system.memory.pressure) {
        case core::MemoryPressure::normal:
          return core::MetricStatus::normal;
        case core::MemoryPressure::warning:
          return core::MetricStatus::elevated;
        case core::MemoryPressure::critical:
          return core::MetricStatus::critical;
      }
      return core::MetricStatus::normal;
    case MetricTab::disk: {
      const auto boot = system.disk.bootVolume();
      if (!boot) return std::nullopt;
      // Settled before the division below, which would otherwise divide by zero.
      if (boot->totalBytes == 0) return core::MetricStatus::critical;
      // The share left free, from 0 to 1. With 8 of 100 bytes free it is 0.08, which is elevated;
      // 4 of 100 is critical, and exactly a tenth is normal.
      const double free = static_cast<double>(boot->freeBytes) / static_cast<double>(boot->totalBytes);
      if (free < 0.05) return core::MetricStatus::critical;
      if (free < 0.1) return core::MetricStatus::elevated;
      return core::MetricStatus::normal;
    }
    case MetricTab::network:
      return std::nullopt;
    case MetricTab::battery:
      break;
  }
  if (!system.battery) return std::nullopt;
  return system.battery->status();
}

}  // namespace MetricTabs

}  // namespace ombrelith::ui
