/*
 * Resolves symbol names to icons and paints them in a single tint. A lookup goes through the name
 * table to the desktop's icon theme, then to the bundled SVG, and logs a name that has neither.
 * Painting uses the same lookup but keeps the tinted images in a cache for each thread, so a
 * repeated mark costs only a map search. The theme choice and the resource registration each run
 * once, at the first call that needs them.
 */
#include "UI/Foundation/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "Core/Foundation/Log.h"
#include "Platform/DesktopEntries.h"

// Resources of a static library must be registered by name, outside any
// namespace, before the first lookup.
static void registerBundledSymbols() { Q_INIT_RESOURCE(symbols); }

namespace ombrelith::ui::Symbols {

namespace {

// Every symbol the views ask for, to its freedesktop icon name (the Adwaita
// one where it draws the same thing). An empty theme name, or a theme
// without the icon, falls back to resources/symbols/<name>.svg.
constexpr auto symbolThemeNames = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"person.2.fill", "system-users-symbolic"},
    {"applelogo", "computer-symbolic"},  // the system's own mark: the machine
    {"computer", "computer-symbolic"},
    {"laptopcomputer", ""},
    {"xmark", "window-close-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"exclamationmark.circle", ""},
    {"info.circle", "dialog-information-symbolic"},
    {"checkmark.circle", ""},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"magnifyingglass", "edit-find-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"bell", "preferences-system-notifications-symbolic"},
    {"bell.slash", "notifications-disabled-symbolic"},
    {"airpods", "audio-headphones-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"folder", "folder-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"display", "video-display-symbolic"},
    {"speaker.wave.2", "audio-volume-high-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"internaldrive.fill", "drive-harddisk-symbolic"},
    {"externaldrive", "drive-removable-media-symbolic"},
    {"externaldrive.connected.to.line.below", "folder-remote-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"network", "network-wired-symbolic"},
    {"network.slash", "network-offline-symbolic"},
    {"wifi", "network-wireless-symbolic"},
    {"personalhotspot", ""},
    {"cpu", ""},
    {"battery.100", "battery-full-symbolic"},
    {"battery.0percent", ""},
    {"battery.25percent", ""},
    {"battery.50percent", ""},
    {"battery.75percent", "battery-level-70-symbolic"},
    {"battery.100percent", ""},
    {"battery.100percent.bolt", ""},
    {"bolt", "power-profile-performance-symbolic"},
    {"bolt.horizontal", ""},
    {"cable.connector.horizontal", ""},
    {"play.fill", "media-playback-start-symbolic"},
    {"moon", "weather-clear-night-symbolic"},
    {"moon.zzz", "weather-clear-night-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.stack.3d.up", ""},
    {"line.3.horizontal", ""},  // the grip of a row that drags
    {"paintpalette", "applications-graphics-symbolic"},  // the appearance icon draws as a filled square
    {"menubar.rectangle", "open-menu-symbolic"},
    {"bell.badge", "preferences-system-notifications-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"calendar.day.timeline.leading", "x-office-calendar-symbolic"},
    {"lock.shield", "security-high-symbolic"},
    {"lock", "changes-prevent-symbolic"},
    {"memorychip", "media-flash-symbolic"},
    {"checkmark.seal", "emblem-default-symbolic"},
    {"cube.transparent", ""},
    {"hammer", ""},
    {"swift", ""},
    {"wrench.and.screwdriver", "applications-engineering-symbolic"},
    {"folder.badge.gearshape", ""},
    {"checkmark", "object-select-symbolic"},
    {"thermometer.medium", ""},
    {"fan", ""},
    {"flame", "power-profile-performance-symbolic"},
    {"square.stack.3d.down.right", "view-dual-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"calendar.badge.clock", "appointment-soon-symbolic"},
    {"calendar.badge.checkmark", "x-office-calendar-symbolic"},
    {"square.grid.3x3.square", "view-app-grid-symbolic"},
    {"arrow.up.arrow.down", "network-transmit-receive-symbolic"},
    {"arrow.left.arrow.right", ""},
    {"scope", ""},
    {"chart.pie", "x-office-spreadsheet-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"xmark.circle", "process-stop-symbolic"},
    {"gauge.with.needle", "power-profile-balanced-symbolic"},
    {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"list.number", "view-list-ordered-symbolic"},
    {"server.rack", "network-server-symbolic"},
    {"sparkle.magnifyingglass", "system-search-symbolic"},
    {"cup.and.saucer", ""},
    {"cup.and.saucer.fill", ""},
    {"sparkles", ""},
    // A day's events.
    {"sun.max", "weather-clear-symbolic"},
    {"tortoise", "power-profile-power-saver-symbolic"},
    {"powerplug", "ac-adapter-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"note.text", "document-edit-symbolic"},
    {"cable.connector", "network-wired-symbolic"},
    {"antenna.radiowaves.left.and.right", "network-cellular-signal-excellent-symbolic"},
    {"wifi.slash", "network-wireless-offline-symbolic"},
    {"mic.fill", "audio-input-microphone-symbolic"},
    {"video.fill", "camera-web-symbolic"},
    {"rectangle.dashed.badge.record", "media-record-symbolic"},
    {"location.fill", "find-location-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"waveform.path.ecg", ""},
    {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
    {"speaker.slash.fill", "audio-volume-muted-symbolic"},
    {"arrow.counterclockwise", "edit-undo-symbolic"},
    // The alert rules, the checkup's findings, the slowdown's causes and the
    // accessory batteries.
    {"chart.line.uptrend.xyaxis", ""},
    {"externaldrive.badge.exclamationmark", "drive-harddisk-usb-symbolic"},
    {"thermometer.high", ""},
    {"wifi.exclamationmark", "network-wireless-no-route-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"clock.badge.exclamationmark", "alarm-symbolic"},
    {"gauge.with.dots.needle.67percent", "power-profile-performance-symbolic"},
    {"shippingbox", "package-x-generic-symbolic"},
    {"bell.fill", "preferences-system-notifications-symbolic"},
    {"chevron.forward", "go-next-symbolic"},
    {"chevron.backward", "go-previous-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"magnifyingglass.circle", "folder-open-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"airpodspro", "audio-headphones-symbolic"},
    {"message", "mail-unread-symbolic"},
    {"iphone.gen3", "phone-symbolic"},
    {"arrow.down.app", "software-update-available-symbolic"},
    {"arrow.up.forward.app", "send-to-symbolic"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
    {"flag", "emblem-important-symbolic"},
    {"timer", "alarm-symbolic"},
    {"clock.arrow.trianglehead.counterclockwise.rotate.90", "document-open-recent-symbolic"},
    {"magicmouse.fill", "input-mouse-symbolic"},
    {"keyboard.fill", "input-keyboard-symbolic"},
    {"rectangle.and.hand.point.up.left.fill", "input-touchpad-symbolic"},
    {"dot.radiowaves.left.and.right", "bluetooth-symbolic"},
    {"computermouse", "input-mouse-symbolic"},
    {"hand.point.up.left", "input-touchpad-symbolic"},
    {"externaldrive.badge.timemachine", "drive-harddisk-system-symbolic"},
    {"rectangle.3.group", "video-display-symbolic"},
    {"photo.on.rectangle", "image-x-generic-symbolic"},
    {"icloud", "weather-overcast-symbolic"},
    {"checkmark.shield", "security-medium-symbolic"},
    {"macwindow.on.rectangle", "window-new-symbolic"},
    {"hourglass", "content-loading-symbolic"},
    {"sidebar.trailing", "sidebar-show-right-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"rectangle.split.2x1", "view-dual-symbolic"},
    // The Network tab: connections, interface kinds, the firewall.
    {"point.3.connected.trianglepath.dotted", "network-workgroup-symbolic"},
    {"link", "insert-link-symbolic"},
    {"desktopcomputer", "computer-symbolic"},
    {"macmini", "computer-symbolic"},
    {"macstudio", "computer-symbolic"},
    {"display.2", "video-display-symbolic"},
    {"shield.slash", "security-low-symbolic"},
    // The Security page: protection states, extension kinds.
    {"checkmark.shield.fill", "security-high-symbolic"},
    {"exclamationmark.shield.fill", "security-low-symbolic"},
    {"questionmark.circle", ""},
    {"minus.circle", "list-remove-symbolic"},
    {"puzzlepiece.extension", "application-x-addon-symbolic"},
    // The Storage page's map, lists and clean-ups.
    {"folder.fill", "folder-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"app.badge", "application-x-executable-symbolic"},
    {"app.dashed", "application-x-executable-symbolic"},
    {"music.note", "audio-x-generic-symbolic"},
    {"archivebox", "package-x-generic-symbolic"},
    {"questionmark.folder", "folder-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"tray.and.arrow.down", "folder-download-symbolic"},
    {"camera.viewfinder", "camera-photo-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"cube", "package-x-generic-symbolic"},
    {"cube.box", "package-x-generic-symbolic"},
    {"mug", "applications-utilities-symbolic"},
    {"ipad.and.iphone", "phone-symbolic"},
    // The outdated-software sheet's concerns.
    {"xmark.shield.fill", "security-low-symbolic"},
    {"arrow.up.circle", "software-update-available-symbolic"},
    // The History page's week and year cards.
    {"doc.richtext", "x-office-document-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    // The clean-up sheets and the reclaimable-space card.
    {"message.fill", "mail-unread-symbolic"},
    {"externaldrive.badge.icloud", "drive-harddisk-symbolic"},
    {"app.badge.checkmark.fill", "application-x-executable-symbolic"},
    {"icloud.fill", "weather-overcast-symbolic"},
    {"icloud.slash", "weather-overcast-symbolic"},
    // The developer pages: device platforms, background tools, copy feedback.
    {"iphone", "phone-symbolic"},
    {"applewatch", "phone-symbolic"},
    {"appletv", "video-display-symbolic"},
    {"visionpro", "video-display-symbolic"},
    {"smartphone", "phone-symbolic"},
    {"gearshape.2", "emblem-system-symbolic"},
});

// The symbol cpu becomes :/symbols/cpu.svg. The length is passed along because a string_view need
// not end in a null character.
QString bundledPath(std::string_view symbol) {
  return QStringLiteral(":/symbols/") + QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())) +
         QStringLiteral(".svg");
}

// Reports each unknown name once per process, since a view may ask for the same missing symbol at
// every paint. insert tells whether the name was new, and the lock covers both the set and that
// decision, so two threads cannot both report it.
void logUnknownOnce(std::string_view symbol) {
  static std::mutex guard;
  static std::set<std::string, std::less<>> reported;
  std::lock_guard lock(guard);
  if (reported.insert(std::string(symbol)).second)
    core::logger("ui", "symbols")->warn("No icon for the symbol {}", symbol);
}

}  // namespace

// Prepares Qt's icon theme settings for the whole application. The fallback theme is adjusted in
// either case; search paths and the main theme are touched only if Qt has no theme name. As this
// runs only once, a theme name that becomes empty later is not filled in again.
void useThemeFallback() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    // A desktop theme without one of the table's icons borrows Adwaita's
    // before the bundled drawing is tried.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
      QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // A desktop that names its theme keeps it, and only the fallback may have changed above.
    if (!QIcon::themeName().isEmpty()) return;
    // Without a desktop, Qt knows neither a theme nor where themes live.
    QStringList paths = QIcon::themeSearchPaths();
    // The icons folder under each data folder is added behind the paths Qt already has, so those
    // keep their precedence. A folder already listed is skipped, which avoids searching it twice.
    for (const auto& folder : platform::dataFoldersFromEnvironment()) {
      const QString icons = QString::fromStdString((folder / "icons").string());
      if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // No theme was named, so Adwaita becomes the main theme here and not merely the fallback.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  });
}

// Lists the symbols in table order. The views point into string literals, so they stay valid for
// the life of the program and callers need not copy them.
std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  out.reserve(symbolThemeNames.size());
  for (const auto& entry : symbolThemeNames) out.push_back(entry.first);
  return out;
}

// Finds the theme's name for a symbol by scanning the table from the top. The result is empty both
// for a symbol listed without a theme icon, such as cpu, and for one not listed at all. Callers
// cannot tell the two apart; icon() treats them alike and goes on to the bundled drawing.
std::string_view themeName(std::string_view symbol) {
  for (const auto& [name, theme] : symbolThemeNames)
    if (name == symbol) return theme;
  return {};
}

bool hasBundledDrawing(std::string_view symbol) {
  static std::once_flag registered;
  // Registration has to come before the existence check, or the resource path would not be found.
  // This is the one place that registers, so other code should come through here before opening a
  // bundled path, as icon() does.
  std::call_once(registered, registerBundledSymbols);
  return QFile::exists(bundledPath(symbol));
}

// Tries the sources in order of preference. For gearshape it asks the theme for
// emblem-system-symbolic and, failing that, loads :/symbols/gearshape.svg; cpu has no theme name
// and goes straight to its SVG. If both fail, the name is logged and a null icon comes back, which
// tintedShape checks for.
QIcon icon(std::string_view symbol) {
  useThemeFallback();
  const auto theme = themeName(symbol);
  if (!theme.empty()) {
    const QString name = QString::fromUtf8(theme.data(), static_cast<qsizetype>(theme.size()));
    // The theme is asked first because returning fromTheme unchecked could hand back an empty icon
    // and never reach the bundled drawing.
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  }
  if (hasBundledDrawing(symbol)) return QIcon(bundledPath(symbol));
  logUnknownOnce(symbol);
  return {};
}

namespace {

// A symbol's tinted shape at one size. Charts paint the same marks at every
// paint, and loading and drawing the SVG each time cost a millisecond per
// mark; each thread keeps the shapes it drew, dropping them all past a few
// hundred so a long session's sizes and tints cannot pile up.
QImage tintedShape(std::string_view symbol, QSize pixels, const QColor& tint) {
  using Key = std::tuple<std::string, int, int, quint64, QString>;
  // One map per thread means no lock is needed, at the price of drawing a shape again on each
  // thread that uses it.
  thread_local std::map<Key, QImage> shapes;
  // Everything that changes the pixels is part of the key. The size is in device pixels, so moving
  // to a screen with another scale makes a new entry; the 64-bit colour includes alpha, so the
  // same tint at another opacity is kept apart; and the theme name stops shapes from an old theme
  // being shown after a switch.
  Key key{std::string(symbol), pixels.width(), pixels.height(), tint.rgba64(), QIcon::themeName()};
  // QImage shares its pixels between copies, so returning a stored shape by value is cheap.
  if (const auto found = shapes.find(key); found != shapes.end()) return found->second;
  const QIcon drawing = icon(symbol);
  QImage shape;
  if (!drawing.isNull()) {
    // Symbols are monochrome: draw the shape, then fill it with the tint.
    shape = drawing.pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A valid icon can still give an empty image, and a painter cannot be opened on one.
    if (!shape.isNull()) {
      // The painter lives only inside this block, so it has finished with the image before the
      // image is stored and returned.
      QPainter fill(&shape);
      // SourceIn keeps the alpha of the shape and takes the colour from the fill. A pixel the
      // shape covers by half gets the tint at half strength, and an empty pixel stays empty, so
      // smooth edges survive and the icon's own colour does not matter.
      fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
      fill.fillRect(shape.rect(), tint);
    }
  }
  // Checked before inserting, so the map never holds more than 256 shapes: the 257th empties it
  // and becomes the only entry. Shapes still in use are simply drawn again at their next paint.
  if (shapes.size() >= 256) shapes.clear();
  // A null shape is stored too, so a symbol without an icon does not repeat the whole lookup at
  // every paint. The key is moved here because nothing reads it afterwards.
  shapes.emplace(std::move(key), shape);
  return shape;
}

}  // namespace

// Draws a symbol as large as fits in the rectangle without distortion. The shape is fetched at the
// device's resolution, then placed in logical coordinates. An empty rectangle or a missing icon
// draws nothing.
void paint(QPainter& painter, std::string_view symbol, const QRectF& rect, const QColor& tint) {
  if (rect.isEmpty()) return;
  // A painter that is not active has no device, and a ratio of 1 then stands in.
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // A 16 by 16 rectangle at a ratio of 1.5 asks for 24 by 24 pixels. Rounding can bring a very
  // thin rectangle down to 0, so each side is held to at least 1.
  const QSize pixels = (rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
  const QImage shape = tintedShape(symbol, pixels, tint);
  if (shape.isNull()) return;
  // Fit keeping the aspect ratio, centred in the rectangle.
  QSizeF drawn = QSizeF(shape.size()) / ratio;
  // Only the proportions of the image matter after this: one of 10 by 20 in a 16 by 16 rectangle
  // is drawn at 8 by 16.
  drawn.scale(rect.size(), Qt::KeepAspectRatio);
  // Half the drawn size is taken off the centre on each axis, so that 8 by 16 mark has 4 free on
  // its left and right.
  const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                      drawn.height());
  painter.save();
  // The target can have fractional edges or another size than the image, and unsmoothed scaling
  // would look jagged. The hint is set between save and restore, so the caller's painter keeps its
  // own.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, shape);
  painter.restore();
}

}  // namespace ombrelith::ui::Symbols
