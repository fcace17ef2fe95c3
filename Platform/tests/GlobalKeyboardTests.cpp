#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/GlobalKeyboard.h"
#include "PrivateXServer.h"

#if OMBRELITH_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

namespace ombrelith::platform {
namespace global_keyboard_tests {

using private_x_server::PrivateXServer;

using M = core::KeyShortcut::Modifiers;
using Kind = KeyboardEvent::Kind;

constexpr std::uint64_t controlOption = core::KeyboardLock::control | core::KeyboardLock::option;

TEST(GlobalKeyboardNames, VirtualKeysModifiersAndFlagsTranslate) {
  struct Case {
    std::int64_t virtualKey;
    std::uint32_t symbol;
  };
  for (const auto& c : {Case{40, XK_k}, Case{46, XK_m}, Case{0, XK_a}, Case{122, XK_F1}, Case{90, XK_F20},
                        Case{49, XK_space}, Case{126, XK_Up}, Case{36, XK_Return}}) {
    EXPECT_EQ(keySymbolOfVirtualKey(c.virtualKey), c.symbol) << c.virtualKey;
    EXPECT_EQ(virtualKeyOfKeySymbol(c.symbol), c.virtualKey) << c.virtualKey;
  }
  EXPECT_EQ(virtualKeyOfKeySymbol(XK_K), 40);  // the shifted letter is the same key
  EXPECT_FALSE(keySymbolOfVirtualKey(10));     // the ISO section key has no fixed symbol
  EXPECT_FALSE(keySymbolOfVirtualKey(-1));
  EXPECT_FALSE(virtualKeyOfKeySymbol(0));

  EXPECT_EQ(x11StateOfModifiers({M::control, M::option}), 4U | 8U);
  EXPECT_EQ(x11StateOfModifiers({M::shift, M::command}), 1U | 64U);
  // Caps Lock (2) and Num Lock (16) come along as flags the unlock rule ignores.
  EXPECT_EQ(quartzFlagsOfX11State(4 | 8 | 2 | 16), controlOption | 0x10000);
  EXPECT_EQ(quartzFlagsOfX11State(1 | 64), core::KeyboardLock::shift | core::KeyboardLock::command);
}

TEST(GlobalKeyboardUnavailable, RefusesEveryGrabAndHasNothingToRead) {
  const auto keyboard = GlobalKeyboard::unavailable("a Wayland session");
  EXPECT_FALSE(keyboard->isAvailable());
  EXPECT_EQ(keyboard->unavailableReason(), "a Wayland session");
  EXPECT_EQ(keyboard->grabKey(1, 40, {M::control}), GlobalKeyboard::Grab::unavailable);
  EXPECT_EQ(keyboard->grabKeyboard(), GlobalKeyboard::Grab::unavailable);
  EXPECT_FALSE(keyboard->holdsKeyboard());
  EXPECT_EQ(keyboard->descriptor(), -1);
  EXPECT_TRUE(keyboard->takeEvents().empty());

  EXPECT_FALSE(GlobalKeyboard::openDisplay("/nonexistent/socket:0")->isAvailable());

  const char* saved = std::getenv("WAYLAND_DISPLAY");
  const std::string restore = saved ? saved : "";
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  const auto onWayland = GlobalKeyboard::open();
  if (saved)
    ::setenv("WAYLAND_DISPLAY", restore.c_str(), 1);
  else
    ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(onWayland->isAvailable());
  EXPECT_NE(onWayland->unavailableReason().find("Wayland"), std::string::npos);
}

// Reads events until `count` arrived or the wait is over; a press the
// server has already handled reaches its client well within the shorter one.
std::vector<KeyboardEvent> globalKeyboardEvents(GlobalKeyboard& keyboard, std::size_t count,
                                                std::chrono::milliseconds wait = std::chrono::seconds(2)) {
  std::vector<KeyboardEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    for (auto& e : keyboard.takeEvents()) events.push_back(e);
    if (events.size() >= count || std::chrono::steady_clock::now() >= deadline) break;
    pollfd waiting{keyboard.descriptor(), POLLIN, 0};
    ::poll(&waiting, 1, 50);
  }
  return events;
}

class GlobalKeyboardX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new PrivateXServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
#if !OMBRELITH_HAVE_XTEST
    GTEST_SKIP() << "built without the XTEST library (libxtst-dev), so no key can be pressed";
#else
    if (!server->problem().empty()) GTEST_SKIP() << server->problem();
    presser_ = XOpenDisplay(server->name().c_str());
    ASSERT_NE(presser_, nullptr);
#endif
  }
  void TearDown() override {
#if OMBRELITH_HAVE_XTEST
    if (presser_) XCloseDisplay(presser_);
#endif
  }

