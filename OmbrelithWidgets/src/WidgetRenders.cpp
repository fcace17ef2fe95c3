/*
 * Renders the widgets in a set of prepared states to PNG files, in light and dark, and writes an
 * HTML contact sheet of them. widgetLooks() builds the faces from sample figures and fixture
 * snapshots, and writeWidgetGallery() draws each one, adds a shot of the gallery window and
 * collects the problems it meets. The time, calendar and snapshot ages are fixed, so the pictures
 * do not change with the day or the machine's time zone. A QApplication must exist, since a real
 * window is shown and grabbed.
 */
#include "OmbrelithWidgets/WidgetRenders.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <fstream>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/LocalCalendar.h"
#include "OmbrelithWidgets/GalleryWindow.h"
#include "UI/Gallery/ScreenGallery.h"

namespace ombrelith::widgets {

namespace {

std::optional<WidgetSnapshot> fixtureSnapshot(const std::filesystem::path& file, core::Date now) {
  const auto bytes = core::readFile(file);
  if (!bytes) return std::nullopt;
  auto snapshot = WidgetSnapshot::decode(*bytes);
  // The stored time is replaced by one four minutes before now, so the fixture has the same age
  // however old the file is. A file that cannot be read or decoded gives no snapshot.
  if (snapshot) snapshot->updatedAt = now - core::ReferenceClock::duration(240);
  return snapshot;
}

FaceState systemFace(WidgetKind kind, WidgetFamily family, SystemEntry::State state, core::Date now) {
  FaceState face;
  face.kind = kind;
  face.family = family;
  face.system = SystemEntry{now, std::move(state)};
  face.now = now;
  return face;
}

}  // namespace

const core::LocalCalendar& renderCalendar() {
  // UTC and a fixed locale keep hours and labels the same whatever the machine's own settings are.
  static const core::LocalCalendar calendar("Etc/UTC", "en_US");
  return calendar;
}

// Gives 17 looks when both fixtures load and 13 when neither does: each fixture feeds two looks,
// which are left out without it. The names become part of the image file names, so they must stay
// distinct or one picture overwrites another.
std::vector<WidgetLook> widgetLooks(const std::filesystem::path& fixtures, core::Date now) {
  std::vector<WidgetLook> looks;
  auto sample = SystemWidgetProvider::sampleSnapshot();
  sample.updatedAt = now - core::ReferenceClock::duration(180);
  const auto busy = fixtureSnapshot(fixtures / "snapshot-busy.json", now);
  const auto quiet = fixtureSnapshot(fixtures / "snapshot-quiet.json", now);

  for (const auto family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large})
    looks.push_back({"system-" + std::string(familyName(family)),
                     systemFace(WidgetKind::system, family, SystemEntry::Figures{sample}, now)});
  if (busy)
    looks.push_back({"system-large-busy-no-battery",
                     systemFace(WidgetKind::system, WidgetFamily::large, SystemEntry::Figures{*busy}, now)});
  if (quiet)
    looks.push_back({"system-large-quiet-on-battery",
                     systemFace(WidgetKind::system, WidgetFamily::large, SystemEntry::Figures{*quiet}, now)});
  looks.push_back(
      {"system-medium-open-app", systemFace(WidgetKind::system, WidgetFamily::medium, SystemEntry::OpenApp{}, now)});
  looks.push_back({"system-small-needs-signed-build",
                   systemFace(WidgetKind::system, WidgetFamily::small, SystemEntry::NeedsSignedBuild{}, now)});

  if (busy) {
    auto face = systemFace(WidgetKind::today, WidgetFamily::medium, SystemEntry::Figures{*busy}, now);
    // Set for this look alone, so the today widget is pictured both with the link and without it.
    face.yourDayLink = true;
    looks.push_back({"today-busy", face});
  }
  if (quiet)
    looks.push_back(
        {"today-quiet", systemFace(WidgetKind::today, WidgetFamily::medium, SystemEntry::Figures{*quiet}, now)});
  looks.push_back({"today-sample-without-day",
                   systemFace(WidgetKind::today, WidgetFamily::medium, SystemEntry::Figures{sample}, now)});

