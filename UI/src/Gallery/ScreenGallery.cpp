/*
 * Builds the list of screens, draws them from simulated data and writes the pictures with an HTML
 * contact sheet. writeGallery() makes one ScreenStage and, for each screen, scale and scheme,
 * calls use(), then the screen's draw function, then saves the image. The draw functions reach
 * services, preferences and a temporary folder through the stage and usually end in grab(), which
 * paints a widget at the current scale. The stage also sets process-wide state (customization,
 * accessibility and colour scheme), which its destructor clears again. What one screen changes on
 * the stage is still there for the next.
 */
#include "UI/Gallery/ScreenGallery.h"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <utility>

#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Customization.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Makes text fit for HTML content and for double-quoted attributes. Working character by character
// means the ampersands it writes are never escaped a second time. Single quotes pass unchanged, so
// the result must not go inside a single-quoted attribute.
std::string galleryEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string schemeName(ColorScheme scheme) { return scheme == ColorScheme::light ? "light" : "dark"; }

// Scale 1 leaves no mark, 2 gives "@2x" and 1.5 gives "@1.5x".
std::string scaleMark(double scale) { return scale == 1 ? std::string() : fmt::format("@{:g}x", scale); }

}  // namespace

namespace {

// The views with a stronger form under the desktop's increased contrast, drawn
// again in that form: the history strip, the busiest hours, the storage map's
// list and sunburst (hovered, so the stronger hover shows), the year calendar,
// and the overview, whose cards all take their border.
void addIncreasedContrastScreens(ScreenList& list) {
  // Page and state must both match a listed screen exactly; a pair that matches nothing adds no
  // screen and reports nothing.
  static const std::vector<std::pair<std::string, std::string>> shown{{"history", "strip-pinned"},
                                                                      {"history", "busiest-hours"},
                                                                      {"storage", "page-map-hovered"},
                                                                      {"year-calendar", "wide"},
                                                                      {"overview", "wide"}};
  // The copies are gathered apart because adding to the list inside the loop could move its
  // elements and invalidate the loop's iterators.
  ScreenList more;
  for (const auto& screen : list) {
    if (std::find(shown.begin(), shown.end(), std::pair{screen.page, screen.state}) == shown.end()) continue;
    Screen stronger = screen;
    // The page stays the same, so the copy is shown under its original page, while the longer
    // state gives it its own file name, such as "overview-wide-increased-contrast-light.png".
    stronger.state += "-increased-contrast";
    // The closure owns a copy of the original draw function, so it doesn't depend on the list
    // element it came from.
    stronger.draw = [draw = screen.draw](ScreenStage& stage) {
      auto& settings = AccessibilitySettings::shared();
      const auto before = settings.overrides();
      // Only the contrast changes; the reduced-motion override stays as it was. The settings are
      // shared, so the previous overrides are put back after drawing for the screens that follow.
      settings.setOverrides({before.reduceMotion, Contrast::increased});
      QImage image = draw(stage);
      settings.setOverrides(before);
      return image;
    };
    more.push_back(std::move(stronger));
  }
  list.insert(list.end(), more.begin(), more.end());
}

}  // namespace

// The list is built on the first call and kept for the life of the process, so the returned
// reference stays valid. The order of the calls below is the drawing order, and so decides the
// order of pages in the contact sheet.
const ScreenList& screens() {
  static const ScreenList list = [] {
    ScreenList all;
    addShellScreens(all);
    addFoundationScreens(all);
    addOverviewScreens(all);
    addMetricsScreens(all);
    addAppsScreens(all);
    addStartupScreens(all);
    addSecurityScreens(all);
    addStorageScreens(all);
    addNetworkScreens(all);
    addVolumeScreens(all);
    addDevicesScreens(all);
    addHistoryScreens(all);
    addYourDayScreens(all);
    addYearAndWeekScreens(all);
    addRecapsScreens(all);
    addCheckupScreens(all);
    addNextMacScreens(all);
    addSettingsScreens(all);
    addAlertsScreens(all);
    addProjectsScreens(all);
    addDeveloperScreens(all);
    addAgentsScreens(all);
    addReportsScreens(all);
    // Must stay last: it copies screens that are already in the list, so one added after it would
    // get no increased-contrast form.
    addIncreasedContrastScreens(all);
    return all;
  }();
  return list;
}

