// The built program in a Wayland session: a private headless sway (with its
// Xwayland), a bus of the test's own with a StatusNotifierItem watcher
// standing in for the panel's tray host. The app starts natively, and
// through Xwayland where Qt's Wayland plugin is missing; it shows live
// figures, puts its tray item on the host and takes a second launch over;
// without any plugin that could serve it refuses in one line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QThread>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "PrivateSway.h"
#include "ProgramEnvironment.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace wayland_session_tests {

using platform::private_sway::PrivateSway;

// The tray host's watcher, as panels serve it: items register their bus
// names, and a host is said to be there.
struct TrayWatcher {
  std::mutex mutex;
  std::vector<std::string> items;

  std::vector<std::string> registered() {
    std::lock_guard lock(mutex);
    return items;
  }

  static int registerItem(sd_bus_message* call, void* data, sd_bus_error*) {
    const char* service = nullptr;
    if (sd_bus_message_read(call, "s", &service) < 0) return -EINVAL;
    auto* self = static_cast<TrayWatcher*>(data);
    {
      std::lock_guard lock(self->mutex);
      // An item may name only its object path: the sender is its service.
      self->items.emplace_back(service != nullptr && service[0] != '/' ? service : sd_bus_message_get_sender(call));
    }
    return sd_bus_reply_method_return(call, "");
  }
  static int registerHost(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }
  static int hostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                            sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
  }
  static int protocolVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
  }
  static int itemList(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                      sd_bus_error*) {
    auto* self = static_cast<TrayWatcher*>(data);
    std::lock_guard lock(self->mutex);
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& item : self->items)
      if (r >= 0) r = sd_bus_message_append(reply, "s", item.c_str());
    return r < 0 ? r : sd_bus_message_close_container(reply);
  }
  static const sd_bus_vtable* vtable() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", registerHost, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", hostRegistered, 0, 0),
        SD_BUS_PROPERTY("ProtocolVersion", "i", protocolVersion, 0, 0),
        SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", itemList, 0, 0),
        SD_BUS_VTABLE_END};
    return table;
  }
};

class WaylandSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sway = new PrivateSway; }
  static void TearDownTestSuite() {
    delete sway;
    sway = nullptr;
  }

  void SetUp() override {
    if (!sway->problem().empty()) GTEST_SKIP() << sway->problem();
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus.isUp());
    watcher = std::make_unique<testing::FakeBusService>(
        bus.address(), "org.kde.StatusNotifierWatcher", [this](sd_bus* connection) {
          sd_bus_add_object_vtable(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   TrayWatcher::vtable(), &tray);
        });
    ASSERT_TRUE(watcher->isReady());
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
  }

  void TearDown() override {
    for (auto& app : apps) {
      if (app->state() == QProcess::NotRunning) continue;
      app->kill();
      app->waitForFinished(10'000);
    }
  }

  // The session as a desktop hands it to the programs it starts: Wayland,
  // with or without Xwayland's DISPLAY, and the session bus.
  QProcessEnvironment environment(bool withX11) const {
    auto env = testing_support::programEnvironment(home.path(), runtime, false);
    env.insert("WAYLAND_DISPLAY", QString::fromStdString(sway->wayland()));
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    if (withX11) env.insert("DISPLAY", QString::fromStdString(sway->x11()));
    // Qt's Wayland platform and its D-Bus tray item keep allocations of
    // their own to the end of the process (in libwayland-client, QtDBus and
    // the unloaded plugin), which the leak check would report as the
    // program's; the program's own code is checked for leaks by the other
    // program tests and its Wayland parts by their own tests.
    const auto sanitizer = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", sanitizer.isEmpty() ? "detect_leaks=0" : sanitizer + ":detect_leaks=0");
    return env;
  }

  QProcess& start(const std::string& program, const QProcessEnvironment& env, const QStringList& arguments) {
    auto& app = *apps.emplace_back(std::make_unique<QProcess>());
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QString::fromStdString(program), arguments);
    EXPECT_TRUE(app.waitForStarted());
    return app;
  }

  // Runs a program to its end; its exit code, and what it wrote on standard
  // error.
  int runToEnd(const std::string& program, const QProcessEnvironment& env, std::string* errors = nullptr) {
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QString::fromStdString(program), {});
    EXPECT_TRUE(run.waitForFinished(60'000));
    if (errors) *errors = run.readAllStandardError().toStdString();
    return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
  }

  // The tray item's tooltip title, as the host reads it; empty while there
  // is none.
  std::string trayTitle(const std::string& service) {
    sd_bus* connection = nullptr;
    if (sd_bus_new(&connection) < 0) return {};
    std::string title;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_set_address(connection, bus.address().c_str()) >= 0 && sd_bus_set_bus_client(connection, 1) >= 0 &&
        sd_bus_start(connection) >= 0 &&
        sd_bus_call_method(connection, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           &error, &reply, "ss", "org.kde.StatusNotifierItem", "ToolTip") >= 0) {
      const char* icon = nullptr;
      const char* text = nullptr;
      if (sd_bus_message_enter_container(reply, 'v', "(sa(iiay)ss)") >= 0 &&
          sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") >= 0 &&
          sd_bus_message_read(reply, "s", &icon) >= 0 && sd_bus_message_skip(reply, "a(iiay)") >= 0 &&
          sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr)
        title = text;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(connection);
    return title;
  }

  // Clicks the tray item as the host does: Activate with the place clicked.
  bool activateTray(const std::string& service) {
    sd_bus* connection = nullptr;
    if (sd_bus_new(&connection) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool done =
        sd_bus_set_address(connection, bus.address().c_str()) >= 0 && sd_bus_set_bus_client(connection, 1) >= 0 &&
        sd_bus_start(connection) >= 0 &&
        sd_bus_call_method(connection, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                           &error, nullptr, "ii", 1270, 10) >= 0;
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(connection);
    return done;
  }

  // The mapped override-redirect windows on sway's Xwayland (the tray
  // popup is one): their rectangles, and the screen's.
  static std::vector<std::array<int, 4>> xwaylandPopups(std::array<int, 2>& screenSize) {
    std::vector<std::array<int, 4>> popups;
    xcb_connection_t* c = xcb_connect(sway->x11().c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      screenSize = {screen->width_in_pixels, screen->height_in_pixels};
      if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
          auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
          auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
          if (attributes && geometry && attributes->override_redirect &&
              attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width > 100)
            popups.push_back({geometry->x, geometry->y, geometry->width, geometry->height});
          std::free(attributes);
          std::free(geometry);
        }
        std::free(tree);
      }
    }
    xcb_disconnect(c);
    return popups;
  }

  // The app's window in sway's tree: a native (xdg-shell) window with the
  // app's id, or an Xwayland one of its class.
  static bool windowShown(bool native) {
    const auto tree = sway->tree();
    if (native) return tree.find(R"("app_id":"app.ombrelith.Ombrelith")") != std::string::npos;
    return tree.find(R"("shell":"xwayland")") != std::string::npos &&
           tree.find(R"("class":"Ombrelith")") != std::string::npos;
  }

  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 60'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(50);
    }
    return true;
  }

  // The program beside a qt.conf of its own whose plugins folder holds only
  // the platforms named (a system without qt6-wayland, or without any).
  std::string programWithPlatforms(const std::vector<std::string>& plugins) {
    const auto place = std::filesystem::path(OMBRELITH_BUILD_DIR) / "wayland-tests" / std::to_string(::getpid());
    std::error_code error;
    std::filesystem::remove_all(place, error);
    std::filesystem::create_directories(place / "plugins" / "platforms");
    const auto installed = std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
    for (const auto& plugin : plugins)
      std::filesystem::create_symlink(installed / "platforms" / plugin, place / "plugins" / "platforms" / plugin);
    // The icons' plugins as installed (the symbols are SVG drawings).
    for (const char* kind : {"imageformats", "iconengines"})
      if (std::filesystem::exists(installed / kind))
        std::filesystem::create_symlink(installed / kind, place / "plugins" / kind);
    std::ofstream(place / "qt.conf") << "[Paths]\nPlugins=" << (place / "plugins").string() << "\n";
    // A hard link: the program's own folder is where the link is (a symbolic
    // link would lead back to the build's).
    std::filesystem::create_hard_link(OMBRELITH_PROGRAM, place / "Ombrelith", error);
    if (error) std::filesystem::copy_file(OMBRELITH_PROGRAM, place / "Ombrelith");
    cleanup.push_back(place);
    return (place / "Ombrelith").string();
  }

  // The whole round in the session: a window, the tray item on the host with
  // live figures in its tooltip, a second launch handed over, an orderly end.
  void runsInTheSession(const std::string& program, const QProcessEnvironment& env, bool native) {
    auto& app = start(program, env, {"-menuBarMode", "figure", "-menuBarMetric", "cpu"});
    EXPECT_TRUE(waitFor([&] { return windowShown(native); }))
        << "no " << (native ? "native" : "Xwayland") << " window: " << sway->tree().substr(0, 2000);
    ASSERT_TRUE(waitFor([&] { return !tray.registered().empty(); })) << "no tray item reached the host";
    const auto item = tray.registered().front();
    // "Ombrelith, CPU 12%": a figure the sampler measured.
    const std::regex figure(R"(CPU [0-9]+(\.[0-9]+)?\s?%)");
    EXPECT_TRUE(waitFor([&] { return std::regex_search(trayTitle(item), figure); }))
        << "the tray shows no live figure: \"" << trayTitle(item) << "\"";

    // A click on the tray item opens the popup: through Xwayland at the
    // panel's end (sway's headless output has no panel: the top right),
    // since neither the host nor the pointer tells the icon's place.
    ASSERT_TRUE(activateTray(item));
    if (!native) {
      std::array<int, 2> screen{};
      std::vector<std::array<int, 4>> popups;
      EXPECT_TRUE(waitFor([&] { return !(popups = xwaylandPopups(screen)).empty(); }, 20'000)) << "no popup";
      if (!popups.empty()) {
        EXPECT_EQ(popups[0][0] + popups[0][2], screen[0]) << "at the right edge";
        EXPECT_LE(popups[0][1], 8) << "at the top";
      }
    }
    ASSERT_TRUE(activateTray(item));  // a second click closes it
    if (!native) {
      EXPECT_TRUE(waitFor([&] {
        std::array<int, 2> screen{};
        return xwaylandPopups(screen).empty();
      }));
    }

    // A second launch hands over to the running app and ends.
    EXPECT_EQ(runToEnd(program, env), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30'000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return !windowShown(native); }, 10'000));
  }

  testing::TestFolder home;
  std::filesystem::path runtime = home / "run";
  testing::PrivateBus bus;
  TrayWatcher tray;
  std::unique_ptr<testing::FakeBusService> watcher;
  std::vector<std::unique_ptr<QProcess>> apps;
  std::vector<std::filesystem::path> cleanup;

  static inline PrivateSway* sway = nullptr;

 public:
  ~WaylandSession() override {
    std::error_code error;
    for (const auto& place : cleanup) std::filesystem::remove_all(place, error);
  }
};

