/*
 * Checks where the reduced motion and contrast settings come from and that the views follow them.
 * Values come from launch arguments, from a fake settings portal on a private bus, or straight
 * from setOverrides. Tests that involve views install their settings object as the shared one
 * before building the views, and it is taken out again afterwards so that the next test starts
 * clean. The later tests look at the effect itself: scroll positions, rolling figures, drawn
 * pixels and text colours.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Projects/ProjectsTabParts.h"
#include "Storage/SimulatedStorage.h"
#include "Testing/FakeSettingsPortal.h"
#include "Testing/PrivateBus.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/SampleMetricCard.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Storage/StorageChildrenList.h"
#include "UI/Pages/Storage/StorageSunburst.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {
namespace accessibility_settings_tests {

using namespace std::chrono_literals;
using testing::FakeSettingsPortal;
using Overrides = AccessibilitySettings::Overrides;

constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* interfaceSpace = "org.gnome.desktop.interface";

TEST(AccessibilityOverrides, ReadFromTheLaunchArguments) {
  struct Case {
    std::vector<std::string> arguments;
    Overrides overrides;
  };
  // An unset override is nullopt, which differs from one fixed to false or standard. The cases
  // also show that letter case in the value does not matter, that other arguments are passed over,
  // and that the name needs exactly one dash.
  const std::vector<Case> cases{
      {{}, {}},
      {{"-reduceMotion", "YES"}, {true, std::nullopt}},
      {{"-reduceMotion", "no", "-increasedContrast", "1"}, {false, Contrast::increased}},
      {{"-simulatedData", "true", "-increasedContrast", "FALSE"}, {std::nullopt, Contrast::standard}},
      // No value, or one that is no switch, fixes nothing.
      {{"-reduceMotion"}, {}},
      {{"-reduceMotion", "maybe"}, {}},
      {{"--reduceMotion", "YES", "reduceMotion", "YES"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccessibilitySettings::overridesFrom(c.arguments), c.overrides)
        << (c.arguments.empty() ? std::string("(none)") : c.arguments.front());
  }
}

// Runs queued calls until the condition holds: the portal's changes arrive
// on the interface thread as queued calls.
template <class Condition>
bool arrives(Condition condition) {
  return testing::eventually([&] {
    // The changes are delivered on this thread, so waiting without running its events would never
    // see them.
    QCoreApplication::processEvents();
    return condition();
  });
}

// Gives each test a private bus of its own, so the desktop's real settings play no part. A machine
// without dbus-daemon skips these tests instead of failing them.
class DesktopPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus.emplace();
    if (!bus->isUp()) GTEST_SKIP() << "the private bus did not start";
  }
  // Runs even when a failed ASSERT ended the test early, so no installed settings carry over into
  // the next test.
  void TearDown() override { AccessibilitySettings::install(nullptr); }

  // Empty until SetUp has found the daemon, because creating the object is what needs it.
  std::optional<testing::PrivateBus> bus;
};

TEST_F(DesktopPortal, TheValuesAtStartAndWithoutAPortalTheDefaults) {
  {
    // Nothing answers for the portal on this bus yet, so these are the defaults. The block ends
    // this reader before the portal starts.
    AccessibilitySettings settings(bus->address());
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_EQ(settings.contrast(), Contrast::standard);
  }
  FakeSettingsPortal portal(
      bus->address(), {{{appearance, "contrast"}, std::uint32_t{1}}, {{interfaceSpace, "enable-animations"}, false}});
  ASSERT_TRUE(portal.isReady());
  // The portal was ready first, and no events are run before the checks, so the constructor itself
  // must have read the values. Animations switched off means reduced motion switched on.
  AccessibilitySettings settings(bus->address());
  EXPECT_TRUE(settings.reduceMotion());
  EXPECT_EQ(settings.contrast(), Contrast::increased);
}

TEST_F(DesktopPortal, AChangeWhileRunningReachesEveryConsumer) {
  FakeSettingsPortal portal(
      bus->address(), {{{appearance, "contrast"}, std::uint32_t{0}}, {{interfaceSpace, "enable-animations"}, true}});
  ASSERT_TRUE(portal.isReady());
  AccessibilitySettings settings(bus->address());
  // Installed before the views are built, so that they start from these settings and follow them.
  AccessibilitySettings::install(&settings);
  StorageModel storage(std::make_shared<storage::SimulatedStorageScanner>(storage::FullDiskAccessStatus::granted, 0s));
  StorageSunburst sunburst(storage);
  StorageChildrenList list(storage);
  // Fixes the starting point; without it a view that was already in the increased form would pass.
  ASSERT_EQ(sunburst.contrast(), Contrast::standard);
  ASSERT_EQ(list.contrast(), Contrast::standard);
  ASSERT_FALSE(SpringMotion::reduceMotion());

  portal.change(appearance, "contrast", std::uint32_t{1});
  EXPECT_TRUE(arrives([&] { return sunburst.contrast() == Contrast::increased; }));
  // Checked without another wait: the change that reached the sunburst must have reached the list
  // as well.
  EXPECT_EQ(list.contrast(), Contrast::increased);

  // A toast that comes while animations are off fades in place, no rise.
  portal.change(interfaceSpace, "enable-animations", false);
  EXPECT_TRUE(arrives([] { return SpringMotion::reduceMotion(); }));
  QWidget host;
  host.resize(600, 300);
  ToastView toast(&host);
  host.show();
  toast.setText("Storefront stopped.");
  // Taken right after the text is set. A toast that rises would move during the rounds of events
  // below.
  const int restingY = toast.y();
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    EXPECT_EQ(toast.y(), restingY);
  }
  // 300 is the height of the host, so the toast already stands at its final distance from the
  // bottom edge and is not held at the start of a rise.
  EXPECT_EQ(restingY + toast.height() + ToastView::bottomMargin, 300);
}

TEST_F(DesktopPortal, ALaunchArgumentWinsOverThePortalAndItsChanges) {
  FakeSettingsPortal portal(
      bus->address(), {{{appearance, "contrast"}, std::uint32_t{1}}, {{interfaceSpace, "enable-animations"}, false}});
  ASSERT_TRUE(portal.isReady());
  AccessibilitySettings settings(bus->address());
  const std::vector<std::string> arguments{"-reduceMotion", "NO", "-increasedContrast", "NO"};
  settings.setOverrides(AccessibilitySettings::overridesFrom(arguments));
  // The portal says increased contrast and no animations, and both arguments say the opposite, so
  // each check tells the two sources apart.
  EXPECT_FALSE(settings.reduceMotion());
  EXPECT_EQ(settings.contrast(), Contrast::standard);

  // A second reader without overrides tells when the portal's changes have
  // been delivered.
  AccessibilitySettings follower(bus->address());
  int changes = 0, followerChanges = 0;
  QObject::connect(&settings, &AccessibilitySettings::changed, [&] { ++changes; });
  QObject::connect(&follower, &AccessibilitySettings::changed, [&] { ++followerChanges; });
  // Each call differs from the value before it: contrast goes 1, 0, 1 and animations go false,
  // true, false. The follower therefore reports four changes, and the portal ends with the values
  // it began with.
  portal.change(appearance, "contrast", std::uint32_t{0});
  portal.change(interfaceSpace, "enable-animations", true);
  portal.change(appearance, "contrast", std::uint32_t{1});
  portal.change(interfaceSpace, "enable-animations", false);
  ASSERT_TRUE(arrives([&] { return followerChanges == 4; }));
  // The follower has seen all four by now, so a count of zero means the overrides held the changes
  // back, not that they are still on their way.
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(settings.reduceMotion());
  EXPECT_EQ(settings.contrast(), Contrast::standard);

  // Without the overrides the desktop's values come back.
  settings.setOverrides({});
  EXPECT_TRUE(arrives([&] { return settings.reduceMotion() && settings.contrast() == Contrast::increased; }));
  // Two values change when the overrides go, and the test accepts one signal for both or one for
  // each.
  EXPECT_GE(changes, 1);
}

}  // namespace accessibility_settings_tests
}  // namespace ombrelith::ui

namespace ombrelith::ui {
namespace accessibility_settings_tests {

// A scroll glides there with motion on and jumps with less motion, asked at
// the moment it scrolls.
TEST(ScrollMotion, GlidesWithMotionAndJumpsWithout) {
  AccessibilitySettings settings({}, false);
  AccessibilitySettings::install(&settings);
  QScrollArea area;
  auto* tall = new QWidget;
  // In a view 200 high this leaves a scroll range of at least 2800, so 1000 and 200 are real
  // positions and 100,000 lies past the end.
  tall->setFixedSize(100, 3000);
  area.setWidget(tall);
  area.resize(120, 200);
  area.show();
  // Lets the layout settle, since the bar needs its range before it can scroll.
  QCoreApplication::processEvents();
  auto& bar = *area.verticalScrollBar();

  SpringMotion::scroll(bar, 1000, QEasingCurve::InOutCubic, 200);
  // No events have run since the call, so a glide cannot have arrived yet, while a jump would
  // already be at 1000.
  EXPECT_LT(bar.value(), 1000) << "under way";
  EXPECT_TRUE(arrives([&] { return bar.value() == 1000; }));

  settings.setOverrides({true, std::nullopt});
  SpringMotion::scroll(bar, 200, QEasingCurve::InOutCubic, 200);
  // Read at once, without arrives: with reduced motion the bar must be there when scroll returns.
  EXPECT_EQ(bar.value(), 200);
  // Past the end it stops at the end.
  SpringMotion::scroll(bar, 100'000, QEasingCurve::InOutCubic, 200);
  EXPECT_EQ(bar.value(), bar.maximum());
  // Taken out while the object still exists, since settings is destroyed at the end of the test.
  AccessibilitySettings::install(nullptr);
}

TEST(FigureMotion, FiguresRollWithMotionAndSwapInPlaceWithout) {
  AccessibilitySettings settings({}, false);
  AccessibilitySettings::install(&settings);
  for (const bool reduced : {false, true}) {
    settings.setOverrides({reduced, std::nullopt});
    // A new figure in each round, so a roll from the round before cannot be mistaken for this one.
    FigureText figure;
    figure.setFigure("12%", 12);
    // The first call only gives the figure a value; the step from 12 to 13 is the change that may
    // roll.
    figure.setFigure("13%", 13);
    EXPECT_EQ(figure.isRolling(), !reduced) << "reduced motion: " << reduced;
  }
  AccessibilitySettings::install(nullptr);
}

}  // namespace accessibility_settings_tests
}  // namespace ombrelith::ui

namespace ombrelith::ui {
namespace accessibility_settings_tests {

// Counts the paint events of the widget it is installed on. Returning false lets the widget paint
// as usual. The counter refers to the caller's int, which must outlive it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(int& paints) : paints_(paints) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int& paints_;
};

// Each view with a stronger form draws it when the app's contrast is
// increased: its increased-contrast screen differs from its standard one.
TEST(IncreasedContrastForms, EachViewAndEveryCardDrawsStronger) {
  // Returns null when no screen has exactly this page and state, which the ASSERT below reports by
  // the state's name.
  const auto find = [](const std::string& page, const std::string& state) -> const Screen* {
    for (const auto& screen : screens())
      if (screen.page == page && screen.state == state) return &screen;
    return nullptr;
  };
  ScreenStage stage;
  for (const auto& [page, state] : std::vector<std::pair<std::string, std::string>>{
           {"history", "strip-pinned"},
           {"history", "busiest-hours"},
           {"storage", "page-map-hovered"},
           {"year-calendar", "wide"},
           {"overview", "wide"}}) {
    const auto* standard = find(page, state);
    // The two forms are paired by name: "wide" belongs to "wide-increased-contrast". A renamed
    // screen fails the test instead of dropping out of it.
    const auto* stronger = find(page, state + "-increased-contrast");
    ASSERT_TRUE(standard && stronger) << state;
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
      // Both forms are drawn with the same scheme and scale, so these cannot cause the difference.
      stage.use(scheme, 1);
      const QImage plain = standard->draw(stage);
      const QImage strong = stronger->draw(stage);
      // Images of different sizes also compare as unequal, so without this check a changed size
      // would pass as a stronger drawing.
      ASSERT_EQ(plain.size(), strong.size()) << state;
      EXPECT_NE(plain, strong) << state << (scheme == ColorScheme::light ? " light" : " dark");
    }
  }
}

// A card already on screen takes its border when the contrast rises while
// the app runs, and loses it again when the contrast falls: it is repainted,
// not left showing the form it was last painted in.
TEST(IncreasedContrastForms, AChangeWhileRunningReachesAShownCard) {
  AccessibilitySettings settings{{}, false};
  AccessibilitySettings::install(&settings);
  SampleMetricCard card(MetricTab::cpu, "CPU", "cpu", "42%", 42);
  card.setScheme(ColorScheme::light);
  card.resize(240, 120);
  int paints = 0;
  PaintCounter counter(paints);
  card.installEventFilter(&counter);
  card.show();
  // The card must really be on screen, since a hidden widget gets no paint events for its updates.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QTest::qWait(20);  // let the paints of showing pass
  const QColor plate = Tokens::Colors::cardBackground(ColorScheme::light);
  // The middle of the top edge: the plate's colour, or the border over it.
  const auto topEdge = [&] { return card.grab().toImage().pixelColor(card.width() / 2, 0); };
  // The card starts in its standard form, with no border over the plate.
  EXPECT_EQ(topEdge(), plate);

  // Increased comes first, so the first round sees the border appear and the second sees it go.
  for (const auto contrast : {Contrast::increased, Contrast::standard}) {
    // grab() in topEdge paints the card too, so the count is taken anew each round and the wait
    // ends before the next grab. Otherwise the test's own painting could pass for the card's
    // repaint.
    const int before = paints;
    settings.setOverrides({std::nullopt, contrast});
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > before; }, 1000)) << "no repaint";
    // Compares two truths: the edge must differ from the plate under increased contrast and equal
    // it under standard.
    EXPECT_EQ(topEdge() != plate, contrast == Contrast::increased);
  }
  AccessibilitySettings::install(nullptr);
}

// A warning-level text is darkened more (light) or lightened (dark) under
// increased contrast, as the app's contrast is when it is built.
TEST(IncreasedContrastForms, WarningTextTakesTheStrongerStrainColour) {
  AccessibilitySettings settings{{}, false};
  AccessibilitySettings::install(&settings);
  const auto scheme = desktopColorScheme();
  // If both contrasts had the same colour, the loop below would pass whichever one the heading
  // used.
  ASSERT_NE(Tokens::Colors::strain(scheme, Contrast::standard), Tokens::Colors::strain(scheme, Contrast::increased));
  for (const auto contrast : {Contrast::standard, Contrast::increased}) {
    // Set before the heading is built, because the text takes its colour at that moment. Each
    // round therefore builds a new page.
    settings.setOverrides({std::nullopt, contrast});
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    const auto heading = addProjectsTabHeading(*column);
    EXPECT_EQ(heading.quiet->palette().color(QPalette::WindowText), Tokens::Colors::strain(scheme, contrast));
  }
  AccessibilitySettings::install(nullptr);
}

}  // namespace accessibility_settings_tests
}  // namespace ombrelith::ui
