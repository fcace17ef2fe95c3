#pragma once

// The Battery tab's battery temperature card: how warm the battery itself
// ran over the range, while charging and the rest of the time awake, over
// the recorded temperatures' chart. Loaded when shown and again for a new
// range or history generation.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Core/Devices/BatterySeries.h"
#include "Core/Devices/ChargerComparison.h"
#include "Core/Records/Metric.h"
#include "UI/Shared/History/HistoryStripModel.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::core {
class ChargerHistoryStore;
class HistoryStore;
class LocalCalendar;
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class HistoryStrip;
class PageServices;

namespace BatteryTemperatureTexts {
// Both series over the range, blocking; a failed read is no points.
std::optional<core::BatteryTemperatureSummary> load(core::HistoryStore& store, core::HistoryRange range, core::Date now);
// "While charging: average 31°C, peak 38°C · In use: …", after "Recording
// since …. " when recording began inside the range.
std::string summary(const core::BatteryTemperatureSummary& summary, core::HistoryRange range,
                    const core::LocalCalendar& calendar);
// Why there is nothing: the battery does not report it, or it has only just
// started.
std::string emptyText(const core::Snapshot* snapshot);
}  // namespace BatteryTemperatureTexts

class BatteryTemperatureCard : public QWidget {
  Q_OBJECT

 public:
  static const HistoryStripModel::Plan& plan();

  BatteryTemperatureCard(StripContext context, core::HistoryRange range, QWidget* parent = nullptr);

  void setRange(core::HistoryRange range);
  bool loaded() const { return loaded_; }
  const std::optional<core::BatteryTemperatureSummary>& summary() const { return summary_; }
  void reload();

 private:
  void refresh();

  StripContext context_;
  core::HistoryRange range_;
  std::optional<core::BatteryTemperatureSummary> summary_;
  bool loaded_ = false;
  std::uint64_t pass_ = 0;
  QLabel* line_;
  QLabel* empty_;
  QWidget* emptyCard_;
  HistoryStrip* strip_;
};

namespace ChargersComparedTexts {
inline constexpr std::size_t verdictLimit = 3;
// "65 W, up to 61 W", the average alone, or "–".
std::string delivers(const core::ChargerComparison::Charger& charger);
// "22% an hour" or "–".
std::string fillSpeed(const core::ChargerComparison::Charger& charger, core::ChargeBand band);
// The first three verdicts, or the line asking for a second charger.
std::vector<std::string> verdictLines(const core::ChargerComparison& comparison);
std::string recordingNote(const core::ChargerComparison& comparison, core::Date now);
}  // namespace ChargersComparedTexts

// The chargers used over the last year, told apart by rating: what each
// delivered, how fast it filled the battery, and like-for-like verdicts.
// Loaded when shown and again for every history generation, from the store
// the hub holds then.
class ChargersComparedCard : public QWidget {
  Q_OBJECT

 public:
  ChargersComparedCard(std::shared_ptr<core::ChargerHistoryStore> store, PageServices& services,
                       QWidget* parent = nullptr);

  const std::optional<core::ChargerComparison>& comparison() const { return comparison_; }
  void reload();

 private:
  void refresh();

  std::shared_ptr<core::ChargerHistoryStore> store_;
  PageServices& services_;
  std::optional<core::ChargerComparison> comparison_;
  std::uint64_t pass_ = 0;
  QWidget* body_;
  QVBoxLayout* content_;
};

}  // namespace ombrelith::ui