  // The third state has no value at all, which is distinct from off.
  for (const auto& [state, isOn] : std::vector<std::pair<std::string, std::optional<bool>>>{
           {"stay-awake-on", true}, {"stay-awake-off", false}, {"stay-awake-without-controls-file", std::nullopt}}) {
    FaceState face;
    face.kind = WidgetKind::stayAwake;
    face.family = WidgetFamily::small;
    face.stayAwake = StayAwakeEntry{now, isOn};
    looks.push_back({state, face});
  }
  for (const bool on : {true, false}) {
    FaceState face;
    face.kind = WidgetKind::stayAwakeControl;
    face.family = WidgetFamily::control;
    face.controlOn = on;
    looks.push_back({on ? "control-stay-awake-on" : "control-stay-awake-off", face});
  }
  FaceState clean;
  clean.kind = WidgetKind::cleanKeyboardControl;
  clean.family = WidgetFamily::control;
  looks.push_back({"control-clean-keyboard", clean});
  // The plain face has already been copied into the list, so the error shows up only in the second
  // look.
  clean.error = "Open Ombrelith once, then try again.";
  looks.push_back({"control-clean-keyboard-failed", clean});
  return looks;
}

// An empty result means that every picture was saved, none was blank and the sheet was written. A
// problem does not stop the run: the remaining pictures are still made.
std::vector<std::string> writeWidgetGallery(const std::filesystem::path& folder,
                                            const std::filesystem::path& fixtures) {
  std::vector<std::string> problems;
  std::error_code error;
  // The error is not examined here; a folder that cannot be made shows up as images that fail to
  // save.
  std::filesystem::create_directories(folder, error);
  // A fixed afternoon, so that the ribbon's now line stands where the fixtures' day has it.
  const core::Date now = core::ReferenceClock::fromUnixSeconds(1797607200);  // 2026-12-18 15:20 UTC
  std::vector<ui::GalleryRender> renders;
  // Names a file by page, state, scale and scheme, such as widgets-today-busy@2x-dark.png, or
  // widget-gallery-window-light.png at scale 1. A blank picture is reported but still saved and
  // listed on the sheet.
  const auto save = [&](const std::string& page, const std::string& state, ui::ColorScheme scheme, double scale,
                        const QImage& image) {
    const std::string file = page + "-" + state + (scale == 2 ? "@2x-" : "-") +
                             (scheme == ui::ColorScheme::light ? "light" : "dark") + ".png";
    ui::GalleryRender render{page, state, file, scheme, scale, ui::isBlankImage(image)};
    if (render.blank) problems.push_back(file + " (blank)");
    if (!image.save(QString::fromStdString((folder / file).string()))) problems.push_back(file);
    renders.push_back(render);
  };
  for (const auto scheme : {ui::ColorScheme::light, ui::ColorScheme::dark}) {
    for (const auto& look : widgetLooks(fixtures, now)) {
      const QImage face = faceImage(look.face, scheme, renderCalendar(), 1, 2);
      // On the window colour, as on a desktop.
      QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(2);
      image.fill(ui::Tokens::Colors::windowBackground(scheme));
      {
        // The inner braces end the painter before save() reads the image.
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), face);
      }
      save("widgets", look.state, scheme, 2, image);
    }
    // The gallery window over a folder that holds no files: the sample figures.
    WidgetSetup none{std::string("Ombrelith"), [](const std::string&) { return std::nullopt; }};
    GalleryWindow gallery(
        [&none, now](WidgetKind kind, WidgetFamily family) { return loadFace(kind, family, none, now, true); },
        renderCalendar(), scheme);
    gallery.resize(820, 1000);
    gallery.show();
    // Handles the events that show() has queued, so that the window is laid out at its new size
    // before it is grabbed.
    QApplication::processEvents();
    QImage shot = gallery.grab().toImage();
    save("widget-gallery", "window", scheme, 1, shot);
  }
  std::ofstream sheet(folder / "index.html", std::ios::binary | std::ios::trunc);
  sheet << ui::contactSheet(renders);
  // Flushing pushes the buffered text out, so a failed write is seen here and not lost when the
  // stream closes.
  if (!sheet.flush()) problems.push_back("index.html");
  return problems;
}

}  // namespace ombrelith::widgets
