/*
 * Takes hot keys, and on request the whole keyboard, from an X11 server and turns raw key events
 * into hot key ids or locked key presses. GlobalKeyboard::open chooses the implementation: the
 * desktop portal in a Wayland session, X11Keyboard otherwise, and UnavailableKeyboard when neither
 * works, so the caller gets an object in each case. Callers name keys by Apple virtual key codes,
 * which one table translates to X key symbols and back. X11Keyboard offers a descriptor to wait
 * on, and takeEvents then drains what has arrived. Whether the keyboard is held decides how a
 * press is reported.
 */
#include "Platform/GlobalKeyboard.h"

#include <X11/keysym.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "Core/Foundation/Log.h"

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ombrelith::platform {

namespace {

// Apple keyboard virtual key codes and the X key symbols of the same keys.
constexpr std::pair<std::int64_t, std::uint32_t> virtualKeySymbols[] = {
    {0, XK_a},          {1, XK_s},          {2, XK_d},
    {3, XK_f},          {4, XK_h},          {5, XK_g},
    {6, XK_z},          {7, XK_x},          {8, XK_c},
    {9, XK_v},          {11, XK_b},         {12, XK_q},
    {13, XK_w},         {14, XK_e},         {15, XK_r},
    {16, XK_y},         {17, XK_t},         {18, XK_1},
    {19, XK_2},         {20, XK_3},         {21, XK_4},
    {22, XK_6},         {23, XK_5},         {24, XK_equal},
    {25, XK_9},         {26, XK_7},         {27, XK_minus},
    {28, XK_8},         {29, XK_0},         {30, XK_bracketright},
    {31, XK_o},         {32, XK_u},         {33, XK_bracketleft},
    {34, XK_i},         {35, XK_p},         {36, XK_Return},
    {37, XK_l},         {38, XK_j},         {39, XK_apostrophe},
    {40, XK_k},         {41, XK_semicolon}, {42, XK_backslash},
    {43, XK_comma},     {44, XK_slash},     {45, XK_n},
    {46, XK_m},         {47, XK_period},    {48, XK_Tab},
    {49, XK_space},     {50, XK_grave},     {51, XK_BackSpace},
    {53, XK_Escape},    {55, XK_Super_L},   {56, XK_Shift_L},
    {57, XK_Caps_Lock}, {58, XK_Alt_L},     {59, XK_Control_L},
    {64, XK_F17},       {79, XK_F18},       {80, XK_F19},
    {90, XK_F20},       {96, XK_F5},        {97, XK_F6},
    {98, XK_F7},        {99, XK_F3},        {100, XK_F8},
    {101, XK_F9},       {103, XK_F11},      {105, XK_F13},
    {106, XK_F16},      {107, XK_F14},      {109, XK_F10},
    {111, XK_F12},      {113, XK_F15},      {115, XK_Home},
    {116, XK_Prior},    {117, XK_Delete},   {118, XK_F4},
    {119, XK_End},      {120, XK_F2},       {121, XK_Next},
    {122, XK_F1},       {123, XK_Left},     {124, XK_Right},
    {125, XK_Down},     {126, XK_Up},       {76, XK_KP_Enter},
    {114, XK_Help},
};

// Modifier bits of the X11 core protocol. Mod1 is treated as Alt and Mod4 as Super here; Num Lock
// has no fixed bit and is looked up in the keymap.
constexpr std::uint32_t x11Shift = 1, x11Lock = 2, x11Control = 4, x11Mod1 = 8, x11Mod4 = 64;

// Stands in where no keyboard can be had, so callers need no null checks: grabs answer
// unavailable, releases do nothing, and the descriptor of -1 gives nothing to wait on.
class UnavailableKeyboard final : public GlobalKeyboard {
 public:
  explicit UnavailableKeyboard(std::string reason) : reason_(std::move(reason)) {}
  bool isAvailable() const override { return false; }
  const std::string& unavailableReason() const override { return reason_; }
  Grab grabKey(std::uint32_t, std::int64_t, core::KeyShortcut::Modifiers) override { return Grab::unavailable; }
  void releaseKey(std::uint32_t) override {}
  Grab grabKeyboard() override { return Grab::unavailable; }
  void releaseKeyboard() override {}
  bool holdsKeyboard() const override { return false; }
  int descriptor() const override { return -1; }
  std::vector<KeyboardEvent> takeEvents() override { return {}; }

 private:
  std::string reason_;
};

bool globalKeyboardIsWayland() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type != nullptr && std::string_view(type) == "wayland") return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

#if OMBRELITH_HAVE_XCB

// Owns the connection. keys_ records which combination each id holds, with the lock bits left out,
// and has to agree with the grabs on the server. Methods test broken() before they send anything.
class X11Keyboard final : public GlobalKeyboard {
 public:
  // Takes over the connection, which must be free of errors: xcb_get_setup has no setup to give
  // for a failed one. openDisplay tests this beforehand.
  X11Keyboard(xcb_connection_t* connection, int screenNumber) : connection_(connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto screens = xcb_setup_roots_iterator(setup);
    // Stopping at the last screen keeps screens.data on a real entry even if the number is too
    // large.
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    readKeyboardMapping();
  }

  ~X11Keyboard() override {
    // Closing the connection would drop the grabs as well; releasing them
    // first keeps the order plain when the server is slow to notice.
    if (!broken()) {
      if (holdsKeyboard_) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
      for (const auto& [id, key] : keys_) ungrab(key);
      xcb_flush(connection_);
    }
    // Needed for a broken connection as well, since it also frees the connection object.
    xcb_disconnect(connection_);
  }

  bool isAvailable() const override { return !broken(); }
  const std::string& unavailableReason() const override {
    // The method returns a reference, so both texts must outlive the call.
    static const std::string none, lost = "the X server connection was lost";
    return broken() ? lost : none;
  }

  // An earlier grab under the same id is dropped first and is not restored on failure, so after
  // any result but done the id holds no key. unknownKey covers both a code missing from the table
  // and a symbol that the current keymap lacks.
  Grab grabKey(std::uint32_t id, std::int64_t keyCode, core::KeyShortcut::Modifiers modifiers) override {
    releaseKey(id);
    if (broken()) return Grab::unavailable;
    const auto symbol = keySymbolOfVirtualKey(keyCode);
    if (!symbol) return Grab::unknownKey;
    const auto code = keyCodeOf(*symbol);
    if (!code) return Grab::unknownKey;
    const Key key{*code, static_cast<std::uint16_t>(x11StateOfModifiers(modifiers))};
    // The locks change the state the server compares, so the key is grabbed
    // once for each combination of them.
    std::vector<xcb_void_cookie_t> cookies;
    // With Num Lock on Mod2 (16), Control+Shift (5) is grabbed as 5, 7, 21 and 23. The requests
    // are all sent before the first answer is awaited, which saves a round trip for each.
    for (const auto locks : lockVariants())
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(key.state | locks),
                                             key.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (const auto cookie : cookies) {
      // A null answer means that the grab succeeded; an error, as when another client holds the
      // combination, is a heap block to be freed here.
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        refused = true;
        std::free(error);
      }
    }
    if (refused) {
      // Our own grabs of the other variants go too: a hot key that works only
      // with Num Lock off would be a puzzle.
      ungrab(key);
      xcb_flush(connection_);
      // A connection lost on the way also ends up here and must not be reported as a key taken by
      // someone else.
      return broken() ? Grab::unavailable : Grab::taken;
    }
    keys_[id] = key;
    return Grab::done;
  }

  void releaseKey(std::uint32_t id) override {
    const auto found = keys_.find(id);
    if (found == keys_.end()) return;
    // Copied because erasing the entry destroys the original, and erased before the search below
    // so that the key does not find itself.
    const Key key = found->second;
    keys_.erase(found);
    for (const auto& [other, held] : keys_)
      if (held == key) return;  // the same combination under another id stays
    // The entry is already gone at this point, so the table is right even when there is no server
    // left to tell.
    if (broken()) return;
    ungrab(key);
    xcb_flush(connection_);
  }

  // Asking again while the keyboard is held succeeds without a request. The server refuses when
  // another client has grabbed the keyboard, and this is reported as taken.
  Grab grabKeyboard() override {
    if (broken()) return Grab::unavailable;
    if (holdsKeyboard_) return Grab::done;
    auto cookie = xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, nullptr);
    // No reply means either a protocol error or a lost connection; broken() tells them apart.
    if (reply == nullptr) return broken() ? Grab::unavailable : Grab::taken;
    const bool granted = reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!granted) return Grab::taken;
    holdsKeyboard_ = true;
    return Grab::done;
  }

  void releaseKeyboard() override {
    if (!holdsKeyboard_) return;
    // Cleared before the connection test, so that the object does not claim the keyboard after the
    // server is gone.
    holdsKeyboard_ = false;
    if (broken()) return;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    // An ungrab has no reply to wait for, so without the flush it could sit in the output buffer
    // while the keyboard stays held.
    xcb_flush(connection_);
  }

  bool holdsKeyboard() const override { return holdsKeyboard_; }

  int descriptor() const override { return broken() ? -1 : xcb_get_file_descriptor(connection_); }

  // Works in two passes: the queue is emptied into raw first, then interpreted, because telling a
  // repeat from a real release needs a look at the following event.
  std::vector<KeyboardEvent> takeEvents() override {
    std::vector<KeyboardEvent> events;
    if (broken()) return events;
    struct Raw {
      std::uint8_t type;
      xcb_keycode_t code;
      std::uint16_t state;
      xcb_timestamp_t time;
    };
    std::vector<Raw> raw;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // The top bit marks events sent by a client through SendEvent; it is masked off to leave the
      // event type.
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // Press and release events share one layout, so the press type serves for both.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        raw.push_back({type, key->detail, key->state, key->time});
      } else if (type == XCB_MAPPING_NOTIFY) {
        // The keymap changed, so the symbols and the Num Lock bit are read anew. Presses are
        // translated after the queue is empty and thus use the latest map.
        readKeyboardMapping();
      }
      std::free(event);
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].type != XCB_KEY_PRESS) {
        // A held key repeats as a release and a press at the same instant:
        // the pair is one key still down, not a second press.
        if (i + 1 < raw.size() && raw[i + 1].type == XCB_KEY_PRESS && raw[i + 1].code == raw[i].code &&
            raw[i + 1].time == raw[i].time)
          ++i;
        continue;
      }
      const KeyPress press{virtualKeyOf(raw[i].code), quartzFlagsOfX11State(raw[i].state)};
      // While the keyboard is held, a press goes out as a locked key with id 0 and is not matched
      // against the hot keys.
      if (holdsKeyboard_) {
        events.push_back({KeyboardEvent::Kind::lockedKey, 0, press});
        continue;
      }
      // The low eight bits are the modifiers; mouse buttons and the layout group lie above them.
      // The locks are removed as well: Control with Num Lock on Mod2 is 4 + 16 = 20 and becomes 4,
      // the form in which keys_ stores it.
      const auto state = static_cast<std::uint16_t>(raw[i].state & 0xff & ~(x11Lock | numLockMask_));
      // If two ids share a combination, the smaller id gets the event, since the map is ordered
      // and the search stops at the first match.
      for (const auto& [id, key] : keys_) {
        if (key.code == raw[i].code && key.state == state) {
          events.push_back({KeyboardEvent::Kind::hotKey, id, press});
          break;
        }
      }
    }
    return events;
  }

 private:
  struct Key {
    xcb_keycode_t code = 0;
    std::uint16_t state = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  bool broken() const { return xcb_connection_has_error(connection_) != 0; }

  // Without a Num Lock bit the mask is 0 and the list repeats itself as 0, 2, 0, 2; grabbing a key
  // again from the same client is allowed.
  std::array<std::uint16_t, 4> lockVariants() const {
    const auto num = static_cast<std::uint16_t>(numLockMask_);
    return {0, static_cast<std::uint16_t>(x11Lock), num, static_cast<std::uint16_t>(x11Lock | num)};
  }

  void ungrab(const Key& key) {
    for (const auto locks : lockVariants())
      xcb_ungrab_key(connection_, key.code, root_, static_cast<std::uint16_t>(key.state | locks));
  }

  // Loads the symbol table and then finds the Num Lock bit through it, so the two steps cannot
  // change places. Runs at construction and after each mapping change.
  void readKeyboardMapping() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeyCode_ = setup->min_keycode;
    // Key codes 8 to 255 give 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // Emptied first: if the request fails, perKeyCode_ stays 0, which the lookups below take as
    // "no keymap".
    symbols_.clear();
    perKeyCode_ = 0;
    auto cookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count));
    if (auto* reply = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr)) {
      const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
      symbols_.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(reply));
      perKeyCode_ = reply->keysyms_per_keycode;
      std::free(reply);
    }
    // Num Lock sits on whichever modifier the keymap puts it (Mod2 mostly).
    numLockMask_ = 0;
    const auto numLock = keyCodeOf(XK_Num_Lock);
    auto modifiers = xcb_get_modifier_mapping(connection_);
    if (auto* reply = xcb_get_modifier_mapping_reply(connection_, modifiers, nullptr)) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
      const int per = reply->keycodes_per_modifier;
      // The reply is a table of eight rows, one per modifier in the order Shift, Lock, Control,
      // Mod1 to Mod5, each with the same number of key codes. Num Lock in row 4 gives 1 << 4 = 16,
      // the bit of Mod2.
      for (int modifier = 0; modifier < 8 && numLock; ++modifier)
        for (int k = 0; k < per; ++k)
          if (codes[modifier * per + k] == *numLock) numLockMask_ = 1U << modifier;
      std::free(reply);
    }
  }

  // The first key code that carries the symbol at any level.
  std::optional<xcb_keycode_t> keyCodeOf(std::uint32_t symbol) const {
    // Also keeps the division below from dividing by zero.
    if (perKeyCode_ == 0) return std::nullopt;
    // The table holds perKeyCode_ symbols for each key code in turn. With a lowest code of 8 and 7
    // symbols per code, index 213 is 213 / 7 = 30 codes further on: key code 38.
    for (std::size_t i = 0; i < symbols_.size(); ++i)
      if (symbols_[i] == symbol) return static_cast<xcb_keycode_t>(minKeyCode_ + i / perKeyCode_);
    return std::nullopt;
  }

  // Looks at the first symbol of the key alone, so the answer does not depend on the modifiers
  // held. A key outside the keymap or without a virtual key code gives -1, and its press is still
  // reported.
  std::int64_t virtualKeyOf(xcb_keycode_t code) const {
    if (perKeyCode_ == 0 || code < minKeyCode_) return -1;
    const std::size_t index = static_cast<std::size_t>(code - minKeyCode_) * perKeyCode_;
    if (index >= symbols_.size()) return -1;
    return virtualKeyOfKeySymbol(symbols_[index]).value_or(-1);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  std::vector<xcb_keysym_t> symbols_;
  std::size_t perKeyCode_ = 0;
  xcb_keycode_t minKeyCode_ = 0;
  std::uint32_t numLockMask_ = 0;
  std::map<std::uint32_t, Key> keys_;
  bool holdsKeyboard_ = false;
};

