// The Overview's breakdown cards and the page and editor over a preview hub:
// the tiles it shows, the tile menu, a drag's single write and the editor's
// defaults button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <cmath>
#include <limits>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SystemSample.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Pages/Overview/DonutCard.h"
#include "UI/Pages/Overview/OverviewEditor.h"
#include "UI/Pages/Overview/OverviewView.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryOverview.h"

namespace ombrelith::ui {
namespace {

using T = OverviewTile;

// An ordinary row; the false says it is not the remainder.
DonutEntry entry(std::string name, double value) { return {std::move(name), value, false, std::nullopt}; }

std::vector<std::string> names(const std::vector<DonutEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// The limit of 4 applies only once rows are folded. Five entries all stay, since an "Other"
// standing for a single row would save nothing. With six, the first four stay and the last two add
// up to 1 + 0.5 = 1.5.
TEST(DonutEntryTest, TopRowsKeepFiveAndFoldTheRestIntoOther) {
  std::vector<DonutEntry> five{entry("a", 5), entry("b", 4), entry("c", 3), entry("d", 2), entry("e", 1)};
  EXPECT_EQ(names(DonutEntry::topRows(five, 4)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  auto six = five;
  six.push_back(entry("f", 0.5));
  const auto folded = DonutEntry::topRows(six, 4);
  ASSERT_EQ(folded.size(), 5u);
  EXPECT_TRUE(folded.back().isRemainder);
  EXPECT_EQ(folded.back().name, "Other");
  EXPECT_DOUBLE_EQ(folded.back().value, 1.5);
}

TEST(DonutEntryTest, DropsEmptyValuesAndBreaksTiesByName) {
  // Zero, negative, NaN and infinite values are left out, as none of them can be drawn as a share.
  // In the input zed stands before Alpha, so their expected order comes from the name and not from
  // the sequence they arrived in.
  const std::vector<DonutEntry> mixed{entry("zed", 2),
                                      entry("zero", 0),
                                      entry("minus", -1),
                                      entry("nan", std::numeric_limits<double>::quiet_NaN()),
                                      entry("inf", std::numeric_limits<double>::infinity()),
                                      entry("Alpha", 2),
                                      entry("big", 9)};
  EXPECT_EQ(names(DonutEntry::topRows(mixed, 4)), (std::vector<std::string>{"big", "Alpha", "zed"}));
  EXPECT_TRUE(DonutEntry::topRows({}, 4).empty());
}

TEST(DonutEntryTest, RemainderIdentityAndColours) {
  const DonutEntry other{"Other", 1, true, std::nullopt};
  // An app may itself be called "Other", so the remainder's id must differ from the one such an
  // app gets. Otherwise two rows could share an identity.
  EXPECT_NE(other.id(), entry("Other", 1).id());
  EXPECT_NE(other.id(), entry("other", 1).id());
  EXPECT_EQ(other.id().size(), 6u);
  const std::vector<DonutEntry> entries{entry("a", 5), entry("b", 4), entry("c", 3), entry("d", 2), entry("e", 1),
                                        other};
  EXPECT_EQ(donutColorSlot(entries, entries[0], 5), 0u);
  EXPECT_EQ(donutColorSlot(entries, entries[4], 5), 4u);
  // Slots wrap around when there are more rows than colours: index 4 with three colours gives 4
  // mod 3 = 1.
  EXPECT_EQ(donutColorSlot(entries, entries[4], 3), 1u);
  // The remainder has no slot, since its colour comes from donutRemainderColor. An entry that is
  // not in the list, or a palette of zero colours, gives no slot either.
  EXPECT_EQ(donutColorSlot(entries, other, 5), std::nullopt);
  EXPECT_EQ(donutColorSlot(entries, entry("absent", 1), 5), std::nullopt);
  EXPECT_EQ(donutColorSlot(entries, entries[0], 0), std::nullopt);
  // Increased contrast makes the remainder's colour more opaque.
  EXPECT_LT(donutRemainderColor(ColorScheme::light, Contrast::standard).alphaF(),
            donutRemainderColor(ColorScheme::light, Contrast::increased).alphaF());
}

TEST(DonutCardsTest, MemoryByTypeFigures) {
  core::MemoryStats memory;
  memory.totalBytes = 16'000;
  memory.appBytes = 5'000;
  memory.wiredBytes = 2'000;
  memory.compressedBytes = 1'000;
  memory.usedBytes = 8'000;
  memory.cachedFilesBytes = 3'000;
  const auto content = DonutCards::memoryByType(memory, ColorScheme::light);
  ASSERT_EQ(content.entries.size(), 5u);
  EXPECT_TRUE(content.entries[4].isRemainder);
  // The remainder is the total less used and cached: 16,000 - 8,000 - 3,000 = 5,000. The
  // percentage counts used memory only, 8,000 of 16,000, so cached files do not raise it.
  EXPECT_DOUBLE_EQ(content.entries[4].value, 5'000);
  EXPECT_EQ(content.total, "50%");
  EXPECT_TRUE(content.entries[0].help);

  memory.cachedFilesBytes = 9'000;  // used plus cached above the total
  // The subtraction would give 16,000 - 8,000 - 9,000 = -1,000. It stops at zero, and the row
  // stays in the list.
  EXPECT_DOUBLE_EQ(DonutCards::memoryByType(memory, ColorScheme::light).entries[4].value, 0);
  // A total of zero bytes must read as 0% instead of dividing by zero.
  EXPECT_EQ(DonutCards::memoryByType(core::MemoryStats{}, ColorScheme::light).total, "0%");
}

// One app has a figure, one has none and one has a negative figure. Only the first gets a row, and
// the -20 is not taken off the total either.
TEST(DonutCardsTest, PowerCountsAppsWithoutAFigureAsNothing) {
  std::vector<core::AppAggregate> apps(3);
  apps[0].app.name = "Player";
  apps[0].energyMW = 1500;
  apps[1].app.name = "Idle";
  apps[2].app.name = "Odd";
  apps[2].energyMW = -20;
  const auto content = DonutCards::powerByApp(apps, ColorScheme::light);
  EXPECT_EQ(names(content.entries), (std::vector<std::string>{"Player"}));
  EXPECT_EQ(content.total, core::Formatters::power(1500));
  EXPECT_EQ(DonutCards::memoryByApp({}, ColorScheme::light).entries.size(), 0u);

  // No app with a figure: no power source for apps, said as such, not 0 W.
  for (auto& app : apps) app.energyMW.reset();
  const auto none = DonutCards::powerByApp(apps, ColorScheme::light);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.total, "\u2013");
  EXPECT_EQ(none.totalCaption, "not measured on this computer");
}

// The diameter is the width less the rows and the gap, held between 84 and 116: 400 - 100 - 12 =
// 288 becomes 116, 200 - 100 - 12 = 88 stays, and 150 - 200 - 12 falls below the minimum and
// becomes 84. In a card too narrow for the minimum, the width less the gap wins: 50 - 12 = 38.
TEST(DonutCardsTest, DiameterTakesWhatTheRowsLeave) {
  EXPECT_DOUBLE_EQ(donutDiameter(400, 100, 84, 116, 12), 116);
  EXPECT_DOUBLE_EQ(donutDiameter(200, 100, 84, 116, 12), 88);
  EXPECT_DOUBLE_EQ(donutDiameter(150, 200, 84, 116, 12), 84);
  EXPECT_DOUBLE_EQ(donutDiameter(50, 200, 84, 116, 12), 38);
}

// Gives each test its own preferences file and a preview hub on top of it. Members are built in
// the order they are declared and destroyed in reverse, so the order matters: the folder comes
// before the file in it, the preferences before the hub and the subscription that use them, and
// the counter before the callback that raises it.
struct OverviewPageFixture : ::testing::Test {
  OverviewPageFixture() {
    // Work handed to the hub runs at once on the calling thread, so a test need not wait for it.
    hub->setRunner([](std::function<void()> work) { work(); });
    SpringMotion::overrideReduceMotion(true);
  }
  // The override outlives the fixture unless it is lifted, and would reach later tests in the same
  // process.
  ~OverviewPageFixture() override { SpringMotion::overrideReduceMotion(std::nullopt); }
  int writes() const { return writes_; }

  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub = AppServices::preview(prefs);
  int writes_ = 0;
  // Counts changes to the layout's key alone, so writes to other preferences do not disturb the
  // totals.
  core::Preferences::Subscription watch =
      prefs.observe(std::string(OverviewLayout::key), [this](const std::string&) { ++writes_; });
};

TEST_F(OverviewPageFixture, DonutCardsWaitForTheAppListAndRowsFormWithoutThem) {
  (void)prefs.setText(OverviewLayout::key,
                      OverviewLayout::standard().movingToTop(T::gpu).movingToTop(T::memoryByType).movingToTop(T::cpu)
                          .rawValue());
  // The stored order now starts cpu, memoryByType, gpu, with a donut between two small tiles. It
  // has to be stored before the page is made, as nothing sets the layout afterwards.
  OverviewView page(overviewServices(*hub));
  page.resize(900, 800);
  // Either state of the app list is accepted, and each has its own expectation.
  if (!hub->metrics().appList()) {
    const auto shown = page.shownTiles();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), OverviewTiles::isDonut), 0);
    EXPECT_EQ(page.shownRows().front().front(), T::cpu);
    EXPECT_EQ(page.shownRows().front()[1], T::gpu);  // side by side once the donut is out
  } else {
    // With the list present the donut is shown and splits the small tiles, so it heads the second
    // row.
    EXPECT_EQ(page.shownRows()[1].front(), T::memoryByType);
  }
}

TEST_F(OverviewPageFixture, MenuMovesHidesAndEveryTileCanGo) {
  OverviewView page(overviewServices(*hub));
  page.resize(900, 800);
  // Every change starts from page.layout(), so it builds on the one before. Starting from the
  // standard layout would undo the earlier steps.
  page.setLayout(page.layout().movingToTop(T::today));
  EXPECT_EQ(page.shownRows().front(), std::vector<T>{T::today});
  page.setLayout(page.layout().setting(T::cpu, false));
  const auto shown = page.shownTiles();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), T::cpu), shown.end());
  EXPECT_TRUE(page.layout().hidden.contains(T::cpu));
  auto none = page.layout();
  // Hiding tiles has no lower limit: the page accepts a layout that shows nothing.
  for (auto tile : OverviewTiles::all()) none = none.setting(tile, false);
  page.setLayout(none);
  EXPECT_TRUE(page.shownTiles().empty());
}

