#pragma once

// What every metric view shows for a tab, from one snapshot: the secondary
// figures, the big headline with the number it rolls to, the caption under
// it and the one-line headline with context for compact rows. Pure functions
// of their inputs.

#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/Snapshot.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/MetricTabs.h"

namespace ombrelith::ui {

// One labelled figure, identified by its label.
struct Figure {
  std::string label;
  std::string value;
  std::optional<std::string> help;
  friend bool operator==(const Figure&, const Figure&) = default;

  // "Label: value", then the help on a line of its own.
  std::string hoverText() const;
};
OMBRELITH_RECORD(Figure, label, value, help);

struct Headline {
  std::string text;
  double value = 0;  // the number the text stands for
  friend bool operator==(const Headline&, const Headline&) = default;
};
OMBRELITH_RECORD(Headline, text, value);

namespace MetricFigures {
std::vector<Figure> figures(MetricTab tab, const core::Snapshot& snapshot);
Headline headline(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices);
std::string caption(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices);
std::string compactHeadline(MetricTab tab, const core::Snapshot& snapshot, const FigureChoices& choices);

// Building blocks, also read by the cards.
std::vector<Figure> cpuFigures(const core::CPUStats& cpu);
std::vector<Figure> gpuFigures(const core::Snapshot& snapshot);
// Where the compressed memory lives: zswap's pool, or zram devices serving as swap.
enum class CompressedMemory { zswap, zram };
// This machine's, read once.
CompressedMemory compressedMemory();
std::vector<Figure> memoryFigures(const core::MemoryStats& memory, CompressedMemory compressed);
std::vector<Figure> diskFigures(const core::DiskStats& disk);
std::vector<Figure> networkFigures(const std::optional<std::string>& interface, double download, double upload);
std::vector<Figure> batteryTabFigures(const core::Snapshot& snapshot);
// Without a figure for the apps' power (no energy counter), that line says it is unavailable.
std::vector<Figure> batteryFigures(const core::BatteryStats& battery, std::optional<double> appsPowerMW);
std::vector<Figure> sensorFigures(const std::optional<core::SensorStats>& sensors);
std::string powerSourceText(const core::BatteryStats& battery);

// Why a computer gives no GPU figures, as its graphics cards tell.
enum class GPUAbsence { noCard, nvidiaLibraryMissing, driverReportsNone };
// This machine's, read once; none when a card's use can be read.
std::optional<GPUAbsence> gpuAbsence();
// What the GPU page says in place of figures for a snapshot without a GPU
// reading; none when the snapshot has one or nothing stands in the way.
std::optional<std::string> gpuAbsenceText(const core::Snapshot& snapshot, std::optional<GPUAbsence> absence);
}  // namespace MetricFigures

}  // namespace ombrelith::ui