#endif

}  // namespace

// Absent for a code that the table lacks, which grabKey reports as an unknown key.
std::optional<std::uint32_t> keySymbolOfVirtualKey(std::int64_t keyCode) {
  for (const auto& [code, symbol] : virtualKeySymbols)
    if (code == keyCode) return symbol;
  return std::nullopt;
}

// The table is searched first; the switch then adds keys that translate in this direction alone.
// The right Shift gives 60, but 60 leads back to no symbol, so it cannot be grabbed as a hot key.
std::optional<std::int64_t> virtualKeyOfKeySymbol(std::uint32_t keySymbol) {
  // Shifted letters name the same key.
  if (keySymbol >= XK_A && keySymbol <= XK_Z) keySymbol += XK_a - XK_A;
  for (const auto& [code, symbol] : virtualKeySymbols)
    if (symbol == keySymbol) return code;
  switch (keySymbol) {
    case XK_Shift_R:
      return 60;
    case XK_Control_R:
      return 62;
    case XK_Alt_R:
    case XK_ISO_Level3_Shift:
      // AltGr, which many layouts report as ISO_Level3_Shift, is the same physical key as the
      // right Alt.
      return 61;
    case XK_Super_R:
      return 54;
    case XK_ISO_Left_Tab:
      // Shift+Tab has its own symbol in X but is still the Tab key, 48 in the table.
      return 48;
    default:
      return std::nullopt;
  }
}

