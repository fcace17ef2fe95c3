#pragma once

// The Devices page: what is on the desk now (every display with its size,
// resolution, refresh rate and connection, whether the lid is closed, each
// port and what it carries, the wired devices) and how the desk was used over
// the last 30 days. The desk is read while the page is on screen, at once and
// every 30 seconds; the month once each time it comes on screen.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DeskDetails.h"
#include "Core/Analyses/DeskUsage.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/Stores.h"

class QBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::ui {

class PageServices;
class DevicesModel;
class SensorHistoryCard;

namespace DevicesTexts {
inline constexpr double monthSeconds = 2'592'000;
inline constexpr int refreshSeconds = 30;

// The month's use from the store's desk samples: none with fewer than 144 or
// when the query fails; no answer at all (the month stays as it is) from a
// store that keeps no desk samples. Blocking.
std::optional<std::optional<core::DeskUsage>> loadMonth(core::HistoryStore* history, core::Date now);

std::string summary(const core::DeskDetails& details);
std::string monthLine(const core::DeskUsage& month);
std::string sizeLine(const core::DeskDetails::Display& display);
std::string resolutionLine(const core::DeskDetails::Display& display);
std::string refreshLine(const core::DeskDetails::Display& display);
std::string connectionLine(const core::DeskDetails::Display& display);
std::string portLine(const core::DeskDetails::Port& port);
}  // namespace DevicesTexts

// The desktop's own display settings: the first known settings program (the
// GNOME, KDE and Xfce ones) found in a folder of the search path, a
// colon-separated list as PATH holds it, with the arguments that open its
// display pane. Only absolute folders count, so the current folder never
// supplies a program. None where no such program is installed: the page
// then offers no button.
struct DisplaySettingsProgram {
  std::string path;
  std::vector<std::string> arguments;
  friend bool operator==(const DisplaySettingsProgram&, const DisplaySettingsProgram&) = default;
};
std::optional<DisplaySettingsProgram> displaySettingsProgram(const std::string& searchPath);

// What the page uses of the app. `model` is where the app keeps the page's
// model: it holds the current one, rebuilt over each new desk source, and
// the page follows it. The page services give the recorded history, its
// reloads and where blocking reads run.
struct DevicesPageServices {
  const std::shared_ptr<DevicesModel>& model;
  PageServices& page;
};

class DevicesPage : public QWidget {
  Q_OBJECT

 public:
  explicit DevicesPage(DevicesPageServices services, QWidget* parent = nullptr);

  // Loads the month, then reads the desk (what coming on screen does).
  void refreshNow();
  // The header's title as shown.
  QString title() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Ports and Plugged in stand side by side from this width, else one above
  // the other, so a narrow window cuts neither.
  static constexpr int sideBySideWidth = 720;
  bool sideBySide() const { return width() >= sideBySideWidth; }

  void readDesk();
  void rebuild();

  const std::shared_ptr<DevicesModel>& current_;
  PageServices& services_;
  std::shared_ptr<DevicesModel> model_;  // the one this page listens to
  QTimer* timer_;
  QLabel* title_;
  QLabel* month_;
  QVBoxLayout* cards_;
  QBoxLayout* deskRow_ = nullptr;  // Ports and Plugged in
  SensorHistoryCard* sensors_ = nullptr;
};

}  // namespace ombrelith::ui
