/*
 * Runs the widget host with real files and windows but a fake app and a hand-set clock, and checks
 * that placed widgets follow the app's snapshot file, turn stale, pass clicks on and report when
 * the last one is gone. Work that finishes through the event loop is awaited with waitFor, while
 * results that must be there at once are compared directly. The later tests cover how placements
 * and the autostart entry are stored, and the rendered gallery of looks.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Files.h"
#include "OmbrelithWidgets/PlacedWidgets.h"
#include "OmbrelithWidgets/WidgetHost.h"
#include "OmbrelithWidgets/WidgetRenders.h"
#include "OmbrelithWidgets/WidgetWindow.h"
#include "Platform/DesktopEntries.h"
#include "WidgetFixture.h"

namespace ombrelith::widgets {
namespace {

using test::FakeApp;
using test::GroupFolder;

// The base moment in reference seconds; the snapshots and clock changes below are set relative to
// it.
constexpr double hostNow = 820'000'000;

readouts::WidgetSnapshot figuresAt(double updatedAt, double cpu) {
  readouts::WidgetSnapshot s;
  s.updatedAt = core::dateFromReference(updatedAt);
  s.cpuPercent = cpu;
  return s;
}

// Runs the event loop while waiting, because file notices and queued signals are delivered only
// there; a plain sleep would never see them. The condition is asked once more at the end, so a
// change made in the last round still counts.
bool waitFor(const std::function<bool()>& done, int milliseconds = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Members are built in the order declared and destroyed in reverse, so host must stay last: it is
// made from all the others and goes before them.
struct HostFixture {
  GroupFolder group;
  testing::TestFolder config;
  FakeApp app;
  core::ManualClock clock{core::dateFromReference(hostNow)};
  PlacedWidgets store{config / "widgets.json", config / "autostart" / "w.desktop", "/opt/Ombrelith Widgets/bin"};
  WidgetHost host{group.setup(), app, store, clock, core::LocalCalendar("Etc/UTC", "en_US")};
};

TEST(WidgetHost, PlacedWidgetsFollowEveryWriteOfTheApp) {
  HostFixture f;
  auto* snapshotFile = &f.group;
  snapshotFile->writeSnapshot(figuresAt(hostNow, 10));
  // The count of widgets restored from the store, which is still empty here.
  EXPECT_EQ(f.host.start(), 0u);
  auto* window = f.host.place(WidgetKind::system, WidgetFamily::medium);
  ASSERT_NE(window->face().system.figures(), nullptr);
  EXPECT_EQ(window->face().system.figures()->cpuPercent, 10);
  // The app replaces the file by a rename.
  const auto file = f.group.folder / "widget-snapshot.json";
  ASSERT_TRUE(core::writeFileAtomically(file, *figuresAt(hostNow, 55).encoded()));
  EXPECT_TRUE(waitFor(
      [&] {
        // Asked for again on each round, because an update can replace the face and leave an older
        // pointer dangling.
        const auto* s = window->face().system.figures();
        return s && s->cpuPercent == 55;
      },
      1000));
}

TEST(WidgetHost, WidgetsPlacedBeforeTheAppsFirstRunFollowItsFirstWrite) {
  testing::TestFolder home;
  testing::TestFolder config;
  FakeApp app;
  core::ManualClock clock{core::dateFromReference(hostNow)};
  // Only the path is named here; the folder itself is not made until after the host has started.
  const auto root = home / "data/Ombrelith";
  const WidgetSetup setup{std::string("Ombrelith"), [root](const std::string&) { return std::optional(root); }};
  WidgetHost host(setup, app, PlacedWidgets(config / "w.json", config / "a.desktop", "/bin/x"), clock,
                  core::LocalCalendar("Etc/UTC", "en_US"));
  host.start();
  auto* window = host.place(WidgetKind::system, WidgetFamily::small);
  // With no snapshot to read, the widget shows the hint to open the app.
  EXPECT_TRUE(std::holds_alternative<SystemEntry::OpenApp>(window->face().system.state));
  // Both the folder and the file are new to the running host, so watching just an existing folder
  // would miss this write.
  std::filesystem::create_directories(root);
  ASSERT_TRUE(core::writeFileAtomically(root / "widget-snapshot.json",
                                        *figuresAt(hostNow, 33).encoded()));
  EXPECT_TRUE(waitFor([&] { return window->face().system.figures() != nullptr; }, 1000));
}

TEST(WidgetHost, FiguresTurnToTheHintAtTheirStaleMomentByTheWallClock) {
  HostFixture f;
  // Already 5000 seconds old when placed. At 399 seconds more the figures must still show, and at
  // 4000 more they must be gone, so the stale moment lies in between.
  f.group.writeSnapshot(figuresAt(hostNow - 5000, 10));
  f.host.start();
  auto* window = f.host.place(WidgetKind::system, WidgetFamily::small);
  ASSERT_TRUE(window->face().staleAt);
  f.clock.set(core::dateFromReference(hostNow + 399));
  // The manual clock moves only when set, so the check is run by hand instead of waiting for a
  // timer.
  f.host.tick();
  EXPECT_NE(window->face().system.figures(), nullptr);
  // As after a suspend: the wall clock is past the moment.
  f.clock.set(core::dateFromReference(hostNow + 4000));
  f.host.tick();
  EXPECT_TRUE(std::holds_alternative<SystemEntry::OpenApp>(window->face().system.state));
}

TEST(WidgetHost, ClicksBecomeTheAppsActionsAndFailuresShowOnTheWidget) {
  HostFixture f;
  f.group.writeControls(R"({"token":"TOKEN","stayAwake":false})");
  f.host.start();
  auto* stay = f.host.place(WidgetKind::stayAwake, WidgetFamily::small);
  auto* control = f.host.place(WidgetKind::cleanKeyboardControl, WidgetFamily::control);
  QSignalSpy finished(&f.host, &WidgetHost::actionFinished);
  const auto toggle = toggleRect(stay->face(), stay->size());
  ASSERT_TRUE(toggle);
  // The file says stayAwake is false, so hitting the toggle asks for the opposite, on=1.
  f.host.act(stay, faceHit(stay->face(), stay->size(), toggle->center()));
  // A point outside the toggle opens the app's window and sends no link, which is why three clicks
  // give two links.
  f.host.act(stay, faceHit(stay->face(), stay->size(), QPointF(20, 20)));
  f.host.act(control, faceHit(control->face(), control->size(), QPointF(5, 5)));
  ASSERT_TRUE(waitFor([&] { return finished.count() == 3; }));
  // Sorted because the test sets no order in which the actions finish.
  std::sort(f.app.opened.begin(), f.app.opened.end());
  EXPECT_EQ(f.app.opened, (std::vector<std::string>{"ombrelith://control/clean-keyboard?token=TOKEN",
                                                    "ombrelith://control/stay-awake?on=1&token=TOKEN"}));
  EXPECT_EQ(f.app.windowsShown, 1);

  // The token was read for the earlier clicks, yet the next one must fail: each action needs the
  // file as it is at that time.
  std::filesystem::remove(f.group.folder / "controls.json");
  f.host.act(control, FaceHit::button);
  ASSERT_TRUE(waitFor([&] { return finished.count() == 4; }));
  EXPECT_EQ(control->face().error, std::optional<std::string>("Open Ombrelith once, then try again."));
}

TEST(WidgetHost, EndsWhenTheLastWidgetGoesAndNoGalleryIsOpen) {
  HostFixture f;
  f.host.start();
  QSignalSpy ended(&f.host, &WidgetHost::allRemoved);
  f.host.showGallery();
  auto* first = f.host.place(WidgetKind::system, WidgetFamily::small);
  auto* second = f.host.place(WidgetKind::today, WidgetFamily::medium);
  f.host.remove(first);
  f.host.remove(second);
  // Both widgets are removed, but the open gallery could still place another, so the host must not
  // report the end yet.
  EXPECT_EQ(ended.count(), 0);  // the gallery is still open
  f.host.gallery()->close();
  EXPECT_TRUE(waitFor([&] { return ended.count() == 1; }));
  // The gallery is closed now, so removing this one widget is enough. The second signal is
  // compared without waiting and must come within remove itself.
  f.host.place(WidgetKind::stayAwake, WidgetFamily::small);
  f.host.remove(f.host.windows().front());
  EXPECT_EQ(ended.count(), 2);
}

TEST(PlacedWidgets, RemembersPlacementsAndTheAutostartEntry) {
  testing::TestFolder folder;
  // The program path holds a space, quotes and a percent sign, the characters that need care in a
  // desktop entry.
  PlacedWidgets store(folder / "config/widgets.json", folder / "autostart/app.desktop", "/opt/My \"Widgets\" 100%/bin");
  const std::vector<Placement> placements{{WidgetKind::system, WidgetFamily::large, 10, -20},
                                          {WidgetKind::stayAwakeControl, WidgetFamily::control, {}, {}}};
  ASSERT_TRUE(store.save(placements));
  EXPECT_EQ(store.load(), placements);
  const auto entry = testing::TestFolder::read(folder / "autostart/app.desktop");
  // In the Exec value a quote is escaped with a backslash, which the entry's string rules double
  // again, and a percent sign is doubled because a single one starts a field code.
  EXPECT_NE(entry.find("Exec=\"/opt/My \\\\\"Widgets\\\\\" 100%%/bin\"\n"), std::string::npos) << entry;
  // Saving an empty list removes the autostart entry as well, so nothing starts at login without a
  // widget.
  ASSERT_TRUE(store.save({}));
  EXPECT_FALSE(std::filesystem::exists(folder / "autostart/app.desktop"));

  // A line break in the program's path stays inside the Exec value: the
  // entry reads back with one Exec key whose program is the whole path.
  PlacedWidgets broken(folder / "config/w2.json", folder / "autostart/w2.desktop", "/opt/a\nExec=/tmp/x\tb/bin");
  ASSERT_TRUE(broken.save(placements));
  const auto brokenEntry = testing::TestFolder::read(folder / "autostart/w2.desktop");
  EXPECT_EQ(brokenEntry.find("\nExec=/tmp/x"), std::string::npos) << brokenEntry;
  auto parsed = platform::parseDesktopEntry(brokenEntry);
  ASSERT_TRUE(parsed);
  // Reading the entry back must undo both layers of escaping and give the path with its line break
  // and tab intact.
  EXPECT_EQ(platform::desktopEntryProgram(parsed->exec.value_or("")), "/opt/a\nExec=/tmp/x\tb/bin");

  // Unknown kinds, families that a kind lacks and wild positions are left out.
  const auto decoded = PlacedWidgets::decode(
      R"({"widgets":[{"kind":"app.ombrelith.widget.today","family":"small"},{"kind":"other","family":"small"},
         {"kind":"app.ombrelith.widget.system","family":"small","x":1e12,"y":3},7]})");
  ASSERT_TRUE(decoded);
  // One of the four entries remains. The system widget is kept although its x of 1e12 is refused,
  // and it loses the whole position, including the usable y. The bare number 7 is skipped without
  // failing the list.
  EXPECT_EQ(*decoded, (std::vector<Placement>{{WidgetKind::system, WidgetFamily::small, {}, {}}}));

  // An unreadable list is kept aside, not overwritten.
  folder.write("config/widgets.json", "{not json");
  EXPECT_TRUE(store.load().empty());
  EXPECT_EQ(testing::TestFolder::read(folder / "config/widgets.json.unreadable"), "{not json");
}

TEST(WidgetRenders, EveryLookIsDrawnInLightAndDark) {
  const auto problems = writeWidgetGallery(OMBRELITH_RENDER_DIR, OMBRELITH_FIXTURES_DIR);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(OMBRELITH_RENDER_DIR) / "index.html"));
}

}  // namespace
}  // namespace ombrelith::widgets