// Edit Overview… sits below the tiles, so Tab reaches it after every
// control inside them (Your Day's button among them).
TEST_F(OverviewPageFixture, EditOverviewComesLastInTheTabOrder) {
  OverviewView page(overviewServices(*hub));
  page.resize(900, 800);
  page.setLayout(page.layout().movingToTop(T::cpu));
  QPushButton* edit = nullptr;
  for (auto* button : page.findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Edit Overview\u2026")) edit = button;
  ASSERT_TRUE(edit);
  bool afterEdit = false;
  QStringList late;
  // The focus chain is a ring. The walk starts behind the button and ends when it comes round to
  // it again; a focusable control met before the chain leaves the page would be one that Tab
  // reaches after the button.
  for (QWidget* next = edit->nextInFocusChain(); next != edit; next = next->nextInFocusChain()) {
    if (next == &page || !page.isAncestorOf(next)) afterEdit = true;  // past the page's own controls
    // Class names are collected so that a failure says which control came too late.
    if (!afterEdit && next->focusPolicy() != Qt::NoFocus) late << next->metaObject()->className();
  }
  EXPECT_TRUE(late.isEmpty()) << late.join(u',').toStdString();
}

TEST_F(OverviewPageFixture, HintsNameTheTabAndFullWidthTilesOpenNothing) {
  OverviewView page(overviewServices(*hub));
  EXPECT_FALSE(page.openHint(T::today));
  EXPECT_FALSE(page.openHint(T::unusual));
  const auto hint = page.openHint(T::powerByApp);
  ASSERT_TRUE(hint);
  // The hint names the tab by the title it has on this computer, which depends on whether there is
  // a battery.
  EXPECT_NE(hint->find(hub->metrics().hardware().hasBattery ? "Battery" : "Energy"), std::string::npos);
  // A donut tile leads to the tab of its subject, so memoryByApp selects the same sidebar item as
  // memory would.
  page.openTile(T::memoryByApp);
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::memory);
  page.openTile(T::gpu);
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::gpu);
}