// The order of the members matters, since they are built from top to bottom and destroyed in
// reverse. The preferences file lies in the temporary folder, the customization is built on the
// preferences and the metrics on the snapshots.
struct ScreenStage::Parts {
  QTemporaryDir folder;
  // Every screen shows the standard forms, whatever the desktop running the
  // gallery asks for; a screen may ask for another while it draws.
  AccessibilitySettings accessibility{{}, false};
  core::Preferences preferences{std::filesystem::path(folder.path().toStdString()) / "preferences.json"};
  Customization customization{preferences};
  std::shared_ptr<simulated::SimulatedSnapshotSource> snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::shared_ptr<simulated::SimulatedHistoryStore> recorded = std::make_shared<simulated::SimulatedHistoryStore>();
  // Filled in by the stage's constructor, as it needs the other parts, and released first by the
  // destructor.
  std::unique_ptr<AppServices> hub;
};

// The customization and accessibility settings are installed before the services are built, so
// code run from here on finds the stage's own. The ticks come after the hub exists and the metrics
// are marked visible.
ScreenStage::ScreenStage() : parts_(std::make_unique<Parts>()) {
  auto& parts = *parts_;
  Tokens::useCustomization(&parts.customization);
  AccessibilitySettings::install(&parts.accessibility);
  // The history is given the same recorded store that tick() writes to.
  auto history = std::make_shared<simulated::SimulatedThirtyDayHistory>(parts.recorded, core::ReferenceClock::now());
  parts.hub = std::make_unique<AppServices>(
      parts.metrics, std::move(history), std::make_shared<simulated::SimulatedAlertStateStore>(),
      core::AlertSettings::defaults(), parts.devServers, parts.devServers, [](const core::AlertSettings&) {},
      parts.preferences);
  // Work runs inside the call that hands it over, so nothing is left on another thread when a
  // screen is drawn.
  parts.hub->setRunner([](std::function<void()> work) { work(); });
  parts.hub->setControls(previewControls());
  parts.metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  for (int i = 0; i < demonstrationTicks; ++i) tick();
  // A minute on a metered connection, so the network tab shows its use.
  parts.hub->models().hotspot().update(true, false, core::ReferenceClock::now());
  // These sixty snapshots go to the hotspot model alone; they are neither recorded nor applied to
  // the live metrics, though they do move the simulated source on.
  for (int i = 0; i < 60; ++i) parts.hub->models().hotspot().observe(parts.snapshots->tick());
  use(ColorScheme::light, 1);
}

// The hub goes first, and events still queued run while the settings are installed. The
// process-wide pointers are then cleared before the parts they point to are destroyed with parts_.
ScreenStage::~ScreenStage() {
  parts_->hub.reset();
  settleScreenEvents();
  overrideColorScheme(std::nullopt);
  Tokens::useCustomization(nullptr);
  AccessibilitySettings::install(nullptr);
}

// Call before drawing. The scheme takes effect process-wide, while the scale is only kept here for
// grab() to read.
void ScreenStage::use(ColorScheme scheme, double scale) {
  scheme_ = scheme;
  scale_ = scale;
  overrideColorScheme(scheme);
  // Every screen is drawn as seen while the main window is open (a main
  // window drawn before took that away when it closed): the app lists are
  // kept.
  parts_->metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
}

AppServices& ScreenStage::services() { return *parts_->hub; }
core::Preferences& ScreenStage::preferences() { return parts_->preferences; }
Customization& ScreenStage::customization() { return parts_->customization; }
std::filesystem::path ScreenStage::folder() const { return parts_->folder.path().toStdString(); }

void ScreenStage::tick() {
  // One snapshot serves both the recorded history and the live metrics, so the two agree.
  auto snapshot = std::make_shared<core::Snapshot>(parts_->snapshots->tick());
  (void)parts_->recorded->record(*snapshot);
  parts_->metrics->apply(snapshot);
}

// Shows the widget if needed and lets pending events run, so its layout is done before its size is
// read.
QImage ScreenStage::grab(QWidget& widget, bool transparent) const {
  if (!widget.isVisible()) widget.show();
  settleScreenEvents();
  // The image has device pixels: a widget of 260 by 40 at scale 2 gives 520 by 80. Setting the
  // ratio lets the widget still paint in its own 260 by 40 coordinates.
  QImage image(widget.size() * scale_, QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale_);
  // The widget's own background is left out: a piece that sets no palette
  // would paint the platform's light one under a dark drawing.
  image.fill(transparent ? QColor(Qt::transparent) : Tokens::Colors::windowBackground(scheme_));
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Handling an event can queue others, so one pass may not be enough; three are made.
void settleScreenEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Blank means null, empty or one single colour throughout, so the first pixel that differs from
// the top-left one settles it.
bool isBlankImage(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return true;
  // With this format each pixel is one 32-bit QRgb, which the cast of the scan line below relies
  // on.
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x)
      if (line[x] != first) return false;
  }
  return true;
}

