// The desktop in a private Wayland session (sway, headless): windows of this
// test process on sway's Xwayland, which the compositor lists with the rest,
// are brought to the front with sway's own command, and the app in front is
// read from the compositor's window list. Compiled alone: Xlib's headers
// define macros such as None and Status.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "PrivateSway.h"
#include "Recorders/DesktopActivity.h"
#include "Testing/ScopedVariable.h"
#include "Testing/TestFolder.h"

#if OMBRELITH_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace ombrelith::recorders {
namespace wayland_desktop_tests {

using platform::private_sway::PrivateSway;

using testing::ScopedVariable;

template <class Check>
bool waitFor(Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// A compositor that is not there, or tells no active window: unavailable,
// every answer empty.
TEST(WaylandDesktop, WithoutTheCompositorsListNothingIsRecorded) {
  testing::TestFolder folder;
  ScopedVariable session{"XDG_SESSION_TYPE", "wayland"};
  ScopedVariable wayland{"WAYLAND_DISPLAY", (folder / "wayland-9").string()};
  auto desktop = DesktopActivity::open();
  EXPECT_FALSE(desktop->isAvailable());
  EXPECT_FALSE(desktop->frontmost());
  EXPECT_FALSE(desktop->poll().activated);
}

#if OMBRELITH_HAVE_X11

TEST(WaylandDesktop, TheCompositorsActiveWindowNamesItsApp) {
  PrivateSway sway;
  if (!sway.problem().empty()) GTEST_SKIP() << sway.problem();
  testing::TestFolder apps;
  apps.write("share/applications/org.example.Editor.desktop",
             "[Desktop Entry]\nType=Application\nName=Editor\nExec=example-editor %F\n"
             "StartupWMClass=ExampleEditor\n");
  apps.write("share/applications/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
  ScopedVariable session{"XDG_SESSION_TYPE", "wayland"};
  ScopedVariable wayland{"WAYLAND_DISPLAY", sway.wayland()};
  ScopedVariable x11{"DISPLAY", sway.x11()};
  ScopedVariable dataHome{"XDG_DATA_HOME", (apps.path() / "share").string()};
  ScopedVariable dataDirs{"XDG_DATA_DIRS", (apps.path() / "none").string()};

  auto desktop = DesktopActivity::open();
  ASSERT_TRUE(desktop->isAvailable()) << "sway offers its window list";
  auto first = desktop->poll();
  EXPECT_TRUE(first.activated);
  EXPECT_FALSE(first.frontmost) << "no window yet";

  Display* display = XOpenDisplay(sway.x11().c_str());
  ASSERT_NE(display, nullptr);
  const auto window = [&](const char* instance, const char* className) {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 80, 60, 0, 0, 0);
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(className)};
    XSetClassHint(display, w, &hint);
    XMapWindow(display, w);
    XSync(display, False);
    return w;
  };
  const auto frontBecomes = [&](const std::string& command, const std::optional<std::string>& bundleID) {
    return waitFor([&] {
      (void)sway.command(command);
      const auto front = desktop->frontmost();
      return bundleID ? front && front->bundleID == bundleID : !front;
    });
  };
  const Window editor = window("example-editor", "ExampleEditor");
  const Window viewer = window("viewer", "Viewer");
  // Both in the compositor's tree before any is brought forward: a window
  // mapped later would take the focus of its own.
  ASSERT_TRUE(waitFor([&] {
    const auto tree = sway.tree();
    return tree.find(R"("class":"ExampleEditor")") != std::string::npos &&
           tree.find(R"("class":"Viewer")") != std::string::npos;
  }));

  ASSERT_TRUE(frontBecomes("[class=\"ExampleEditor\"] focus", "org.example.Editor"));
  auto changes = desktop->poll();
  EXPECT_TRUE(changes.activated);
  ASSERT_TRUE(changes.frontmost);
  EXPECT_EQ(changes.frontmost->name, "Editor");
  ASSERT_TRUE(changes.frontmost->identity());
  EXPECT_EQ(changes.frontmost->identity()->id, "org.example.Editor");
  EXPECT_FALSE(desktop->poll().activated) << "nothing moved";

  ASSERT_TRUE(frontBecomes("[class=\"Viewer\"] focus", "viewer"));
  changes = desktop->poll();
  EXPECT_TRUE(changes.activated);
  ASSERT_TRUE(changes.frontmost);
  EXPECT_EQ(changes.frontmost->bundleID, "viewer") << "matched by the entry's id";

  // Every window gone: nothing in front.
  XDestroyWindow(display, editor);
  XDestroyWindow(display, viewer);
  XSync(display, False);
  EXPECT_TRUE(frontBecomes("nop", std::nullopt));
  EXPECT_TRUE(desktop->poll().activated);
  XCloseDisplay(display);
}

#endif

}  // namespace wayland_desktop_tests
}  // namespace ombrelith::recorders
