/*
 * Keeps a window's geometry, and that of the screen it was on, as eight numbers in the preferences
 * and puts the window back from them. save runs when the window is asked to close and when the
 * application is about to quit. restore parses the text, collects the current screens and lets
 * placeWindowFrame choose a position. The parsing and placing functions touch no widget and no
 * preference.
 */
#include "UI/Shell/WindowFrameMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>
#include <charconv>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

namespace {

// Far beyond any desktop, small enough that sums stay inside an int.
constexpr int frameCoordinateLimit = 1'000'000;
// Ample for valid text: eight numbers of at most eight characters, such as -1000000, and seven
// spaces make 71.
constexpr std::size_t frameTextLimit = 200;

FrameRect frameRectOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// An 800 by 600 frame on an area of 1920 by 1080 at 0, 0 lands at 560, 240.
FrameRect centredOn(const FrameRect& area, int width, int height) {
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace

// Writes the frame, then the screen, each as x, y, width, height: "100 80 900 600 0 0 1920 1080".
// parseWindowFrame depends on this order and on the single spaces.
std::string formatWindowFrame(const StoredWindowFrame& stored) {
  const auto& f = stored.frame;
  const auto& s = stored.screen;
  std::string out;
  for (int value : {f.x, f.y, f.width, f.height, s.x, s.y, s.width, s.height}) {
    if (!out.empty()) out += ' ';
    out += std::to_string(value);
  }
  return out;
}

std::optional<StoredWindowFrame> parseWindowFrame(std::string_view text) {
  if (text.size() > frameTextLimit) return std::nullopt;
  std::array<int, 8> values{};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) {
      if (cursor == end || *cursor != ' ') return std::nullopt;
      ++cursor;
    }
    // from_chars skips no blanks and takes no plus sign, so a doubled space fails here, as does a
    // number too large for an int.
    auto [next, error] = std::from_chars(cursor, end, values[index]);
    if (error != std::errc() || next == cursor) return std::nullopt;
    if (values[index] < -frameCoordinateLimit || values[index] > frameCoordinateLimit) return std::nullopt;
    cursor = next;
  }
  // Anything after the eighth number, even a space, rejects the text.
  if (cursor != end) return std::nullopt;
  StoredWindowFrame stored{{values[0], values[1], values[2], values[3]}, {values[4], values[5], values[6], values[7]}};
  // Sizes must be positive, but x and y may be negative, as on a screen left of the primary one.
  if (stored.frame.width <= 0 || stored.frame.height <= 0 || stored.screen.width <= 0 || stored.screen.height <= 0)
    return std::nullopt;
  return stored;
}

// Keeps the stored position only if the old screen is still there and the title bar can be
// reached; otherwise centres the frame on the first screen. Returns nothing when there are no
// screens.
std::optional<FrameRect> placeWindowFrame(const StoredWindowFrame& stored, std::span<const ScreenArea> screens,
                                          int minimumWidth, int minimumHeight) {
  if (screens.empty()) return std::nullopt;
  const ScreenArea* home = nullptr;
  // The geometry must match exactly, so a screen that was moved or changed its resolution counts
  // as gone.
  for (const auto& screen : screens)
    if (screen.geometry == stored.screen) home = &screen;
  const auto& frame = stored.frame;
  // The probe is a point in the middle of the window near its top, where a user would grab it. It
  // may lie on another screen than the stored one.
  const int probeX = frame.x + frame.width / 2;
  const int probeY = frame.y + WindowFrameMemory::titleBarProbe;
  bool reachable = false;
  for (const auto& screen : screens) reachable = reachable || screen.geometry.contains(probeX, probeY);

  const ScreenArea& target = home && reachable ? *home : screens.front();
  // The minimum wins over the screen: wanted 2500, least 800, most 1920 gives 1920, but with most
  // 700 the result is 800.
  auto fit = [](int wanted, int least, int most) { return std::max(least, std::min(wanted, std::max(least, most))); };
  const int width = fit(frame.width, minimumWidth, target.available.width);
  const int height = fit(frame.height, minimumHeight, target.available.height);
  if (home && reachable) return FrameRect{frame.x, frame.y, width, height};
  return centredOn(target.available, width, height);
}

WindowFrameMemory::WindowFrameMemory(QWidget& window, core::Preferences& defaults, bool disabled, QObject* parent)
    : QObject(parent), window_(&window), defaults_(defaults), disabled_(disabled) {
  if (disabled_) return;
  window.installEventFilter(this);
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &WindowFrameMemory::save);
}

void WindowFrameMemory::restore() {
  if (disabled_ || !window_) return;
  const auto text = defaults_.text(PreferenceKey::mainWindowFrame);
  if (!text) return;
  const auto stored = parseWindowFrame(*text);
  if (!stored) return;
  // The primary screen goes first, because placeWindowFrame falls back to the first entry.
  std::vector<ScreenArea> screens;
  if (auto* primary = QGuiApplication::primaryScreen())
    screens.push_back({frameRectOf(primary->geometry()), frameRectOf(primary->availableGeometry())});
  for (auto* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen())
      screens.push_back({frameRectOf(screen->geometry()), frameRectOf(screen->availableGeometry())});
  const auto placed = placeWindowFrame(*stored, screens, window_->minimumWidth(), window_->minimumHeight());
  if (!placed) return;
  window_->setGeometry(placed->x, placed->y, placed->width, placed->height);
}

void WindowFrameMemory::save() {
  if (disabled_ || !window_) return;
  const auto* screen = window_->screen();
  if (!screen) return;
  // geometry() leaves out the window decoration, as setGeometry in restore does, so the window
  // does not creep from run to run.
  StoredWindowFrame stored{frameRectOf(window_->geometry()), frameRectOf(screen->geometry())};
  (void)defaults_.setText(PreferenceKey::mainWindowFrame, formatWindowFrame(stored));
}

bool WindowFrameMemory::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the event before the window does, so the frame is saved even if the window
  // then refuses to close. The event is passed on.
  if (watched == window_ && event->type() == QEvent::Close) save();
  return QObject::eventFilter(watched, event);
}

}  // namespace ombrelith::ui
