/*
 * Checks what the Devices page says about a desk, from single lines of text up to the built
 * widget. The text tests pass hand-made records straight to DevicesTexts. The page tests share a
 * fixture that runs work inline and hands the hub a scripted desk, so refreshNow() followed by
 * settle() carries one reading through the shared model to the title and labels. Further tests
 * cover the settings button, which depends on the process's PATH, and the monthly figures, which
 * come from a history store that can be cut short or made to fail.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/DeskSource.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Shared/Devices/DevicesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryDevices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace devices_page_tests {

// The heights are fixed at 2880 and 1440, so a test sets the scale by the widths alone: 5120 over
// 2560 is exactly two, like the heights. Inches, refresh rate and connection keep their defaults
// until a test fills them in.
core::DeskDetails::Display deskDisplay(std::int64_t nativeWidth, std::int64_t looksLikeWidth) {
  core::DeskDetails::Display display;
  display.id = 1;
  display.name = "Studio Display";
  display.nativeWidth = nativeWidth;
  display.nativeHeight = 2880;
  display.looksLikeWidth = looksLikeWidth;
  display.looksLikeHeight = 1440;
  return display;
}

TEST(DevicesTextsTest, DisplayLines) {
  auto display = deskDisplay(5120, 2560);
  display.inches = 27;
  EXPECT_EQ(DevicesTexts::sizeLine(display), "5120 \u00d7 2880 \u00b7 5K \u00b7 27-inch");
  EXPECT_EQ(DevicesTexts::resolutionLine(display), "Looks like 2560 \u00d7 1440");
  // 5120 / 3008 is about 1.7 while the heights still divide to 2, so the width alone brings on the
  // "scaled" wording.
  display.looksLikeWidth = 3008;
  EXPECT_EQ(DevicesTexts::resolutionLine(display),
            "Looks like 3008 \u00d7 1440, scaled: sharp, at a little extra work for the graphics");

  struct Size {
    std::int64_t width;
    std::optional<double> inches;
    const char* line;
  };
  // The rows sit on the edges: 3840 earns "4K" and 3839 does not, 13.6 rounds to 14-inch, and a
  // size of 9.7, a missing one or a NaN leaves the inches out.
  const Size sizes[] = {{3840, std::nullopt, "3840 \u00d7 2880 \u00b7 4K"},
                        {3839, 9.7, "3839 \u00d7 2880"},
                        {3024, 13.6, "3024 \u00d7 2880 \u00b7 14-inch"},
                        {3024, std::nan(""), "3024 \u00d7 2880"}};
  for (const auto& size : sizes) {
    auto other = deskDisplay(size.width, size.width);
    other.inches = size.inches;
    EXPECT_EQ(DevicesTexts::sizeLine(other), size.line);
  }

  // Zero, a negative rate and NaN all give the dash instead of a number, and 59.94 rounds to 60.
  const std::pair<double, const char*> rates[] = {
      {0, "\u2013"}, {59.94, "60 Hz"}, {std::nan(""), "\u2013"}, {-1, "\u2013"}};
  for (const auto& [rate, text] : rates) {
    display.refreshRate = rate;
    EXPECT_EQ(DevicesTexts::refreshLine(display), text) << rate;
  }
  // The three checks build on one record: an unset connection reads "External", a named one shows
  // its name, and isBuiltIn wins even though "Thunderbolt" is still set.
  EXPECT_EQ(DevicesTexts::connectionLine(display), "External");
  display.connection = "Thunderbolt";
  EXPECT_EQ(DevicesTexts::connectionLine(display), "Thunderbolt");
  display.isBuiltIn = true;
  EXPECT_EQ(DevicesTexts::connectionLine(display), "Built in");
}

TEST(DevicesTextsTest, SummaryPortsAndMonth) {
  core::DeskDetails desk;
  desk.displays = {deskDisplay(3024, 1512)};
  desk.displays[0].isBuiltIn = true;
  // Default-made devices are enough here, because the expected summary gives only their number.
  desk.devices.resize(3);
  EXPECT_EQ(DevicesTexts::summary(desk), "No external display \u00b7 3 devices plugged in");
  // The built-in display stays in the list, so two displays count as one external, and with the
  // devices cleared the second half of the line disappears.
  desk.displays.push_back(deskDisplay(5120, 2560));
  desk.devices.clear();
  EXPECT_EQ(DevicesTexts::summary(desk), "1 external display");

  using C = core::DeskPortContent;
  EXPECT_EQ(DevicesTexts::portLine({"USB-C 1", true, {C::display, C::thunderbolt, C::power}}),
            "Display, Thunderbolt, and Power");
  EXPECT_EQ(DevicesTexts::portLine({"USB-C 2", true, {}}), "Nothing plugged in");
  // The false flag outweighs the content: a port that still lists usb reads as empty.
  EXPECT_EQ(DevicesTexts::portLine({"USB-C 3", false, {C::usb}}), "Nothing plugged in");

  core::DeskUsage month;
  // Shares are fractions of one, so 0.5 prints as 50%; the lid's share is left at its default and
  // prints as 0%.
  month.dockedShare = 0.5;
  EXPECT_EQ(DevicesTexts::monthLine(month), "This month: displays connected 50% of the time, lid closed 0%");
}

// A desk reader answering what the test sets, counting its readings.
class ScriptedDesk final : public core::DeskSource {
 public:
  core::DeskSample sample(core::Date at) override { return {at}; }
  // Each call counts, even when the desk is unchanged, so a test can tell a skipped reading from
  // an equal one.
  core::DeskDetails details() override {
    ++reads;
    return desk;
  }
  core::DeskDetails desk;
  int reads = 0;
};

// Members are built in the order they are declared and destroyed in reverse: prefs needs the
// folder, and hub needs metrics, devServers and prefs, so hub has to stay below them.
struct DevicesPageFixture : ::testing::Test {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  AppServices hub{metrics,
                  std::make_shared<simulated::SimulatedHistoryStore>(),
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  std::shared_ptr<ScriptedDesk> desk = std::make_shared<ScriptedDesk>();

  DevicesPageFixture() {
    // Work handed to the runner finishes before the call returns, so the tests have no other
    // thread to wait for.
    hub.setRunner([](std::function<void()> work) { work(); });
    // The hub and the fixture share this desk, which lets a test change the answer between two
    // refreshes.
    hub.setDeskSource(desk);
  }
  void settle() {
    // Handling one event can queue another, so a single pass may stop short. Three passes are a
    // fixed bound, not a wait until the queue is empty.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(DevicesPageFixture, BeforeTheFirstReadingThenAnEmptyAndAFullDesk) {
  DevicesPage page(devicesPageServices(hub));
  EXPECT_EQ(page.title(), "Devices");
  // Building the page must not read the desk; the first reading comes with refreshNow().
  EXPECT_EQ(desk->reads, 0);

  page.refreshNow();
  settle();
  EXPECT_EQ(desk->reads, 1);
  EXPECT_EQ(page.title(), "No external display");
  // An empty desk is still a reading: the model holds details with nothing in them, unlike before
  // the first refresh.
  ASSERT_TRUE(hub.models().devices()->details());

  desk->desk.displays = {deskDisplay(5120, 2560)};
  desk->desk.devices = {{"Keyboard", std::nullopt, std::nullopt, false}, {"Dock", "CalDigit", "40 Gb/s", true}};
  desk->desk.ports = {{"USB-C 1", true, {core::DeskPortContent::thunderbolt}}};
  desk->desk.lidClosed = true;
  page.refreshNow();
  settle();
  EXPECT_EQ(page.title(), "1 external display \u00b7 2 devices plugged in");

  // An equal reading announces nothing.
  int changes = 0;
  // Connected only after the full desk has settled, so the changes of the two earlier refreshes
  // are not counted.
  QObject::connect(hub.models().devices().get(), &DevicesModel::changed, [&changes] { ++changes; });
  page.refreshNow();
  settle();
  EXPECT_EQ(changes, 0);
}

// At the least width the window allows the page fits without scrolling
// sideways: Ports and Plugged in stack, and long lines wrap.
TEST_F(DevicesPageFixture, ANarrowWindowStacksTheCardsAndScrollsOnlyDown) {
  desk->desk.displays = {deskDisplay(5120, 2560)};
  desk->desk.devices = {
      {"A USB audio interface with a very long product name indeed", "Some Maker of Things, Inc.", "480 Mb/s", false}};
  desk->desk.ports = {{"USB-C charging port", true, {core::DeskPortContent::thunderbolt}}};
  DevicesPage page(devicesPageServices(hub));
  page.resize(560, 1400);
  // The page has to be shown: in a hidden page the scroll bar is never visible, and the check
  // below would pass whatever the layout did.
  page.show();
  page.refreshNow();
  settle();
  const auto* scroll = page.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  QLabel* plugged = nullptr;
  QLabel* ports = nullptr;
  for (auto* label : page.findChildren<QLabel*>()) {
    if (label->text() == "Plugged in") plugged = label;
    if (label->text() == "Ports") ports = label;
  }
  ASSERT_TRUE(plugged && ports);
  // Both positions are mapped to the page, since a label's own y is relative to its parent and the
  // two could not be compared.
  EXPECT_GT(plugged->mapTo(&page, QPoint()).y(), ports->mapTo(&page, QPoint()).y());  // one above the other
  // The same page is widened rather than built anew, so this also proves that the cards rearrange
  // on a resize.
  page.resize(1200, 1400);
  settle();
  EXPECT_EQ(plugged->mapTo(&page, QPoint()).y(), ports->mapTo(&page, QPoint()).y());  // side by side
}

// A desk whose kernel lists no display connector and no port (a virtual X
// server) shows the screens the window system reports, and says there are
// no ports, rather than two cards with a title alone.
TEST_F(DevicesPageFixture, DisplaysFromTheWindowSystemAndNoPortsLine) {
  // The expected line is made from the primary screen, so the test needs a platform that reports
  // at least one.
  ASSERT_FALSE(QGuiApplication::screens().isEmpty());
  DevicesPage page(devicesPageServices(hub));
  page.refreshNow();
  settle();
  QStringList texts;
  for (const auto* label : page.findChildren<QLabel*>()) texts << label->text();
  const auto size = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_TRUE(texts.contains(QStringLiteral("Looks like %1 \u00d7 %2").arg(size.width()).arg(size.height())))
      << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("No USB-C or HDMI ports found.")));
  EXPECT_EQ(page.title(), "No external display");  // the summary still counts the kernel's displays
}

// Puts a program that does nothing into a folder.
void fakeProgram(const std::filesystem::path& folder, const std::string& name, bool executable = true) {
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // permissions change.
  std::ofstream(folder / name) << "#!/bin/sh\n";
  // This replaces the whole mode: owner_read alone leaves a file with the right name that cannot
  // be run.
  std::filesystem::permissions(folder / name,
                               executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
}

TEST_F(DevicesPageFixture, DisplaysSettingsIsOfferedOnlyWhereASettingsProgramIsInstalled) {
  const auto gnome = folder / "gnome", kde = folder / "kde", none = folder / "none", text = folder / "text";
  fakeProgram(gnome, "gnome-control-center");
  fakeProgram(kde, "systemsettings");
  fakeProgram(text, "gnome-control-center", false);
  std::filesystem::create_directories(none);
  const auto path = [](const std::filesystem::path& folder) { return folder.string() + "/gnome-control-center"; };
  const struct {
    std::string searchPath;
    std::optional<DisplaySettingsProgram> program;
  } cases[] = {
      {none.string() + ":" + gnome.string(), DisplaySettingsProgram{path(gnome), {"display"}}},
      {kde.string() + ":" + gnome.string(), DisplaySettingsProgram{path(gnome), {"display"}}},  // GNOME's first
      {kde.string(), DisplaySettingsProgram{kde.string() + "/systemsettings", {"kcm_kscreen"}}},
      {none.string(), std::nullopt},
      {text.string(), std::nullopt},  // not a program
      {"", std::nullopt},
      {"::", std::nullopt},
      {"gnome", std::nullopt},  // a relative folder never counts
  };
  // The search path is printed on failure, as the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(displaySettingsProgram(c.searchPath), c.program) << c.searchPath;

  // The page's button, under a PATH that has the program and one that has not.
  const auto saved = qgetenv("PATH");
  // PATH is set before the page is built, and each call builds a new page, so no earlier answer
  // carries over.
  const auto button = [this](const std::filesystem::path& searchPath) {
    qputenv("PATH", QByteArray::fromStdString(searchPath.string()));
    DevicesPage page(devicesPageServices(hub));
    auto* settings = page.findChild<QPushButton*>(QStringLiteral("displaysSettings"));
    // The page is never shown, so isVisible() would be false for every button; isHidden() tells
    // whether the button itself was hidden.
    return settings && !settings->isHidden() ? std::optional<QString>(settings->text()) : std::nullopt;
  };
  EXPECT_EQ(button(gnome), QStringLiteral("Displays Settings…"));
  EXPECT_EQ(button(none), std::nullopt);
  // PATH belongs to the whole process, so later tests would inherit the fake folder without this.
  qputenv("PATH", saved);
}

// The demonstration's desk history, cut to a number of samples or failing.
class CutDeskHistory final : public simulated::SimulatedHistoryStore {
 public:
  std::expected<std::vector<core::DeskSample>, core::StoreError> deskSamples(core::Date from, core::Date to) override {
    if (fails) return std::unexpected(core::StoreError{});
    auto samples = SimulatedHistoryStore::deskSamples(from, to);
    // Only ever shortens: resize() on a smaller list would pad it with made-up samples.
    if (samples && samples->size() > kept) samples->resize(kept);
    return samples;
  }
  std::size_t kept = 144;
  bool fails = false;
};

TEST(DevicesMonth, FewSamplesFailuresAndStoresWithoutDeskSamples) {
  CutDeskHistory store;
  const auto now = core::ReferenceClock::now();
  // The result has two layers: the outer one says whether the store gave an answer, the inner one
  // whether that answer holds a month.
  auto month = DevicesTexts::loadMonth(&store, now);
  ASSERT_TRUE(month);
  ASSERT_TRUE(*month);
  EXPECT_EQ((*month)->samples, 144);
  // One sample below the 144 that sufficed above: the store still answers, but with no month.
  store.kept = 143;
  month = DevicesTexts::loadMonth(&store, now);
  ASSERT_TRUE(month);
  EXPECT_FALSE(*month);
  // A failed read ends like too few samples, as an answer without a month, and not like the
  // missing store below.
  store.fails = true;
  month = DevicesTexts::loadMonth(&store, now);
  ASSERT_TRUE(month);
  EXPECT_FALSE(*month);
  // A store without desk samples gives no answer: the month stays.
  EXPECT_FALSE(DevicesTexts::loadMonth(nullptr, now));
}

}  // namespace devices_page_tests
}  // namespace ombrelith::ui
