#include "Core/Records/Metric.h"

#include <cmath>
#include <mutex>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::string title(Metric metric) {
  switch (metric) {
    case Metric::cpu: return localized("CPU");
    case Metric::memory: return localized("Memory");
    case Metric::energy: return localized("Energy");
    case Metric::diskRead: return localized("Disk Read");
    case Metric::diskWrite: return localized("Disk Write");
    // Translators: metric: network bytes received.
    case Metric::netIn: return localized("Received");
    // Translators: metric: network bytes sent.
    case Metric::netOut: return localized("Sent");
    case Metric::gpu: return localized("GPU");
    // Translators: metric: Ombrelith's unitless estimate of an app's power draw.
    case Metric::energyImpact: return localized("Energy score");
    case Metric::cpuTemperature: return localized("CPU temperature");
    case Metric::gpuTemperature: return localized("GPU temperature");
    case Metric::fanSpeed: return localized("Fan speed");
    case Metric::thermalPressure: return localized("Thermal pressure");
    case Metric::batteryLevel: return localized("Battery level");
    case Metric::memoryPressure: return localized("Memory pressure");
    case Metric::swapUsed: return localized("Swap used");
    // Translators: metric: free space on the startup disk.
    case Metric::diskFree: return localized("Free space");
    // Translators: metric: share of time on battery power.
    case Metric::onBattery: return localized("On battery");
    // Translators: metric: the whole computer's power, in watts.
    case Metric::powerDraw: return localized("Power draw");
    // Translators: metric: the battery's temperature while it charges.
    case Metric::batteryTempCharging: return localized("While charging");
    // Translators: metric: the battery's temperature while it isn't charging.
    case Metric::batteryTempInUse: return localized("In use");
  }
  return {};
}

std::string_view csvName(Metric metric) {
  switch (metric) {
    case Metric::cpu: return "CPU (%)";
    case Metric::memory: return "Memory (bytes)";
    case Metric::energy: return "Power (mW)";
    case Metric::diskRead: return "Disk read (bytes/s)";
    case Metric::diskWrite: return "Disk write (bytes/s)";
    case Metric::netIn: return "Network in (bytes/s)";
    case Metric::netOut: return "Network out (bytes/s)";
    case Metric::gpu: return "GPU (%)";
    case Metric::energyImpact: return "Energy Impact";
    case Metric::cpuTemperature: return "CPU temperature (°C)";
    case Metric::gpuTemperature: return "GPU temperature (°C)";
    case Metric::fanSpeed: return "Fan (rpm)";
    case Metric::thermalPressure: return "Thermal pressure (0 nominal to 3 critical)";
    case Metric::batteryLevel: return "Battery level (%)";
    case Metric::memoryPressure: return "Memory pressure (%)";
    case Metric::swapUsed: return "Swap used (bytes)";
    case Metric::diskFree: return "Free space on the system disk (bytes)";
    case Metric::onBattery: return "On battery (share of the hour, 0 to 1)";
    case Metric::powerDraw: return "Power draw of the whole computer (mW)";
    case Metric::batteryTempCharging: return "Battery temperature while charging (°C)";
    case Metric::batteryTempInUse: return "Battery temperature while not charging (°C)";
  }
  return {};
}

std::string label(HistoryRange range) {
  switch (range) {
    // Translators: history range: 12 hours (h = hours).
    case HistoryRange::h12: return localized("12 h");
    // Translators: history range: 24 hours (h = hours).
    case HistoryRange::h24: return localized("24 h");
    // Translators: history range: 7 days (d = days).
    case HistoryRange::d7: return localized("7 d");
    // Translators: history range: 30 days (d = days).
    case HistoryRange::d30: return localized("30 d");
    // Translators: history range: 90 days (d = days).
    case HistoryRange::d90: return localized("90 d");
    // Translators: history range: 1 year (y = year).
    case HistoryRange::y1: return localized("1 y");
  }
  return {};
}

const std::string& title(MetricStatus status) {
  // Each level's title is resolved exactly once, even when several threads
  // ask at the same time.
  struct Titles {
    std::once_flag once[3];
    std::string text[3];
  };
  static Titles titles;
  const auto index = static_cast<std::size_t>(status);
  std::call_once(titles.once[index], [&] {
    // Translators: status of a metric, e.g. memory pressure.
    switch (status) {
      case MetricStatus::normal: titles.text[index] = localized("Normal"); break;
      case MetricStatus::elevated: titles.text[index] = localized("Elevated"); break;
      case MetricStatus::critical: titles.text[index] = localized("Critical"); break;
    }
  });
  return titles.text[index];
}

MetricStatus metricStatusForCPUPercent(double cpuPercent) {
  // NaN fails both comparisons and so reads normal.
  if (cpuPercent >= 85) return MetricStatus::critical;
  if (cpuPercent >= 50) return MetricStatus::elevated;
  return MetricStatus::normal;
}

MetricStatus metricStatusForDiskFreeFraction(double diskFreeFraction) {
  if (diskFreeFraction < 0.05) return MetricStatus::critical;
  if (diskFreeFraction < 0.1) return MetricStatus::elevated;
  return MetricStatus::normal;
}

}  // namespace ombrelith::core