#if OMBRELITH_HAVE_XTEST
  // Presses the keys in order and lets them go in reverse order.
  void press(std::vector<KeySym> keys) {
    for (auto k : keys) XTestFakeKeyEvent(presser_, XKeysymToKeycode(presser_, k), True, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      XTestFakeKeyEvent(presser_, XKeysymToKeycode(presser_, *k), False, 0);
    XSync(presser_, False);
    // The reader takes a release and a press of one key at the same server
    // millisecond for a held key repeating, so the next press must come later,
    // as a person's would.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Display* presser_ = nullptr;
#endif

  static PrivateXServer* server;
};
PrivateXServer* GlobalKeyboardX11::server = nullptr;

#if OMBRELITH_HAVE_XTEST

TEST_F(GlobalKeyboardX11, HotKeyIsTakenReportedWithTheLocksOnAndReleased) {
  auto ours = GlobalKeyboard::openDisplay(server->name());
  auto theirs = GlobalKeyboard::openDisplay(server->name());
  ASSERT_TRUE(ours->isAvailable());
  EXPECT_EQ(ours->grabKey(2, 40, {M::control, M::option}), GlobalKeyboard::Grab::done);
  EXPECT_EQ(ours->grabKey(7, 10, {M::control}), GlobalKeyboard::Grab::unknownKey);

  // Another program asking for the same combination is refused; another
  // combination of the same key is free.
  EXPECT_EQ(theirs->grabKey(9, 40, {M::control, M::option}), GlobalKeyboard::Grab::taken);
  EXPECT_EQ(theirs->grabKey(9, 40, {M::control}), GlobalKeyboard::Grab::done);

  press({XK_Control_L, XK_Alt_L, XK_k});
  press({XK_k});  // without the modifiers: not the hot key
  press({XK_Caps_Lock});
  press({XK_Control_L, XK_Alt_L, XK_k});  // Caps Lock on does not hide it
  press({XK_Caps_Lock});
  const auto events = globalKeyboardEvents(*ours, 2);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0], (KeyboardEvent{Kind::hotKey, 2, {40, controlOption}}));
  EXPECT_EQ(events[1].hotKeyID, 2U);
  EXPECT_EQ(events[1].press.keyCode, 40);
  EXPECT_TRUE(core::KeyboardLock::isUnlock(events[1].press.keyCode, events[1].press.flags, std::nullopt));

  ours->releaseKey(2);
  theirs->releaseKey(9);
  EXPECT_EQ(theirs->grabKey(9, 40, {M::control, M::option}), GlobalKeyboard::Grab::done);
  press({XK_Control_L, XK_Alt_L, XK_k});
  EXPECT_TRUE(globalKeyboardEvents(*ours, 1, std::chrono::milliseconds(300)).empty());
  EXPECT_EQ(globalKeyboardEvents(*theirs, 1).size(), 1U);
}

TEST_F(GlobalKeyboardX11, HeldKeyboardTakesEveryKeyUntilReleasedOrClosed) {
  auto ours = GlobalKeyboard::openDisplay(server->name());
  auto theirs = GlobalKeyboard::openDisplay(server->name());
  ASSERT_EQ(theirs->grabKey(1, 46, {M::control, M::option}), GlobalKeyboard::Grab::done);
  ASSERT_EQ(ours->grabKeyboard(), GlobalKeyboard::Grab::done);
  EXPECT_TRUE(ours->holdsKeyboard());
  EXPECT_EQ(theirs->grabKeyboard(), GlobalKeyboard::Grab::taken);

  // Another program's hot key and a lone modifier both come to the holder.
  press({XK_Control_L, XK_Alt_L, XK_m});
  const auto events = globalKeyboardEvents(*ours, 3);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0], (KeyboardEvent{Kind::lockedKey, 0, {59, 0}}));
  EXPECT_EQ(events[2], (KeyboardEvent{Kind::lockedKey, 0, {46, controlOption}}));
  EXPECT_TRUE(globalKeyboardEvents(*theirs, 1, std::chrono::milliseconds(300)).empty());

  ours->releaseKeyboard();
  EXPECT_FALSE(ours->holdsKeyboard());
  press({XK_Control_L, XK_Alt_L, XK_m});
  EXPECT_EQ(globalKeyboardEvents(*theirs, 1).size(), 1U);

  // A connection that ends while holding the keyboard leaves it free.
  ASSERT_EQ(ours->grabKeyboard(), GlobalKeyboard::Grab::done);
  ours.reset();
  EXPECT_EQ(theirs->grabKeyboard(), GlobalKeyboard::Grab::done);
  theirs->releaseKeyboard();
}

#endif

}  // namespace global_keyboard_tests
}  // namespace ombrelith::platform
