#pragma once

// Which figure the user wants shown for memory, network, disk, battery and
// temperature, wherever one figure stands for the whole metric.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::ui {

enum class MemoryFigure { automatic, used, percent, pressure };
enum class NetworkFigure { automatic, both, download, upload };
enum class DiskFigure { automatic, free, percentUsed, activity };
enum class BatteryFigure { automatic, percent, timeLeft, percentAndTime, power };
enum class TemperatureFigure { automatic, cpu, gpu, hottest };

struct FigureChoices {
  MemoryFigure memory = MemoryFigure::automatic;
  NetworkFigure network = NetworkFigure::automatic;
  DiskFigure disk = DiskFigure::automatic;
  BatteryFigure battery = BatteryFigure::automatic;
  TemperatureFigure temperature = TemperatureFigure::automatic;
  friend bool operator==(const FigureChoices&, const FigureChoices&) = default;
};
OMBRELITH_RECORD(FigureChoices, memory, network, disk, battery, temperature);

// The temperature in degrees Celsius a choice picks from a tick's sensor
// readings: automatic and cpu read the sensor "cpu", gpu the sensor "gpu",
// hottest the highest finite reading. None without readings.
std::optional<double> celsius(TemperatureFigure choice, const std::optional<core::SensorStats>& sensors);

// The five choices as the user stored them under "memoryFigure",
// "networkFigure", "diskFigure", "batteryFigure" and "temperatureFigure",
// each as its case name; anything else stored (another text, another kind)
// reads as automatic.
class StoredFigureChoices {
 public:
  explicit StoredFigureChoices(core::Preferences& defaults) : defaults_(defaults) {}

  FigureChoices value() const;
  // Calls back after any of the five keys changes, while the answer lives.
  [[nodiscard]] std::vector<core::Preferences::Subscription> observe(std::function<void()> changed) const;

 private:
  core::Preferences& defaults_;
};

// The rows of the tray window's overview, in the order shown.
enum class OverviewRow { uptime, cpu, gpu, memory, disk, network, battery, temperature };

std::string overviewRowTitle(OverviewRow row);
// The rows the user hid, kept as one text under "overviewHiddenRows": the
// rows' names in the order above, joined by "," ("" for none). Reading keeps
// every piece that is exactly a row's name and ignores the rest.
std::set<OverviewRow> hiddenOverviewRows(std::string_view text);
std::string hiddenOverviewRowsText(const std::set<OverviewRow>& rows);

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::MemoryFigure> {
  using T = ombrelith::ui::MemoryFigure;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::automatic, "automatic"}, {T::used, "used"}, {T::percent, "percent"}, {T::pressure, "pressure"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::NetworkFigure> {
  using T = ombrelith::ui::NetworkFigure;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::automatic, "automatic"}, {T::both, "both"}, {T::download, "download"}, {T::upload, "upload"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::DiskFigure> {
  using T = ombrelith::ui::DiskFigure;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::automatic, "automatic"}, {T::free, "free"}, {T::percentUsed, "percentUsed"}, {T::activity, "activity"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::BatteryFigure> {
  using T = ombrelith::ui::BatteryFigure;
  static constexpr std::array<std::pair<T, std::string_view>, 5> values{{{T::automatic, "automatic"},
                                                                         {T::percent, "percent"},
                                                                         {T::timeLeft, "timeLeft"},
                                                                         {T::percentAndTime, "percentAndTime"},
                                                                         {T::power, "power"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::TemperatureFigure> {
  using T = ombrelith::ui::TemperatureFigure;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::automatic, "automatic"}, {T::cpu, "cpu"}, {T::gpu, "gpu"}, {T::hottest, "hottest"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::OverviewRow> {
  using T = ombrelith::ui::OverviewRow;
  static constexpr std::array<std::pair<T, std::string_view>, 8> values{{{T::uptime, "uptime"},
                                                                         {T::cpu, "cpu"},
                                                                         {T::gpu, "gpu"},
                                                                         {T::memory, "memory"},
                                                                         {T::disk, "disk"},
                                                                         {T::network, "network"},
                                                                         {T::battery, "battery"},
                                                                         {T::temperature, "temperature"}}};
};
