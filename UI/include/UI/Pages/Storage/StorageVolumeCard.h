#pragma once

// The Storage page's first card: the startup volume's name, a line with its
// format, size and the space still available, the Clean Up menu and the scan
// control (start or repeat a scan, choose what to scan, stop it), the
// volume's capacity bar with its legend, and a running scan's progress.

#include <QWidget>
#include <optional>
#include <string>

#include "Core/Devices/TimeMachineStatus.h"
#include "Core/Foundation/Date.h"
#include "Storage/StorageRecords.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Storage/StorageModel.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ombrelith::ui {

class CapacityBar;
class CapacityLegend;
class ScanProgressRow;
class StorageCleanups;

namespace StorageVolumeText {
// The volume's name; the startup disk's name (StorageStyle::startupDiskName)
// for the root file system and while no volume is read yet.
std::string title(const std::optional<storage::VolumeSummary>& volume);
// "Reading volume…", or the format (when there is one), the capacity,
// "%@ available" with free plus purgeable and, with a last backup,
// "Backed up %@", joined by " · ".
std::string subtitle(const std::optional<storage::VolumeSummary>& volume,
                     const std::optional<core::TimeMachineStatus>& backups, core::Date now);
// "Scan" before any finished scan, "Rescan" after.
std::string scanLabel(bool hasScan);
std::string scanHelp(const StorageModel::Target& target);

// Whether the space the file system keeps back for root is shown apart in
// the bar and the legend: from 1% of the capacity. A smaller reserve is
// drawn as free space, and no figure counts it.
bool showsReserve(const storage::VolumeSummary& volume);
// The bar's shares of the capacity (divided by 1 for a capacity of 0 or 1);
// the reserve's is 0 unless it is shown.
struct Fractions {
  double used = 0, purgeable = 0, free = 0, reserved = 0;
  friend bool operator==(const Fractions&, const Fractions&) = default;
};
Fractions fractions(const storage::VolumeSummary& volume);
// The bar's spoken description: "%@ used, %@ purgeable, %@ free", and
// ", %@ reserved for the system" when the reserve is shown.
std::string barDescription(const storage::VolumeSummary& volume);

// The colours of the four roles, the same in the bar and the legend.
QColor usedColor(ColorScheme scheme, Contrast contrast);
QColor purgeableColor(ColorScheme scheme, Contrast contrast);
QColor freeColor(ColorScheme scheme, Contrast contrast);
QColor reservedColor(ColorScheme scheme, Contrast contrast);

// "%lld files · 1.2 GB" of a progress report.
std::string progressFigures(const storage::StorageScanProgress& progress);
}  // namespace StorageVolumeText

class StorageVolumeCard : public QWidget {
  Q_OBJECT

 public:
  StorageVolumeCard(StorageModel& model, StorageCleanups& cleanups, QWidget* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  // The scan control as shown: "Stop" while scanning, else the label.
  QString scanControlText() const;
  QString scanControlHelp() const;
  QToolButton* scanButton() const { return scan_; }
  QPushButton* stopButton() const { return stop_; }
  CapacityBar* capacityBar() const { return bar_; }
  ScanProgressRow* progressRow() const { return progress_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void chooseFolder();

  StorageModel& model_;
  StorageCleanups& cleanups_;
  QLabel* title_;
  QLabel* subtitle_;
  QToolButton* scan_;
  QPushButton* stop_;
  QAction* startupItem_ = nullptr;
  CapacityBar* bar_;
  CapacityLegend* legend_;
  ScanProgressRow* progress_;
};

}  // namespace ombrelith::ui