// Qt picks its Wayland plugin itself in a Wayland session.
TEST_F(WaylandSession, RunsNatively) {
  const auto installed = std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  if (!std::filesystem::exists(installed / "platforms" / "libqwayland-generic.so"))
    GTEST_SKIP() << "Qt's Wayland plugin (qt6-wayland) is not installed";
  runsInTheSession(OMBRELITH_PROGRAM, environment(true), true);
}

// Without Qt's Wayland plugin the app runs through Xwayland, without Qt's
// warning or abort.
TEST_F(WaylandSession, RunsThroughXwaylandWithoutTheWaylandPlugin) {
  runsInTheSession(programWithPlatforms({"libqxcb.so"}), environment(true), false);
}

// Without the plugin and without Xwayland, or without any plugin, it says so
// in one line and ends with 1, whatever the platform asked for.
TEST_F(WaylandSession, RefusesInOneLineWhereNoPluginCanServe) {
  struct Case {
    const char* name;
    std::vector<std::string> plugins;
    bool withX11;
    const char* platform;
    const char* says;
  };
  const Case cases[] = {
      {"no Wayland plugin, no Xwayland", {"libqxcb.so"}, false, nullptr, "qt6-wayland"},
      {"Wayland asked for, no plugin, no Xwayland", {"libqxcb.so"}, false, "wayland", "qt6-wayland"},
      {"no plugin at all", {}, true, nullptr, "no Qt platform plugin"},
  };
  for (const auto& c : cases) {
    const auto program = programWithPlatforms(c.plugins);
    auto env = environment(c.withX11);
    if (c.platform) env.insert("QT_QPA_PLATFORM", c.platform);
    std::string errors;
    EXPECT_EQ(runToEnd(program, env, &errors), 1) << c.name << ": " << errors;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << c.name << ": " << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << ": " << errors;
  }
  // Asked for Wayland where only Xwayland can serve: it runs through it.
  auto env = environment(true);
  env.insert("QT_QPA_PLATFORM", "wayland");
  auto& app = start(programWithPlatforms({"libqxcb.so"}), env, {"--background"});
  EXPECT_TRUE(waitFor([&] { return !tray.registered().empty(); })) << "it did not start through Xwayland";
  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(30'000));
  EXPECT_EQ(app.exitCode(), 0);
}

// An alert notice in the session: dunst shows it natively (on the
// compositor's layer), and a click on it brings up the main window on
// History, which the compositor lets the app raise with the notice's token.
TEST_F(WaylandSession, TheDamageNoticeShowsAndItsClickBringsUpHistory) {
  const char* dunstProgram = "/usr/bin/dunst";
  const char* dunstctlProgram = "/usr/bin/dunstctl";
  for (const char* program : {dunstProgram, dunstctlProgram})
    if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
  const auto installed = std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  if (!std::filesystem::exists(installed / "platforms" / "libqwayland-generic.so"))
    GTEST_SKIP() << "Qt's Wayland plugin (qt6-wayland) is not installed";
  QProcessEnvironment tools;
  tools.insert("PATH", "/usr/bin:/bin");
  tools.insert("HOME", QString::fromStdString(home.path().string()));
  tools.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  tools.insert("WAYLAND_DISPLAY", QString::fromStdString(sway->wayland()));
  tools.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
  std::ofstream(home / "dunstrc") << "[urgency_low]\ntimeout = 0\n[urgency_normal]\ntimeout = 0\n"
                                     "[urgency_critical]\ntimeout = 0\n";
  auto& dunst = *apps.emplace_back(std::make_unique<QProcess>());
  dunst.setProcessEnvironment(tools);
  dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  dunst.setStandardOutputFile(QProcess::nullDevice());
  dunst.start(dunstProgram, {"-config", QString::fromStdString((home / "dunstrc").string())});
  ASSERT_TRUE(dunst.waitForStarted());
  const auto dunstctl = [&](const QStringList& arguments) {
    QProcess control;
    control.setProcessEnvironment(tools);
    control.start(dunstctlProgram, arguments);
    EXPECT_TRUE(control.waitForFinished(30'000));
    return control.readAllStandardOutput().trimmed().toStdString();
  };
  ASSERT_TRUE(waitFor([&] { return dunstctl({"is-paused"}) == "false"; }, 30'000)) << "dunst never answered";

  // A history file that is no database: the app tells of it at start.
  std::filesystem::create_directories(home / "data" / "Ombrelith");
  std::ofstream(home / "data" / "Ombrelith" / "history.sqlite", std::ios::binary) << std::string(8192, '\x5a');
  auto& app = start(OMBRELITH_PROGRAM, environment(false), {"--background"});
  const auto historyShown = [&] {
    const auto tree = sway->tree();
    return tree.find(R"("name":"History")") != std::string::npos &&
           tree.find(R"("app_id":"app.ombrelith.Ombrelith")") != std::string::npos;
  };
  ASSERT_TRUE(waitFor([&] { return dunstctl({"count", "displayed"}) == "1"; })) << "the history notice never showed";
  EXPECT_FALSE(historyShown()) << "a background launch showed its window";
  dunstctl({"action", "0"});
  EXPECT_TRUE(waitFor(historyShown)) << "no main window on History came up: " << sway->tree().substr(0, 2000);
  // In front: the focused window is the app's (History, or the welcome
  // sheet over it on a first start).
  EXPECT_TRUE(waitFor([] {
    const auto tree = sway->tree();
    const auto focused = tree.find(R"("focused":true)");
    const auto app = focused == std::string::npos ? focused : tree.find(R"("app_id":)", focused);
    return app != std::string::npos && tree.substr(focused, app - focused).find(R"({"id":)") == std::string::npos &&
           tree.compare(app, 34, R"("app_id":"app.ombrelith.Ombrelith")") == 0;
  })) << "the app is not in front";

  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(30'000));
  EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace wayland_session_tests
}  // namespace ombrelith::shell