// A screen reader hears a donut card's rows and total after its title, then
// what opening it does.
TEST(DonutCardsTest, TheDescriptionCarriesEveryRowsFigure) {
  core::AppAggregate editor, shell;
  editor.app.name = "Editor";
  editor.memoryBytes = 2'000'000'000;
  shell.app.name = "Shell";
  shell.memoryBytes = 500'000'000;
  DonutCard card(DonutCards::memoryByApp({editor, shell}, ColorScheme::light));
  const auto figures = card.figuresText();
  // The card's own formatter builds the expected text, so the test fixes the wording and
  // punctuation but not how bytes are written.
  const auto format = card.content().format;
  EXPECT_EQ(figures, "Editor " + format(2e9) + ", Shell " + format(5e8) + "; " + card.content().total + " all apps");
  card.setOpenHint("Opens the Memory tab");
  EXPECT_EQ(card.accessibleDescription().toStdString(), figures + ". Opens the Memory tab");
  // New figures replace the old, the hint stays.
  editor.memoryBytes = 1'000'000'000;
  // The description is put together again from the new content and the hint set earlier, so
  // callers need not set the hint a second time.
  card.setContent(DonutCards::memoryByApp({editor}, ColorScheme::light));
  EXPECT_TRUE(card.accessibleDescription().startsWith(QStringLiteral("Editor ")));
  EXPECT_TRUE(card.accessibleDescription().endsWith(QStringLiteral(". Opens the Memory tab")));
  EXPECT_FALSE(card.accessibleDescription().contains(QStringLiteral("Shell")));
}

