// The desktop on a private X server with a real window manager: windows of
// this test process, which runs in no app unit (as apps do on most X11
// sessions), are brought to the front the way a pager or taskbar asks, and
// the time in front is followed from the window manager's active window into
// a history database and back out as the time in use. Compiled alone: Xlib's
// headers define macros such as None and Status.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Devices/TimeInFront.h"
#include "History/SQLiteHistoryStore.h"
#include "Platform/AppScopes.h"
#include "PrivateXServer.h"
#include "Recorders/DesktopActivity.h"
#include "Recorders/FocusRecorder.h"
#include "Testing/ScopedVariable.h"
#include "Testing/TestFolder.h"

#if OMBRELITH_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace ombrelith::recorders {
namespace x11_desktop_tests {

#if OMBRELITH_HAVE_X11

using platform::private_x_server::PrivateXServer;

using testing::ScopedVariable;

// One private server with openbox managing it, shared by the suite.
class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new PrivateXServer;
    if (!server->problem().empty()) return;
    const std::string openbox = OMBRELITH_OPENBOX;
    if (openbox.empty() || ::access(openbox.c_str(), X_OK) != 0) {
      problem = "openbox is not installed";
      return;
    }
    std::vector<std::string> variables{"DISPLAY=" + server->name(), "HOME=/nonexistent",
                                       "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")};
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = openbox;
    std::string noConfig = "--sm-disable";
    char* argv[] = {program.data(), noConfig.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&manager, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) manager = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (manager <= 0) problem = "openbox did not start";
  }
  static void TearDownTestSuite() {
    if (manager > 0) {
      ::kill(manager, SIGTERM);
      int status = 0;
      ::waitpid(manager, &status, 0);
      manager = -1;
    }
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!server->problem().empty()) GTEST_SKIP() << server->problem();
    if (!problem.empty()) GTEST_SKIP() << problem;
    // Inside an app's unit the control group names the app before the window.
    if (platform::readProcessScope(::getpid()).desktopID)
      GTEST_SKIP() << "the tests run inside an app's unit, which names every window's app";
    display_ = XOpenDisplay(server->name().c_str());
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    ASSERT_TRUE(waitFor([&] { return rootProperty("_NET_SUPPORTING_WM_CHECK") != 0; }))
        << "openbox never took the screen";
    apps_.write("share/applications/org.example.Editor.desktop",
                "[Desktop Entry]\nType=Application\nName=Editor\nExec=example-editor %F\n"
                "StartupWMClass=ExampleEditor\n");
    apps_.write("share/applications/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // A mapped window of this process with a class.
  Window window(const char* instance, const char* className, pid_t owner = ::getpid()) {
    Window w = XCreateSimpleWindow(display_, root_, 0, 0, 80, 60, 0, 0, 0);
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(className)};
    XSetClassHint(display_, w, &hint);
    const unsigned long pid = static_cast<unsigned long>(owner);
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  // Asks the window manager to bring a window to the front, as a pager
  // does, and waits until it says so on the root window; asked again while
  // it has not taken the new window in yet.
  bool activate(Window w) {
    for (int attempt = 0; attempt < 25; ++attempt) {
      ask(w);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      while (std::chrono::steady_clock::now() < until) {
        if (rootProperty("_NET_ACTIVE_WINDOW") == w) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  }

  void ask(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: always honoured
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
  }

  unsigned long rootProperty(const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display_, root_, XInternAtom(display_, name, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
      value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
  }

  template <class Check>
  static bool waitFor(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  testing::TestFolder apps_;
  ScopedVariable display{"DISPLAY", server ? std::optional(server->name()) : std::nullopt};
  ScopedVariable session{"XDG_SESSION_TYPE", "x11"};
  ScopedVariable wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedVariable dataHome{"XDG_DATA_HOME", (apps_.path() / "share").string()};
  ScopedVariable dataDirs{"XDG_DATA_DIRS", (apps_.path() / "none").string()};
  Display* display_ = nullptr;
  Window root_ = 0;

  static inline PrivateXServer* server = nullptr;
  static inline pid_t manager = -1;
  static inline std::string problem;
};

// The app in front is named by the desktop entry its window's class matches,
// by StartupWMClass or by the entry's id, for a process in no app unit;
// another window of the same app in front is no new activation.
TEST_F(X11Desktop, TheActiveWindowNamesItsAppWithoutAnAppUnit) {
  const Window editor = window("example-editor", "ExampleEditor");
  const Window viewer = window("viewer", "Viewer");
  const Window secondEditor = window("example-editor", "ExampleEditor");
  // Another program's window that no entry names, and one of this program's
  // own, which is Ombrelith's whether or not an entry started it.
  const Window unknown = window("scratch", "Scratch", ::getppid());
  const Window own = window("ombrelith", "Ombrelith");
  auto desktop = DesktopActivity::open();
  ASSERT_TRUE(desktop->isAvailable());

  // The window made last first: once it is in front, the window manager has
  // mapped every earlier one and none takes the focus as it maps later.
  ASSERT_TRUE(activate(own));
  auto changes = desktop->poll();
  ASSERT_TRUE(changes.frontmost);
  ASSERT_TRUE(changes.frontmost->identity());
  EXPECT_EQ(changes.frontmost->identity()->id, ownDesktopID);
  EXPECT_EQ(changes.frontmost->identity()->name, "Ombrelith");

  ASSERT_TRUE(activate(editor));
  changes = desktop->poll();
  EXPECT_TRUE(changes.activated);
  ASSERT_TRUE(changes.frontmost);
  EXPECT_EQ(changes.frontmost->pid, ::getpid());
  EXPECT_EQ(changes.frontmost->bundleID, "org.example.Editor");
  EXPECT_EQ(changes.frontmost->name, "Editor");
  ASSERT_TRUE(changes.frontmost->identity());
  EXPECT_EQ(changes.frontmost->identity()->id, "org.example.Editor");

  ASSERT_TRUE(activate(secondEditor));
  EXPECT_FALSE(desktop->poll().activated) << "the same app, another window";

  ASSERT_TRUE(activate(viewer));
  changes = desktop->poll();
  EXPECT_TRUE(changes.activated);
  ASSERT_TRUE(changes.frontmost);
  EXPECT_EQ(changes.frontmost->bundleID, "viewer") << "matched by the entry's id";
  ASSERT_TRUE(desktop->frontmost());
  EXPECT_EQ(desktop->frontmost()->bundleID, "viewer");

  ASSERT_TRUE(activate(unknown));
  changes = desktop->poll();
  EXPECT_TRUE(changes.activated);
  ASSERT_TRUE(changes.frontmost);
  EXPECT_FALSE(changes.frontmost->identity()) << "no entry names it: not tracked";
}

// The whole path: the window manager's active window, the recorder, the
// history's focus table, and the time in use every reader asks it for.
TEST_F(X11Desktop, TimeInFrontReachesTheHistoryAsTimeInUse) {
  const Window editor = window("example-editor", "ExampleEditor");
  const Window viewer = window("viewer", "Viewer");
  auto desktop = DesktopActivity::open();
  core::ManualClock clock{core::dateFromReference(800'000'000)};
  auto opened = history::SQLiteHistoryStore::create(apps_ / "history.sqlite", 30, [&] { return clock.now(); });
  ASSERT_TRUE(opened) << opened.error().describe();
  std::shared_ptr<core::HistoryStore> store = std::move(*opened);
  FocusRecorder recorder(*desktop, [&] { return store; }, clock);

  ASSERT_TRUE(activate(editor));
  (void)desktop->poll();
  recorder.start();
  clock.advance(std::chrono::seconds(60));
  recorder.checkIdle();  // nobody idle: the open span is written as it stands
  ASSERT_TRUE(activate(viewer));
  auto changes = desktop->poll();
  ASSERT_TRUE(changes.activated);
  clock.advance(std::chrono::seconds(30));
  recorder.begin(changes.frontmost);
  clock.advance(std::chrono::seconds(90));
  recorder.flush();

  auto* focus = dynamic_cast<core::FocusStore*>(store.get());
  ASSERT_NE(focus, nullptr);
  const auto from = core::dateFromReference(799'000'000), to = core::dateFromReference(801'000'000);
  const auto total = focus->totalTime(from, to);
  ASSERT_TRUE(total);
  EXPECT_DOUBLE_EQ(*total, 180);
  const auto byApp = focus->timeByApp(from, to, 10);
  ASSERT_TRUE(byApp);
  ASSERT_EQ(byApp->size(), 2u);
  EXPECT_EQ((*byApp)[0].app.id, "org.example.Editor");
  EXPECT_DOUBLE_EQ((*byApp)[0].value, 90);
  EXPECT_EQ((*byApp)[1].app.id, "viewer");
  EXPECT_DOUBLE_EQ((*byApp)[1].value, 90);
}

#endif

}  // namespace x11_desktop_tests
}  // namespace ombrelith::recorders
