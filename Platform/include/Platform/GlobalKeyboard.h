#pragma once

// The keyboard of the whole desktop session, for global hot keys and for the
// keyboard-cleaning lock.
//
// On an X11 desktop this is a connection of our own to the X server: a hot
// key is a passive grab of its key and modifiers on the root window (once
// more with Caps Lock and Num Lock held, so those locks do not hide it), and
// the lock is an active grab of the whole keyboard, so every key press of
// the session comes to us and to nobody else. The server drops every grab
// of a connection that closes, so a crash cannot leave the keyboard held.
// A Wayland desktop lets no ordinary program do either: there the desktop
// portal's global shortcuts stand in for hot keys where the portal offers
// them; else, and without a display, the keyboard reads as unavailable and
// every grab is refused.
//
// Keys are named in the stored shortcuts' vocabulary (the virtual key codes
// of Apple keyboards, see Core/Records/KeyShortcut.h) and modifier states in
// Quartz event flags, so the rules over shortcuts apply unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/KeyShortcut.h"

namespace ombrelith::platform {

// One key press: its virtual key code (-1 for a key the table does not
// know) and the modifier flags held, as Quartz flag bits (Caps Lock 0x10000,
// Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000).
struct KeyPress {
  std::int64_t keyCode = -1;
  std::uint64_t flags = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct KeyboardEvent {
  enum class Kind {
    hotKey,     // a registered hot key was pressed
    lockedKey,  // a key was pressed while the whole keyboard is held
  };
  Kind kind = Kind::hotKey;
  std::uint32_t hotKeyID = 0;  // for hotKey
  KeyPress press;
  friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

class GlobalKeyboard {
 public:
  enum class Grab {
    done,
    taken,        // another program holds the key or the keyboard
    unknownKey,   // the key code names no key of this keyboard
    unavailable,  // no desktop keyboard to grab (Wayland, no display)
  };

  virtual ~GlobalKeyboard() = default;

  virtual bool isAvailable() const = 0;
  // Why the keyboard is unavailable; empty when it is available.
  virtual const std::string& unavailableReason() const = 0;

  // What the key under `id` does, in the user's words, for a desktop that
  // shows it (the portal's shortcut list); before grabKey.
  virtual void describeKey(std::uint32_t, std::string) {}

  // Makes the key with exactly these modifiers a hot key reported under
  // `id`. An id already in use is released first.
  virtual Grab grabKey(std::uint32_t id, std::int64_t keyCode, core::KeyShortcut::Modifiers modifiers) = 0;
  virtual void releaseKey(std::uint32_t id) = 0;

  // Holds every key press of the session until released; the presses arrive
  // as lockedKey events. Hot keys do not fire meanwhile.
  virtual Grab grabKeyboard() = 0;
  virtual void releaseKeyboard() = 0;
  virtual bool holdsKeyboard() const = 0;

  // A descriptor that becomes readable when events may be waiting; -1 when
  // there is none.
  virtual int descriptor() const = 0;
  // Every event waiting now, oldest first; never blocks.
  virtual std::vector<KeyboardEvent> takeEvents() = 0;

  // The X11 display named by DISPLAY, unless the session is Wayland, where
  // the desktop portal's global shortcuts serve when the portal offers them;
  // else unavailable with the reason. Logs once which it is.
  static std::unique_ptr<GlobalKeyboard> open();
  // The desktop portal's global shortcuts on the bus at the address (empty:
  // the session bus), when the portal offers them; else nothing, with the
  // reason in `why`. The keyboard as a whole is never had this way.
  static std::unique_ptr<GlobalKeyboard> openPortal(const std::string& busAddress, std::string& why);
  // The X11 display of this name (tests name a private server).
  static std::unique_ptr<GlobalKeyboard> openDisplay(const std::string& name);
  static std::unique_ptr<GlobalKeyboard> unavailable(std::string reason);
};

// The X key symbol of a virtual key code, and back; none for keys the table
// does not know. Letters map to their lower-case symbols.
std::optional<std::uint32_t> keySymbolOfVirtualKey(std::int64_t keyCode);
std::optional<std::int64_t> virtualKeyOfKeySymbol(std::uint32_t keySymbol);

// X modifier state bits (Shift 1, Lock 2, Control 4, Mod1 8, Mod4 64) as
// Quartz flag bits, and a shortcut's modifiers as X state bits.
std::uint64_t quartzFlagsOfX11State(std::uint32_t state);
std::uint32_t x11StateOfModifiers(core::KeyShortcut::Modifiers modifiers);

}  // namespace ombrelith::platform