// Bits without a counterpart, such as Num Lock, are dropped: state 21 (Shift, Control and Mod2)
// gives shift and control.
std::uint64_t quartzFlagsOfX11State(std::uint32_t state) {
  std::uint64_t flags = 0;
  if (state & x11Lock) flags |= 0x10000;
  if (state & x11Shift) flags |= core::KeyboardLock::shift;
  if (state & x11Control) flags |= core::KeyboardLock::control;
  if (state & x11Mod1) flags |= core::KeyboardLock::option;
  if (state & x11Mod4) flags |= core::KeyboardLock::command;
  return flags;
}

// Returns no lock bits; grabKey adds these itself. Control with Shift gives 4 + 1 = 5.
std::uint32_t x11StateOfModifiers(core::KeyShortcut::Modifiers modifiers) {
  using M = core::KeyShortcut::Modifiers;
  std::uint32_t state = 0;
  if (modifiers.contains(M::control)) state |= x11Control;
  if (modifiers.contains(M::option)) state |= x11Mod1;
  if (modifiers.contains(M::shift)) state |= x11Shift;
  if (modifiers.contains(M::command)) state |= x11Mod4;
  return state;
}

std::unique_ptr<GlobalKeyboard> GlobalKeyboard::unavailable(std::string reason) {
  return std::make_unique<UnavailableKeyboard>(std::move(reason));
}