TEST_F(OverviewPageFixture, ADragStoresItsOrderOnceAtTheEnd) {
  OverviewView page(overviewServices(*hub));
  page.resize(1100, 900);
  // Frames are read only after the page is shown and its events have run; the two checks below
  // stop the test if a tile has no area yet.
  page.show();
  QApplication::processEvents();
  const auto cpu = page.tileFrame(T::cpu);
  const auto memory = page.tileFrame(T::memory);
  ASSERT_FALSE(cpu.isEmpty());
  ASSERT_FALSE(memory.isEmpty());
  // Compared as a difference, so writes made while the page was being set up do not count.
  const int before = writes();
  // The distance travelled is the gap between the two centres, which puts the pointer in the
  // middle of memory, well clear of its edges.
  page.dragChanged(T::cpu, memory.center() - cpu.center(), memory.center());
  ASSERT_TRUE(page.drag().preview);
  // The page already shows the preview's order, although the stored layout has not changed.
  EXPECT_EQ(page.shownTiles()[2], T::cpu);
  EXPECT_EQ(writes(), before);  // nothing stored while dragging
  page.dragEnded();             // no motion: lands at once
  EXPECT_EQ(writes(), before + 1);
  EXPECT_FALSE(page.drag().dragging);
  const auto order = page.layout().order;
  EXPECT_EQ((std::vector<T>(order.begin(), order.begin() + 3)), (std::vector<T>{T::gpu, T::memory, T::cpu}));
}

TEST_F(OverviewPageFixture, EditorDefaultsButtonFollowsTheLayout) {
  OverviewLayout stored = OverviewLayout::standard();
  int editorWrites = 0;
  // The editor keeps no store of its own here: it reads through the first callback and writes
  // through the second. Both capture locals by reference, so those are declared before the editor
  // and outlive it.
  OverviewEditor editor([&] { return stored; },
                        [&](const OverviewLayout& next) {
                          stored = next;
                          ++editorWrites;
                        },
                        true);
  EXPECT_FALSE(editor.resetButton()->isEnabled());
  editor.setShown(T::gpu, false);
  // Pending events run before the button is checked, so a refresh that was posted has taken
  // effect.
  QApplication::processEvents();
  EXPECT_TRUE(editor.resetButton()->isEnabled());
  editor.setShown(T::gpu, true);
  QApplication::processEvents();
  EXPECT_FALSE(editor.resetButton()->isEnabled());
  // The number is the final position, not the row to insert before: cpu leaves index 0 and ends at
  // index 2, behind gpu and memory.
  editor.dropped(T::cpu, 2);
  QApplication::processEvents();
  EXPECT_EQ(stored.order[2], T::cpu);
  editor.dropped(T::cpu, 2);  // dropped where it is: the same layout, written once more
  EXPECT_EQ(stored.order[2], T::cpu);
  editor.resetToDefaults();
  QApplication::processEvents();
  EXPECT_TRUE(stored.isStandard());
  EXPECT_FALSE(editor.resetButton()->isEnabled());
  // Two switches, two drops and the reset make five. The drop that changed nothing counts too.
  EXPECT_EQ(editorWrites, 5);
}

}  // namespace
}  // namespace ombrelith::ui
