/*
 * Builds the entry texts for the settings pickers, with one settingsLabel() overload per
 * enumeration, called with each case in turn. Entries that stand for a number carry an example,
 * made from the constants below by core::Formatters, so the menu reads the same whatever this
 * computer measures. Each overload is a switch without a default: a value outside the listed cases
 * falls through to an empty text, and a compiler that warns about unhandled cases can point at a
 * newly added one.
 */
#include "UI/Pages/Settings/FigureLabels.h"

#include <chrono>

#include "Core/Records/Metric.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// The example values every computer shows, whatever it measures.
constexpr double labelMemoryUsed = 21'474'836'480;  // 20 GiB
// Percentages here run from 0 to 100, so this is 56 %, not a fraction.
constexpr double labelMemoryPercent = 56;
constexpr double labelDownload = 1'000'000;
constexpr double labelUpload = 114'000;
// Bytes, round in powers of ten: 412 GB, or about 384 GiB.
constexpr double labelDiskFree = 412'000'000'000;
constexpr double labelDiskPercent = 59;
constexpr double labelDiskRead = 12'000'000;
constexpr double labelDiskWrite = 3'000'000;
constexpr double labelBatteryPercent = 84;
constexpr double labelBatteryPower = 11'000;  // milliwatts

std::string labelAutomatic() { return uiText("Automatic"); }

// Formatted on first use and kept: the battery rows are drawn often.
const std::string& labelTimeLeft() {
  // 19,800 seconds are 5 hours 30 minutes. The call takes no locale, and the text stays as first
  // formatted until the program ends, so the locale given to settingsLabel() has no effect on it.
  static const std::string text = core::Formatters::duration(std::chrono::seconds(19'800));
  return text;
}

}  // namespace

std::string settingsLabel(core::TemperatureUnit unit, std::string_view locale) {
  switch (unit) {
    case core::TemperatureUnit::automatic:
      // The entry names the unit that automatic comes to in this locale, so the user need not pick
      // it to find out.
      return uiText("Automatic (%@)", std::string(core::Formatters::prefersFahrenheit(locale) ? "°F" : "°C"));
    case core::TemperatureUnit::celsius:
      return uiText("Celsius (°C)");
    case core::TemperatureUnit::fahrenheit:
      return uiText("Fahrenheit (°F)");
  }
  return {};
}

std::string settingsLabel(MemoryFigure figure, std::string_view locale) {
  switch (figure) {
    case MemoryFigure::automatic:
      return labelAutomatic();
    case MemoryFigure::used:
      return uiText("Used (%@)", core::Formatters::memory(labelMemoryUsed, locale));
    case MemoryFigure::percent:
      return uiText("Percentage (%@)", core::Formatters::percent(labelMemoryPercent, 0, locale));
    case MemoryFigure::pressure:
      // Pressure is a status, not a number, so the example is the title of the normal status.
      return uiText("Pressure (%@)", core::title(core::MetricStatus::normal));
  }
  return {};
}

std::string settingsLabel(NetworkFigure figure, std::string_view locale) {
  switch (figure) {
    case NetworkFigure::automatic:
      return labelAutomatic();
    case NetworkFigure::both:
      // One inserted text, so translators see one placeholder.
      return uiText("Download and upload (%@)", core::Formatters::download(labelDownload, false, locale) + " · " +
                                                    core::Formatters::upload(labelUpload, false, locale));
    case NetworkFigure::download:
      return uiText("Download (%@)", core::Formatters::download(labelDownload, false, locale));
    case NetworkFigure::upload:
      return uiText("Upload (%@)", core::Formatters::upload(labelUpload, false, locale));
  }
  return {};
}

std::string settingsLabel(DiskFigure figure, std::string_view locale) {
  switch (figure) {
    case DiskFigure::automatic:
      return labelAutomatic();
    case DiskFigure::free:
      return uiText("Free (%@ free)", core::Formatters::bytes(labelDiskFree, locale));
    case DiskFigure::percentUsed:
      return uiText("Percentage used (%@)", core::Formatters::percent(labelDiskPercent, 0, locale));
    case DiskFigure::activity:
      // Two placeholders, filled in order: read first, then write.
      return uiText("Activity (%@ read · %@ write)", core::Formatters::rate(labelDiskRead, locale),
                    core::Formatters::rate(labelDiskWrite, locale));
  }
  return {};
}

std::string settingsLabel(BatteryFigure figure, std::string_view locale) {
  switch (figure) {
    case BatteryFigure::automatic:
      return labelAutomatic();
    case BatteryFigure::percent:
      return uiText("Percentage (%@)", core::Formatters::percent(labelBatteryPercent, 0, locale));
    case BatteryFigure::timeLeft:
      return uiText("Time left (%@)", labelTimeLeft());
    case BatteryFigure::percentAndTime:
      return uiText("Percentage and time (%@ · %@)", core::Formatters::percent(labelBatteryPercent, 0, locale),
                    labelTimeLeft());
    case BatteryFigure::power:
      return uiText("Power draw (%@)", core::Formatters::power(labelBatteryPower, locale));
  }
  return {};
}

// The locale is unnamed because these labels hold no number. The parameter stays so that the
// overloads can all be called alike.
std::string settingsLabel(TemperatureFigure figure, std::string_view) {
  switch (figure) {
    case TemperatureFigure::automatic:
      return labelAutomatic();
    case TemperatureFigure::cpu:
      return uiText("CPU");
    case TemperatureFigure::gpu:
      return uiText("GPU");
    case TemperatureFigure::hottest:
      return uiText("Hottest sensor");
  }
  return {};
}

}  // namespace ombrelith::ui
