#pragma once

// The wear and health of the machine's NVMe drives, one line each: a status
// mark, the model, a verdict, the share of rated life used and the data
// written, with the drive's problem (or further figures) as the tooltip. It
// asks the drive-health reader each time it comes on screen and takes no room
// while the reader reports no drive.

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Devices/DriveHealth.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Rules/DriveHealthVerdict.h"
#include "UI/Foundation/Tokens.h"

class QVBoxLayout;

namespace ombrelith::ui {

class PageServices;

namespace DriveHealthTexts {
std::string verdictText(core::DriveHealthVerdict verdict);
std::string symbol(core::DriveHealthVerdict verdict);
QColor color(core::DriveHealthVerdict verdict, ColorScheme scheme);
// Model · verdict · life used · written.
std::string summary(const core::DriveHealth& drive);
// The drive's problem; without one its hours, spare, temperature (when
// known) and unexpected power losses.
std::string tooltip(const core::DriveHealth& drive, core::TemperatureUnit unit);
}  // namespace DriveHealthTexts

class DriveHealthCard : public QWidget {
  Q_OBJECT

 public:
  explicit DriveHealthCard(PageServices& services, QWidget* parent = nullptr);

  const std::vector<core::DriveHealth>& drives() const { return drives_; }
  void setDrives(std::vector<core::DriveHealth> drives);
  // Asks the reader again (the card does so each time it is shown).
  void reload();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PageServices& services_;
  std::vector<core::DriveHealth> drives_;
  std::uint64_t pass_ = 0;
  QVBoxLayout* lines_;
};

}  // namespace ombrelith::ui
