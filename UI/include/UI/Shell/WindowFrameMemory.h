#pragma once

// Remembers where the main window was: its frame and the frame of the screen
// it was on are written under "navigation.mainWindowFrame" when the window
// closes and when the app quits, and put back each time the window is made.
// A frame that would open out of reach is not trusted: when its screen is
// gone or the middle of its title bar is on no screen, the window keeps the
// remembered size and opens centred. Screenshot and demonstration-tour runs
// neither restore nor save, so their pictures are always alike.
//
// The stored text is "x y width height screenX screenY screenWidth
// screenHeight" in whole pixels; the preferences file can be edited by
// hand, so reading it trusts nothing.

#include <QObject>
#include <QPointer>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QWidget;

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

struct FrameRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct StoredWindowFrame {
  FrameRect frame;
  FrameRect screen;
  friend bool operator==(const StoredWindowFrame&, const StoredWindowFrame&) = default;
};

// A screen as the window system has it: the whole area, and the part left
// to windows (without panels and docks).
struct ScreenArea {
  FrameRect geometry;
  FrameRect available;
};

std::string formatWindowFrame(const StoredWindowFrame& stored);
// None for anything but eight whole numbers in range with positive sizes.
std::optional<StoredWindowFrame> parseWindowFrame(std::string_view text);

// Where a remembered frame opens on the current screens (the first is the
// primary one): the frame itself when its screen is still there and its
// title bar reachable, else its size centred on the primary screen. Sizes
// are kept at least `minimum` and at most the screen's free area. None when
// there is no screen.
std::optional<FrameRect> placeWindowFrame(const StoredWindowFrame& stored, std::span<const ScreenArea> screens,
                                          int minimumWidth, int minimumHeight);

class WindowFrameMemory : public QObject {
  Q_OBJECT

 public:
  static constexpr int titleBarProbe = 10;  // the title bar's middle, below the top edge

  // Watches the window from now on; `disabled` in screenshot and tour runs.
  WindowFrameMemory(QWidget& window, core::Preferences& defaults, bool disabled, QObject* parent = nullptr);

  // Puts the window at its remembered frame; call before showing it.
  void restore();
  // Writes the window's frame now.
  void save();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  core::Preferences& defaults_;
  bool disabled_;
};

}  // namespace ombrelith::ui