// For example "report-first-page-light.png" at scale 1 and "report-first-page@2x-light.png" at 2.
// Two screens with the same page and state would write to the same file.
std::string screenFileName(const Screen& screen, double scale, ColorScheme scheme) {
  return screen.page + "-" + screen.state + scaleMark(scale) + "-" + schemeName(scheme) + ".png";
}

std::string contactSheet(const std::vector<GalleryRender>& renders) {
  // Pages in the order they first come, each look with its light and dark
  // renders side by side.
  std::vector<std::string> pages;
  std::map<std::string, std::vector<std::string>> looks;  // page -> looks in order
  // Holds pointers into the renders passed in, which are used only during this call.
  std::map<std::pair<std::string, std::string>, std::vector<const GalleryRender*>> shots;
  for (const auto& render : renders) {
    // Must be tested before looks is indexed below, as indexing adds the page and it would then
    // never count as new.
    if (!looks.contains(render.page)) pages.push_back(render.page);
    const std::string look = render.state + scaleMark(render.scale);
    auto& pageLooks = looks[render.page];
    auto& lookShots = shots[{render.page, look}];
    // An empty list means this look is met for the first time, so its light and dark renders share
    // one heading.
    if (lookShots.empty()) pageLooks.push_back(look);
    lookShots.push_back(&render);
  }

  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Ombrelith screens</title>\n"
      "<style>\n"
      "body { font-family: sans-serif; margin: 24px; background: #f2f2f5; color: #1d1d1f; }\n"
      "nav a { margin-right: 12px; }\n"
      "section { margin-top: 32px; }\n"
      ".look { margin: 16px 0; }\n"
      ".look h3 { font-size: 14px; margin: 0 0 6px; }\n"
      ".row { display: flex; gap: 16px; flex-wrap: wrap; align-items: flex-start; }\n"
      "figure { margin: 0; }\n"
      "img { max-width: 560px; border: 1px solid #c8c8cc; }\n"
      "figcaption { font-size: 12px; color: #555; }\n"
      ".blank { color: #b00020; font-weight: bold; }\n"
      "</style>\n</head>\n<body>\n<h1>Ombrelith screens</h1>\n";
  html += fmt::format("<p>{} renders from the demonstration data, in light and dark.</p>\n<nav>", renders.size());
  // The link and the section's id are made from the same escaped page name, so they match.
  for (const auto& page : pages) html += fmt::format("<a href=\"#{0}\">{0}</a>", galleryEscaped(page));
  html += "</nav>\n";
  for (const auto& page : pages) {
    html += fmt::format("<section id=\"{0}\">\n<h2>{0}</h2>\n", galleryEscaped(page));
    for (const auto& look : looks[page]) {
      html += fmt::format("<div class=\"look\">\n<h3>{}</h3>\n<div class=\"row\">\n", galleryEscaped(look));
      for (const auto* render : shots[{page, look}]) {
        const auto file = galleryEscaped(render->file);
        html += fmt::format(
            "<figure><a href=\"{0}\"><img src=\"{0}\" alt=\"{0}\" loading=\"lazy\"></a>"
            "<figcaption>{1}{2}</figcaption></figure>\n",
            file, schemeName(render->scheme), render->blank ? " <span class=\"blank\">blank</span>" : "");
      }
      html += "</div>\n</div>\n";
    }
    html += "</section>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

GalleryResult writeGallery(const std::filesystem::path& folder, const ScreenList& list) {
  GalleryResult result;
  std::error_code error;
  // With the error code this doesn't throw; if the folder can't be made, the saves below fail and
  // are listed as failures.
  std::filesystem::create_directories(folder, error);
  ScreenStage stage;
  for (const auto& screen : list) {
    for (const double scale : screen.scales) {
      for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        stage.use(scheme, scale);
        const QImage image = screen.draw(stage);
        const auto file = screenFileName(screen, scale, scheme);
        // A failed render is listed by file name and left out of the sheet, and the run goes on. A
        // blank one is still saved, and the sheet marks it.
        if (image.isNull() || !image.save(QString::fromStdString((folder / file).string()))) {
          result.failures.push_back(file);
          continue;
        }
        result.renders.push_back({screen.page, screen.state, file, scheme, scale, isBlankImage(image)});
      }
    }
  }
  std::ofstream sheet(folder / "index.html", std::ios::binary | std::ios::trunc);
  sheet << contactSheet(result.renders);
  // A file that couldn't be opened and a failed write both leave the stream in a failed state, so
  // this one check covers both.
  if (!sheet.flush()) result.failures.push_back("index.html");
  return result;
}

}  // namespace ombrelith::ui
