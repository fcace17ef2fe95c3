/*
 * Turns a snapshot into the texts a metric tab shows: a list of labelled figures, a headline with
 * the number behind it, a caption, and a compact headline on one line. figures() hands each tab to
 * its own function, while the other three switch on the tab and then on the user's choice of
 * figure. These have to treat the choices alike, because a caption continues the phrase its
 * headline begins, and compactHeadline() builds on the headline's text. A reading that is missing
 * gives a dash, a word such as "Unavailable", or no row.
 */
#include "UI/Foundation/MetricFigures.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Platform/DrmGraphics.h"
#include "Platform/MemoryInfo.h"
#include "Platform/NvidiaManagement.h"

namespace ombrelith::ui {

namespace {

namespace fmt = core::Formatters;

// Stands in for a value that has no reading, so it can't be taken for a zero.
constexpr const char* figureDash = "\u2013";

// Fixed labels and help texts are looked up once and kept for the run.
#define OMBRELITH_FIGURE_TEXT(name, key)         \
  const std::string& name() {                    \
    static const std::string text = uiText(key); \
    return text;                                 \
  }
// The lookup happens at the first call, so the catalog has to be ready by then; a text looked up
// too early would stay.
OMBRELITH_FIGURE_TEXT(figureUser, "User")
OMBRELITH_FIGURE_TEXT(figureSystem, "System")
OMBRELITH_FIGURE_TEXT(figureIdle, "Idle")
OMBRELITH_FIGURE_TEXT(figureLoadAverage, "Load average")
OMBRELITH_FIGURE_TEXT(figureLoadHelp,
                      "How many processes were running or waiting for the CPU, averaged over the last 1, 5, and 15 "
                      "minutes.")
OMBRELITH_FIGURE_TEXT(figureDiskRateHelp,
                      "How much is read from or written to disk each second, in bytes (B/s). 1 MB is 1,000 kB, as "
                      "Files counts.")
OMBRELITH_FIGURE_TEXT(figureNetworkHelp,
                      "In bytes per second (B/s), like file sizes. Internet speeds are usually given in bits per "
                      "second (bps): 8 bits make a byte, so 100 Mbps is about 12.5 MB/s.")
#undef OMBRELITH_FIGURE_TEXT

// A text under a key of its own, English when the catalog has no entry.
std::string figureKeyedText(std::string_view key, std::string_view english) {
  // A lookup that gives back the key itself counts as no entry. Without this test the user would
  // read "network.interface.none" instead of "None".
  const auto text = uiStrings().translation(key);
  return std::string(text == key ? english : text);
}

std::string figurePercent(double value) { return fmt::percent(value, 0); }

double figureMemoryPercent(const core::MemoryStats& memory) {
  // Without a total the share is 0, which avoids a division by zero and a NaN in the headline.
  if (memory.totalBytes == 0) return 0;
  return static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
}

std::string figureVolumeName(const std::optional<core::VolumeStats>& boot) {
  // Translator: stands for the startup volume when none is known.
  return boot ? boot->name : uiText("startup disk");
}

}  // namespace

std::string Figure::hoverText() const {
  // Translator: a help tag on a figure, its label then its value, for example Wired: 3.2 GB.
  auto text = uiText("%1$@: %2$@", label, value);
  if (help) text += "\n" + *help;
  return text;
}

namespace MetricFigures {

std::vector<Figure> cpuFigures(const core::CPUStats& cpu) {
  // Idle is what the total leaves, not what user and system leave: a total of 37 gives 63. It is
  // held at 0 should the total go above 100.
  std::vector<Figure> list{{figureUser(), figurePercent(cpu.userPercent), {}},
                           {figureSystem(), figurePercent(cpu.systemPercent), {}},
                           {figureIdle(), figurePercent(std::max(0.0, 100 - cpu.totalPercent)), {}}};
  for (const auto& cluster : cpu.clusters) {
    // The format uses %lld, so the count is passed as a 64-bit signed number.
    const auto cores = static_cast<std::int64_t>(cluster.coreIndexes.size());
    Figure row{{}, figurePercent(cluster.percent), {}};
    // The names are compared as untranslated identifiers. A cluster with another name is shown
    // under that name and gets no help text.
    if (cluster.name == "Super") {
      row.label = uiText("Super cores (%lld)", cores);
      row.help = uiText("The fastest cores. %@ gives them the most demanding work.", core::systemName());
    } else if (cluster.name == "Performance") {
      row.label = uiText("Performance cores (%lld)", cores);
      row.help = uiText("Fast cores for work that needs to finish quickly.");
    } else if (cluster.name == "Efficiency") {
      row.label = uiText("Efficiency cores (%lld)", cores);
      row.help = uiText("Low-power cores for background work. They save energy.");
    } else {
      row.label = uiText("%@ cores (%lld)", cluster.name, cores);
    }
    list.push_back(std::move(row));
  }
  list.push_back({figureLoadAverage(), fmt::loadAverage(cpu.loadAverage), figureLoadHelp()});
  return list;
}

// The search runs at the first call and its result, even "nothing found", is kept until the
// program ends. A change to the driver or library shows only after a restart.
std::optional<GPUAbsence> gpuAbsence() {
  static const std::optional<GPUAbsence> absence = []() -> std::optional<GPUAbsence> {
    const auto found = platform::graphicsAbsence({}, platform::NvidiaManagement::libraryName);
    if (!found) return std::nullopt;
    // Having no default lets the compiler point out a case added to the enum later. The return
    // after the switch serves a value outside it.
    switch (*found) {
      case platform::GraphicsAbsence::noCard:
        return GPUAbsence::noCard;
      case platform::GraphicsAbsence::nvidiaLibraryMissing:
        return GPUAbsence::nvidiaLibraryMissing;
      case platform::GraphicsAbsence::driverReportsNone:
        return GPUAbsence::driverReportsNone;
    }
    return std::nullopt;
  }();
  return absence;
}

std::optional<std::string> gpuAbsenceText(const core::Snapshot& snapshot, std::optional<GPUAbsence> absence) {
  // A GPU in the snapshot outweighs the kept absence, which may date from before its figures
  // arrived. No text is given either when no reason is known.
  if (snapshot.system.gpu || !absence) return std::nullopt;
  switch (*absence) {
    case GPUAbsence::noCard:
      return uiText("This computer has no GPU.");
    case GPUAbsence::nvidiaLibraryMissing:
      return uiText(
          "NVIDIA's driver gives GPU figures only through its management library (%@), which isn't installed.",
          std::string(platform::NvidiaManagement::libraryName));
    case GPUAbsence::driverReportsNone:
      return uiText("This computer's graphics driver doesn't report how busy the GPU is.");
  }
  return std::nullopt;
}

std::vector<Figure> gpuFigures(const core::Snapshot& snapshot) {
  const auto& gpu = snapshot.system.gpu;
  if (!gpu) return {{uiText("GPU"), uiText("Unavailable"), {}}};
  std::vector<Figure> list{
      {uiText("Memory in use"), gpu->memoryInUseBytes ? fmt::memory(*gpu->memoryInUseBytes) : figureDash, {}}};
  // Points into snapshot.apps, which outlives this call. Apps below 0.5 percent are passed over,
  // as they would read as 0%. The comparison is strict, so of two apps at 12 percent the first one
  // stays.
  const core::AppAggregate* top = nullptr;
  for (const auto& app : snapshot.apps)
    if (app.gpuPercent && *app.gpuPercent >= 0.5 && (!top || *app.gpuPercent > *top->gpuPercent)) top = &app;
  if (top) list.push_back({uiText("Most used by"), top->app.name + " " + figurePercent(*top->gpuPercent), {}});
  // Only the first temperature whose id is "gpu" is taken. Its label is built from the reading's
  // own name.
  if (snapshot.system.sensors)
    for (const auto& reading : snapshot.system.sensors->temperatures)
      if (reading.id == "gpu") {
        list.push_back({uiText("%@ temperature", reading.name),
                        fmt::temperature(reading.celsius, {}, core::currentTemperatureUnit()),
                        {}});
        break;
      }
  return list;
}

CompressedMemory compressedMemory() {
  // Whether zram serves as swap does not change while the app runs.
  static const CompressedMemory kind =
      platform::readZramSwapMemory() ? CompressedMemory::zram : CompressedMemory::zswap;
  return kind;
}

// The kind of compression changes only the label of its row; the number comes from the same field
// either way.
std::vector<Figure> memoryFigures(const core::MemoryStats& memory, CompressedMemory compressed) {
  return {
      {uiText("App memory"), fmt::memory(memory.appBytes),
       uiText("Memory your apps and their processes are using right now.")},
      // Translator: memory the kernel holds for itself (Linux's "wired" memory).
      {uiText("Kernel"), fmt::memory(memory.wiredBytes),
       uiText("Memory %@ keeps for itself. It can't be compressed or moved to disk.", core::systemName())},
      {compressed == CompressedMemory::zram ? uiText("Compressed (zram)") : uiText("Compressed (zswap)"),
       fmt::memory(memory.compressedBytes),
       uiText("Memory %@ squeezed to make room, instead of writing it to disk.", core::systemName())},
      {uiText("Cached files"), fmt::memory(memory.cachedFilesBytes),
       uiText("Recently used files kept in memory so they open faster. %@ frees it as soon as apps need it.",
              core::systemName())},
      {uiText("Swap used"), fmt::memory(memory.swapUsedBytes),
       uiText("Memory written to disk because RAM was full. A lot of it slows your computer down.")},
      {uiText("Pressure"), core::title(memory.status()),
       uiText("How hard %@ is working to find free memory. Normal is fine, even when memory looks full.",
              core::systemName())},
  };
}

std::vector<Figure> diskFigures(const core::DiskStats& disk) {
  std::vector<Figure> list{{uiText("Reading"), fmt::rate(disk.readBPS), figureDiskRateHelp()},
                           {uiText("Writing"), fmt::rate(disk.writeBPS), figureDiskRateHelp()}};
  // Capacity and free share describe the startup volume, and both rows are left out when there is
  // none. With 250 of 1000 bytes free the share is 25 percent; a volume of size 0 gives 0 instead
  // of dividing by it.
  if (const auto boot = disk.bootVolume()) {
    list.push_back({uiText("Capacity"), fmt::bytes(boot->totalBytes), {}});
    const double free =
        boot->totalBytes == 0 ? 0 : static_cast<double>(boot->freeBytes) / static_cast<double>(boot->totalBytes) * 100;
    list.push_back({uiText("Free"), figurePercent(free), {}});
  }
  // Starts past the first volume and stops before index 3, so a list of five volumes adds rows for
  // the second and third only.
  for (std::size_t i = 1; i < disk.volumes.size() && i < 3; ++i)
    // Translator: free space on a volume.
    list.push_back({disk.volumes[i].name, uiText("%@ free", fmt::bytes(disk.volumes[i].freeBytes)), {}});
  return list;
}

std::vector<Figure> networkFigures(const std::optional<std::string>& interface, double download, double upload) {
  return {{uiText("Download"), fmt::rate(download), figureNetworkHelp()},
          {uiText("Upload"), fmt::rate(upload), figureNetworkHelp()},
          {uiText("Interface"), interface ? *interface : figureKeyedText("network.interface.none", "None"), {}}};
}

std::string powerSourceText(const core::BatteryStats& battery) {
  if (battery.source == core::BatteryStats::PowerSource::battery)
    return uiText("Battery");           // Translator: power source.
  auto text = uiText("Power adapter");  // Translator: power source.
  // The rating is in watts while fmt::power() takes milliwatts, so 65 W is passed as 65000. It is
  // added only when the adapter reports it.
  if (battery.adapterWatts) text += " \u00b7 " + fmt::power(*battery.adapterWatts * 1000);
  return text;
}

std::vector<Figure> batteryFigures(const core::BatteryStats& battery, std::optional<double> appsPowerMW) {
  // Kept in milliwatts like appsPowerMW, converted from watts. The load of the whole system is
  // preferred, and the battery's power draw is used only when that load is missing.
  std::optional<double> draw;
  if (battery.systemLoadWatts)
    draw = *battery.systemLoadWatts * 1000;
  else if (battery.powerDrawWatts)
    draw = *battery.powerDrawWatts * 1000;
  std::vector<Figure> list;
  // The help explains the charger's rating, so it is given only when there is a rating. It depends
  // on the wattage alone, not on the source in use.
  list.push_back({uiText("Source"), powerSourceText(battery),
                  battery.adapterWatts ? std::optional(uiText("The charger's rating in watts (W): the most power it "
                                                              "can deliver."))
                                       : std::nullopt});
  list.push_back(
      {uiText("Time remaining"), battery.timeRemaining ? fmt::duration(*battery.timeRemaining) : figureDash, {}});
  list.push_back({uiText("Cycle count"), battery.cycleCount ? std::to_string(*battery.cycleCount) : figureDash,
                  uiText("One cycle is a full battery's worth of charge used, all at once or over several days.")});
  list.push_back({uiText("Max capacity"),
                  battery.maxCapacityPercent ? figurePercent(*battery.maxCapacityPercent) : figureDash,
                  uiText("How much charge the battery holds now, compared with when it was new.")});
  list.push_back(
      {uiText("Power draw"), draw ? fmt::power(*draw) : figureDash,
       uiText("What your whole computer is using right now, display included. Plugged in, it comes from the "
              "charger; otherwise from the battery. Watts (W) measure power: 1 W is 1,000 milliwatts (mW).")});
  list.push_back({uiText("Apps' power"), appsPowerMW ? fmt::power(*appsPowerMW) : uiText("Unavailable"),
                  uiText("Power all apps draw together.")});
  return list;
}

std::vector<Figure> sensorFigures(const std::optional<core::SensorStats>& sensors) {
  std::vector<Figure> list;
  if (!sensors) return list;
  for (const auto& reading : sensors->temperatures)
    list.push_back({uiText("%@ temperature", reading.name),
                    fmt::temperature(reading.celsius, {}, core::currentTemperatureUnit()),
                    {}});
  // Without fans there is no row at all, rather than a label with an empty value.
  if (sensors->fans.empty()) return list;
  // All fans share one row, their speeds separated by dots. A fan at 1200.4 is rounded to 1200
  // rpm, and one at 0.3 reads as off.
  std::string value;
  for (const auto& fan : sensors->fans) {
    if (!value.empty()) value += " \u00b7 ";
    // Not below 1 also catches NaN: such a fan reads as off.
    value += !(fan.rpm >= 1) ? figureKeyedText("fan.off", "Off") : fmt::number(std::round(fan.rpm), 0) + " rpm";
  }
  list.push_back({sensors->fans.size() == 1 ? uiText("Fan") : uiText("Fans"), value, {}});
  return list;
}

// The battery tab also serves computers without a battery, where it lists the energy use of the
// apps. The sensor rows follow in both cases.
std::vector<Figure> batteryTabFigures(const core::Snapshot& snapshot) {
  std::vector<Figure> list;
  if (snapshot.system.battery) {
    list = batteryFigures(*snapshot.system.battery, snapshot.totalEnergyMW());
  } else {
    // Without a battery the page's headline is the apps' power: say there is none to read.
    if (!snapshot.totalEnergyMW()) list.push_back({uiText("Power"), uiText("Unavailable"), {}});
    list.push_back({core::title(core::Metric::energyImpact),
                    fmt::metric(snapshot.totalEnergyImpact().value_or(0), core::Metric::energyImpact),
                    uiText("A measure of how much power apps draw. It has no unit: higher means more power.")});
  }
  // Gives an empty list when there are no sensors, so the insert then adds nothing.
  auto sensors = sensorFigures(snapshot.system.sensors);
  list.insert(list.end(), sensors.begin(), sensors.end());
  return list;
}

std::vector<Figure> figures(MetricTab tab, const core::Snapshot& snapshot) {
  const auto& system = snapshot.system;
  switch (tab) {
    case MetricTab::cpu:
      return cpuFigures(system.cpu);
    case MetricTab::gpu:
      return gpuFigures(snapshot);
    case MetricTab::memory:
      return memoryFigures(system.memory, compressedMemory());
    case MetricTab::disk:
      return diskFigures(system.disk);
    case MetricTab::network:
      return networkFigures(system.network.primaryInterface, system.network.inBPS, system.network.outBPS);
    case MetricTab::battery:
      // Leaves the switch for the return below it, so every path through the function returns a
      // list.
      break;
  }
  return batteryTabFigures(snapshot);
}

// The number beside the text is in the unit of the figure chosen: percent, bytes, bytes per
// second, seconds, watts or milliwatts. Two numbers can be compared only when tab, choice and
// presence of a battery are the same.
Headline headline(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices) {
  const auto& system = snapshot.system;
  switch (tab) {
    case MetricTab::cpu:
      return {figurePercent(system.cpu.totalPercent), system.cpu.totalPercent};
    case MetricTab::gpu:
      if (!system.gpu) return {figureDash, 0};
      return {figurePercent(system.gpu->utilizationPercent), system.gpu->utilizationPercent};
    case MetricTab::memory: {
      const double percent = figureMemoryPercent(system.memory);
      switch (choices.memory) {
        case MemoryFigure::percent:
          return {figurePercent(percent), percent};
        case MemoryFigure::pressure:
          // The text is a word, so the share of memory in use serves as its number. That number
          // can move while the word stays the same.
          return {core::title(system.memory.status()), percent};
        case MemoryFigure::automatic:
        case MemoryFigure::used:
          // Leaves only the inner switch. The automatic choice and the one named after the default
          // figure both end at the return below it.
          break;
      }
      return {fmt::memory(system.memory.usedBytes), static_cast<double>(system.memory.usedBytes)};
    }
    case MetricTab::disk: {
      const auto boot = system.disk.bootVolume();
      switch (choices.disk) {
        case DiskFigure::percentUsed: {
          if (!boot) return {figureDash, 0};
          // A fraction from 0 to 1 here, not a percentage as in diskFigures(): with 250 of 1000
          // bytes free it is 0.25, which makes 75 percent used.
          const double free =
              boot->totalBytes == 0 ? 0 : static_cast<double>(boot->freeBytes) / static_cast<double>(boot->totalBytes);
          const double used = (1 - free) * 100;
          return {figurePercent(used), used};
        }
        case DiskFigure::activity:
          // Only the read rate fits the headline; caption() and compactHeadline() add the write
          // rate.
          return {fmt::rate(system.disk.readBPS), system.disk.readBPS};
        case DiskFigure::automatic:
        case DiskFigure::free:
          break;
      }
      const double free = boot ? static_cast<double>(boot->freeBytes) : 0;
      return {fmt::bytes(free), free};
    }
    case MetricTab::network:
      switch (choices.network) {
        case NetworkFigure::download:
          return {fmt::download(system.network.inBPS, false), system.network.inBPS};
        case NetworkFigure::upload:
          return {fmt::upload(system.network.outBPS, false), system.network.outBPS};
        case NetworkFigure::automatic:
        case NetworkFigure::both:
          break;
      }
      // The headline for both directions shows the download, and the caption supplies the upload.
      return {fmt::rate(system.network.inBPS), system.network.inBPS};
    case MetricTab::battery:
      break;
  }
  const auto& battery = system.battery;
  if (!battery) {
    // Without a battery the tab's headline is the power of the apps, in milliwatts, whatever
    // battery figure was chosen.
    const auto energy = snapshot.totalEnergyMW();
    if (!energy) return {figureDash, 0};
    return {fmt::power(*energy), *energy};
  }
  switch (choices.battery) {
    case BatteryFigure::timeLeft:
      // The number is the remaining time in whole seconds, so an hour and a half gives 5400. An
      // unknown time counts as 0.
      return {
          fmt::batteryTime(*battery),
          battery->timeRemaining
              ? static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(*battery->timeRemaining).count())
              : 0.0};
    case BatteryFigure::power:
      return {fmt::batteryPower(*battery), battery->powerDrawWatts.value_or(0)};
    case BatteryFigure::automatic:
    case BatteryFigure::percent:
    // The headline shows just the percentage for this choice too; compactHeadline() is where the
    // time is added.
    case BatteryFigure::percentAndTime:
      break;
  }
  return {figurePercent(battery->percent), battery->percent};
}

// The captions are worded to be read straight after the headline, as in a percentage followed by
// "used". A new choice therefore needs its case both here and in headline(), or the caption would
// describe another figure.
std::string caption(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices) {
  const auto& system = snapshot.system;
  switch (tab) {
    case MetricTab::cpu:
      // The count is the number of cores with a load reading, and uiPlural() picks the wording for
      // it.
      return uiPlural("%lld core", "%lld cores", static_cast<std::int64_t>(system.cpu.perCorePercent.size()));
    case MetricTab::gpu:
      return system.gpu ? system.gpu->name : uiText("No GPU statistics");
    case MetricTab::memory: {
      const auto used = fmt::memory(system.memory.usedBytes);
      const auto total = fmt::memory(system.memory.totalBytes);
      switch (choices.memory) {
        case MemoryFigure::percent:
          return uiText("%@ of %@", used, total);
        case MemoryFigure::pressure:
          // Continues a headline that is the pressure's name, so the amounts appear only here.
          return uiText("pressure · %@ of %@ used", used, total);
        case MemoryFigure::automatic:
        case MemoryFigure::used:
          break;
      }
      return uiText("used of %@", total);
    }
    case MetricTab::disk: {
      const auto boot = system.disk.bootVolume();
      switch (choices.disk) {
        case DiskFigure::percentUsed:
          // Without a startup volume the caption still forms a sentence, with 0 bytes free and a
          // general name for the disk.
          return uiText("used · %@ free on %@", fmt::bytes(boot ? boot->freeBytes : 0), figureVolumeName(boot));
        case DiskFigure::activity:
          return uiText("read · %@ write", fmt::rate(system.disk.writeBPS));
        case DiskFigure::automatic:
        case DiskFigure::free:
          break;
      }
      return uiText("free on %@", figureVolumeName(boot));
    }
    case MetricTab::network:
      switch (choices.network) {
        case NetworkFigure::download:
          return uiText("download · %@ up", fmt::rate(system.network.outBPS));
        case NetworkFigure::upload:
          return uiText("upload · %@ down", fmt::rate(system.network.inBPS));
        case NetworkFigure::automatic:
        case NetworkFigure::both:
          break;
      }
      return uiText("down · %@ up", fmt::rate(system.network.outBPS));
    case MetricTab::battery:
      break;
  }
  const auto& battery = system.battery;
  // Matches the headline without a battery: a power figure is said to be used by apps, and a dash
  // is explained by the lack of statistics.
  if (!battery) return snapshot.totalEnergyMW() ? uiText("used by apps") : uiText("No energy statistics");
  const bool onAdapter = battery->source == core::BatteryStats::PowerSource::ac;
  // These two choices take the percentage out of the headline, so the caption gives it, together
  // with the state of the power supply.
  if (choices.battery == BatteryFigure::timeLeft || choices.battery == BatteryFigure::power) {
    const auto percent = figurePercent(battery->percent);
    if (!onAdapter) return uiText("%@ · on battery", percent);
    return battery->isCharging ? uiText("%@ · charging", percent) : uiText("%@ · on power adapter", percent);
  }
  // The adapter is looked at first, so a remaining time is shown only when running on the battery.
  if (onAdapter) return battery->isCharging ? uiText("Charging") : uiText("On power adapter");
  // On battery without an estimate, the caption says that it is still being worked out.
  if (!battery->timeRemaining) return uiText("Calculating…");
  return uiText("%@ remaining", fmt::duration(*battery->timeRemaining));
}

// Completes the headline's text so that it can stand without a caption. It starts from headline()
// with the same choices, so both show the same main figure, and only the words or the second
// figure added here differ.
std::string compactHeadline(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices) {
  const auto& system = snapshot.system;
  auto head = headline(tab, snapshot, choices).text;
  switch (tab) {
    case MetricTab::cpu:
    case MetricTab::gpu:
      return head;
    case MetricTab::memory:
      switch (choices.memory) {
        case MemoryFigure::percent:
          return uiText("%@ used", head);
        case MemoryFigure::pressure:
          // The name of the pressure stands alone; "used" or a total after it would make no sense.
          return head;
        case MemoryFigure::automatic:
        case MemoryFigure::used:
          break;
      }
      return uiText("%@ of %@", head, fmt::memory(system.memory.totalBytes));
    case MetricTab::disk:
      switch (choices.disk) {
        case DiskFigure::percentUsed:
          // Without a startup volume the headline is a dash, which is left bare instead of reading
          // as a dash "used".
          return system.disk.bootVolume() ? uiText("%@ used", head) : head;
        case DiskFigure::activity:
          return uiText("%@ read · %@ write", head, fmt::rate(system.disk.writeBPS));
        case DiskFigure::automatic:
        case DiskFigure::free:
          break;
      }
      return uiText("%@ free", head);
    case MetricTab::network:
      // With one direction chosen the headline already says all. Otherwise the upload is added,
      // and arrows tell the two rates apart.
      if (choices.network == NetworkFigure::download || choices.network == NetworkFigure::upload) return head;
      return head + " \u2193 \u00b7 " + fmt::rate(system.network.outBPS) + " \u2191";
    case MetricTab::battery:
      break;
  }
  const auto& battery = system.battery;
  // The headline is then the power of the apps or a dash, and no battery choice applies to it.
  if (!battery) return head;
  switch (choices.battery) {
    case BatteryFigure::automatic:
      // The automatic choice adds the time only when it is known, whereas percentAndTime below
      // adds the battery time text in either case.
      return battery->timeRemaining ? head + " " + fmt::duration(*battery->timeRemaining) : head;
    case BatteryFigure::percentAndTime:
      return head + " \u00b7 " + fmt::batteryTime(*battery);
    default:
      return head;
  }
}

}  // namespace MetricFigures

}  // namespace ombrelith::ui