// Does not return null: a failure gives an unavailable keyboard with the reason. An empty name
// lets xcb take the display from the environment.
std::unique_ptr<GlobalKeyboard> GlobalKeyboard::openDisplay(const std::string& name) {
#if OMBRELITH_HAVE_XCB
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen);
  if (xcb_connection_has_error(connection) != 0) {
    // Even a failed connection is an allocated object that has to be given back.
    xcb_disconnect(connection);
    return unavailable("the X11 display " + name + " could not be reached");
  }
  // From here on the keyboard owns the connection and closes it.
  return std::make_unique<X11Keyboard>(connection, screen);
#else
  (void)name;
  return unavailable("built without X11");
#endif
}

// Wayland is tested first because such a session often sets DISPLAY too, for its X11 compatibility
// server, where key grabs would miss the keys typed into native Wayland windows.
std::unique_ptr<GlobalKeyboard> GlobalKeyboard::open() {
  const auto log = core::logger("app", "hotkeys");
  std::unique_ptr<GlobalKeyboard> keyboard;
  if (globalKeyboardIsWayland()) {
    std::string why;
    // A null result means that the portal cannot be used, and the reason in why goes to the log.
    // On success the function returns at once, past the X11 message below.
    if ((keyboard = openPortal("", why))) {
      log->info("Global keyboard: the desktop portal's global shortcuts; the keyboard lock is unavailable");
      return keyboard;
    }
    log->info("No global shortcuts through the desktop portal: {}", why);
    keyboard = unavailable("a Wayland session lets no app take the keyboard");
  } else if (const char* name = std::getenv("DISPLAY"); name == nullptr || *name == '\0') {
    keyboard = unavailable("no X11 display");
  } else {
    keyboard = openDisplay(name);
  }
  // The state is asked of the object itself, as openDisplay may have returned an unavailable
  // keyboard.
  if (keyboard->isAvailable()) {
    log->info("Global keyboard: X11 key grabs");
  } else {
    log->info("Global hot keys and the keyboard lock are unavailable: {}", keyboard->unavailableReason());
  }
  return keyboard;
}

}  // namespace ombrelith::platform
