#pragma once

// Every screen of the interface, drawn offscreen from the demonstration data
// so that a person can look at each one without a desktop. The tests save
// them under the build tree; the gallery program writes them into a folder
// with a contact sheet. There is one list: each page, the shell and the
// shared pieces add their screens to it from a file of their own beside this
// one (the add...Screens functions below), so a new page, sheet or card joins
// the gallery by adding its entries there. The gallery stands above every
// other floor of the interface, since it builds the screens over a whole
// hub: no other floor includes it.

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppServices;
class Customization;
class ScreenStage;

// One look of one screen. Its renders are named
// <page>-<state>[@2x]-<light|dark>.png.
struct Screen {
  std::string page;   // what the screen belongs to ("main-window", "tray-window")
  std::string state;  // which look of it ("cpu", "settings")
  // The scales it is drawn at: 1 for windows and pages; 2 as well where the
  // fine detail matters (tray icons, small panels).
  std::vector<double> scales{1};
  std::function<QImage(ScreenStage& stage)> draw;
};
using ScreenList = std::vector<Screen>;

// Every screen, in gallery order: the shell, the shared pieces, then the
// pages in sidebar order.
const ScreenList& screens();

// Each part's screens.
void addShellScreens(ScreenList& list);
void addFoundationScreens(ScreenList& list);
void addOverviewScreens(ScreenList& list);
void addMetricsScreens(ScreenList& list);
void addAppsScreens(ScreenList& list);
void addNetworkScreens(ScreenList& list);
void addDevicesScreens(ScreenList& list);
void addStartupScreens(ScreenList& list);
void addSecurityScreens(ScreenList& list);
void addHistoryScreens(ScreenList& list);
void addYourDayScreens(ScreenList& list);
void addYearAndWeekScreens(ScreenList& list);
void addRecapsScreens(ScreenList& list);
void addCheckupScreens(ScreenList& list);
void addAlertsScreens(ScreenList& list);
void addNextMacScreens(ScreenList& list);
void addVolumeScreens(ScreenList& list);
void addSettingsScreens(ScreenList& list);
void addProjectsScreens(ScreenList& list);
void addStorageScreens(ScreenList& list);
void addReportsScreens(ScreenList& list);
void addAgentsScreens(ScreenList& list);
void addDeveloperScreens(ScreenList& list);

// What every screen is drawn from: a throwaway preferences store with the
// default appearance choices installed, and a services hub over the
// demonstration's deterministic snapshots, fed by hand (90 of them, with a
// recorded history behind them and a session on a metered connection),
// whose blocking work runs at once on the calling thread. The stage sets the
// colour scheme for every view while it stands and puts everything back
// when it goes; one stage at a time.
class ScreenStage {
 public:
  static constexpr int demonstrationTicks = 90;

  ScreenStage();
  ~ScreenStage();
  ScreenStage(const ScreenStage&) = delete;
  ScreenStage& operator=(const ScreenStage&) = delete;

  // The look the next screens are drawn in.
  void use(ColorScheme scheme, double scale);
  ColorScheme scheme() const { return scheme_; }
  double scale() const { return scale_; }

  AppServices& services();
  core::Preferences& preferences();
  Customization& customization();
  // A folder of the stage's own for files a screen reads (release notes).
  std::filesystem::path folder() const;
  // A further demonstration snapshot, as the hub's source would deliver it.
  void tick();

  // The widget as it shows: shown offscreen, its pending events handled,
  // then drawn with its children at the stage's scale, on the window colour
  // or, for a panel with rounded corners, on nothing.
  QImage grab(QWidget& widget, bool transparent = false) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  ColorScheme scheme_ = ColorScheme::light;
  double scale_ = 1;
};

// Lets pending events run: layouts settle and queued model calls land.
void settleScreenEvents();

// An image with nothing drawn on it: null, empty, or one colour throughout.
bool isBlankImage(const QImage& image);

// The file name of one render.
std::string screenFileName(const Screen& screen, double scale, ColorScheme scheme);

struct GalleryRender {
  std::string page;
  std::string state;
  std::string file;  // the file name in the folder
  ColorScheme scheme;
  double scale;
  bool blank = false;
};

// The contact sheet: an HTML page listing the renders by page, in order,
// light beside dark.
std::string contactSheet(const std::vector<GalleryRender>& renders);

// Draws every screen of the list in light and dark at each of its scales
// into the folder (created when missing), then writes index.html there.
// Returns what was written; a screen that could not be saved is left out
// and named in `failures`.
struct GalleryResult {
  std::vector<GalleryRender> renders;
  std::vector<std::string> failures;
};
GalleryResult writeGallery(const std::filesystem::path& folder, const ScreenList& list);

}  // namespace ombrelith::ui
