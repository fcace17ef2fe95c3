// The Overview's stored layout, its repair, the row rule, every move, the
// column choice, the drag's states and the editor's operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Pages/Overview/OverviewDrag.h"
#include "UI/Pages/Overview/OverviewLayout.h"

namespace ombrelith::ui {
namespace {

using T = OverviewTile;

// Names the vector type for the comparisons. The call's parentheses also keep the commas of a
// braced list from splitting the arguments of an EXPECT macro.
std::vector<T> tiles(std::initializer_list<T> list) { return list; }

// Compared character for character, so the order of the two keys, the absence of spaces and every
// tile name are part of the stored format. Changing one of them fails the round trip.
const std::string standardText =
    R"({"hidden":[],"order":["cpu","gpu","memory","disk","network","battery","memoryByType","memoryByApp","powerByApp","unusual","today"]})";

// Writer and reader are each held against the fixed text, not just against each other. A change
// made to both at once would still pass a plain round trip, but not this one.
TEST(OverviewLayoutTest, StandardTextRoundTrips) {
  EXPECT_EQ(OverviewLayout::standard().rawValue(), standardText);
  const auto back = OverviewLayout::fromRawValue(standardText);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, OverviewLayout::standard());
  EXPECT_TRUE(back->isStandard());
}

// The standard order has gpu before battery, yet battery is written first: the text sorts hidden
// tiles by name. Equal layouts therefore give equal text, whichever tile was hidden first.
TEST(OverviewLayoutTest, HiddenIsWrittenSortedWhateverTheOrderOfHiding) {
  const auto a = OverviewLayout::standard().setting(T::gpu, false).setting(T::battery, false);
  const auto b = OverviewLayout::standard().setting(T::battery, false).setting(T::gpu, false);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.rawValue().find(R"("hidden":["battery","gpu"])"), std::string::npos);
  EXPECT_FALSE(a.isStandard());
}

// Two readers are compared. fromRawValue says whether the text is a layout at all, while
// fromStored has to give a usable layout for any input, missing text included.
TEST(OverviewLayoutTest, BadOrPartialTextReadsAsTheStandardLayout) {
  struct Case {
    std::optional<std::string> text;
    bool isLayout;
  };
  // Both keys must be present and hold lists, and a number among the names rejects the whole text.
  // An extra key does no harm.
  const std::vector<Case> cases{
      {std::nullopt, false},
      {"", false},
      {"{}", false},
      {R"({"order":["cpu"]})", false},
      {R"({"hidden":[]})", false},
      {R"({"hidden":[],"order":"cpu"})", false},
      {R"({"hidden":[1],"order":[]})", false},
      {"not json", false},
      {"[]", false},
      {R"({"hidden":[],"order":[],"extra":true})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    // With no text there is nothing to parse, so that row only goes through fromStored.
    if (c.text) {
      EXPECT_EQ(OverviewLayout::fromRawValue(*c.text).has_value(), c.isLayout);
    }
    // This holds for the accepted row as well: its empty order is filled up with every tile in
    // standard order, and nothing is hidden.
    EXPECT_EQ(OverviewLayout::fromStored(c.text), OverviewLayout::standard());
  }
}

TEST(OverviewLayoutTest, RepairsRepeatsUnknownNamesAndMissingTiles) {
  // The second cpu and the unknown names drop out. Each missing tile then goes right behind its
  // predecessor in the standard order: gpu after cpu, memory after gpu, and so on to unusual,
  // while today keeps its stored place in front.
  const auto repaired =
      OverviewLayout::fromRawValue(R"({"hidden":["gpu","nope"],"order":["today","cpu","cpu","nope"]})");
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->order, tiles({T::today, T::cpu, T::gpu, T::memory, T::disk, T::network, T::battery,
                                    T::memoryByType, T::memoryByApp, T::powerByApp, T::unusual}));
  EXPECT_EQ(repaired->hidden, std::set<T>{T::gpu});

  // Here cpu is missing and has no predecessor, so it goes to the very front and gpu follows it.
  // The stored pair stays in sequence, and disk and the rest line up behind memory.
  const auto missing = OverviewLayout::fromRawValue(R"({"hidden":[],"order":["today","memory"]})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->order, tiles({T::cpu, T::gpu, T::today, T::memory, T::disk, T::network, T::battery,
                                   T::memoryByType, T::memoryByApp, T::powerByApp, T::unusual}));
  EXPECT_EQ(OverviewTiles::fromId("CPU"), std::nullopt);  // names are case-sensitive
}

// Neighbours share a row only while they are of the same kind: small tiles with small ones, donuts
// with donuts. The tiles today and unusual each take a full row, so they also part what stands on
// either side, and two of them in succession still make two rows.
TEST(OverviewLayoutTest, RowRule) {
  EXPECT_TRUE(OverviewLayout::rows({}).empty());
  const auto rows = OverviewLayout::rows(tiles({T::cpu, T::gpu, T::memory, T::memoryByType, T::memoryByApp, T::today,
                                                T::disk, T::unusual, T::powerByApp}));
  const std::vector<std::vector<T>> expected{{T::cpu, T::gpu, T::memory}, {T::memoryByType, T::memoryByApp},
                                             {T::today}, {T::disk}, {T::unusual}, {T::powerByApp}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(OverviewLayout::rows(tiles({T::today, T::unusual})).size(), 2u);
  // The six small tiles from cpu to battery lead the standard order, and memoryByType, a donut,
  // ends their row.
  EXPECT_EQ(OverviewLayout::rows(OverviewLayout::standard().visible()).front().size(), 6u);
}

TEST(OverviewLayoutTest, Moves) {
  // Built directly from four tiles, without the repair that would add the other seven, so the
  // expected orders stay short.
  const OverviewLayout abcd{{T::cpu, T::gpu, T::memory, T::disk}, {T::gpu}};
  const auto order = [](const OverviewLayout& l) { return l.order; };
  // Onto: the dragged tile takes the target's place.
  EXPECT_EQ(order(abcd.moving(T::cpu, T::memory)), tiles({T::gpu, T::memory, T::cpu, T::disk}));
  // The target's old index counts in both directions. Above, cpu ends at index 2 and memory slides
  // up; here disk ends at index 1 and gpu slides down.
  EXPECT_EQ(order(abcd.moving(T::disk, T::gpu)), tiles({T::cpu, T::disk, T::gpu, T::memory}));
  // A tile dropped on itself, or one the order does not contain, gives back an equal layout.
  EXPECT_EQ(abcd.moving(T::cpu, T::cpu), abcd);
  EXPECT_EQ(abcd.moving(T::today, T::cpu), abcd);
  // To an index, clamped.
  EXPECT_EQ(order(abcd.moving(T::cpu, std::ptrdiff_t{99})), tiles({T::gpu, T::memory, T::disk, T::cpu}));
  EXPECT_EQ(order(abcd.moving(T::disk, std::ptrdiff_t{-3})), tiles({T::disk, T::cpu, T::gpu, T::memory}));
  // An index names the final position: memory leaves index 2 and ends at index 1.
  EXPECT_EQ(order(abcd.moving(T::memory, std::ptrdiff_t{1})), tiles({T::cpu, T::memory, T::gpu, T::disk}));
  // To the top, hidden set untouched.
  EXPECT_EQ(order(abcd.movingToTop(T::disk)), tiles({T::disk, T::cpu, T::gpu, T::memory}));
  EXPECT_EQ(abcd.movingToTop(T::disk).hidden, abcd.hidden);
  // The list move: before the element that stood at the destination.
  EXPECT_EQ(order(abcd.moving(std::set<std::size_t>{0}, 2)), tiles({T::gpu, T::cpu, T::memory, T::disk}));
  // The destination counts positions before anything is taken out. In the line above, 2 therefore
  // puts cpu at index 1, in front of memory; here 4, one past the last tile, means the end. Tiles
  // moved together keep their sequence.
  EXPECT_EQ(order(abcd.moving(std::set<std::size_t>{0, 1}, 4)), tiles({T::memory, T::disk, T::cpu, T::gpu}));
  EXPECT_EQ(order(abcd.moving(std::set<std::size_t>{3}, 0)), tiles({T::disk, T::cpu, T::gpu, T::memory}));
  // Hiding everything leaves no visible tiles and no rows.
  auto none = OverviewLayout::standard();
  // setting returns a new layout and leaves its source alone, so each result has to be assigned
  // back.
  for (auto tile : OverviewTiles::all()) none = none.setting(tile, false);
  EXPECT_TRUE(none.visible().empty());
  EXPECT_TRUE(OverviewLayout::rows(none.visible()).empty());
  EXPECT_EQ(none.setting(T::cpu, true).visible(), tiles({T::cpu}));
}

// The flag tells whether the computer has a battery. It changes the title of the battery tile,
// while symbol takes no such flag.
TEST(OverviewLayoutTest, TitlesAndSymbolsFollowTheBatteryOnlyInTheTitle) {
  EXPECT_EQ(OverviewTiles::title(T::battery, false), "Energy");
  EXPECT_EQ(OverviewTiles::title(T::battery, true), "Battery");
  EXPECT_EQ(OverviewTiles::symbol(T::battery), "battery.75percent");
  EXPECT_EQ(OverviewTiles::symbol(T::memoryByType), OverviewTiles::symbol(T::memory));
  EXPECT_EQ(OverviewTiles::title(T::memoryByApp, true), "Memory by app");
}

TEST(OverviewLayoutTest, ColumnCountByCost) {
  struct Case {
    std::size_t tiles;
    double width;
    int columns;
  };
  // Comfortable density: 12 points between cells; 800 fits 3 columns.
  const std::vector<Case> cases{
      {6, 800, 3}, {4, 800, 2}, {5, 800, 3}, {1, 800, 1}, {6, 500, 1}, {3, 500, 1},
      {5, 1100, 3},  // room for 4, but 3 and 2 cost 5 against 7
      {6, 0, 3},   {1, 0, 1},   {2, 0, 2}, {0, 800, 1},
  };
  // The expected counts fit a cost of two per row plus one per empty cell. Four tiles at 800 cost
  // 4 + 2 in three columns but 4 + 0 in two, so two wins. A width of zero answers as if three
  // columns fitted, and no tiles still give one column.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tiles << " tiles in " << c.width);
    EXPECT_EQ(overviewColumnCount(c.tiles, c.width, 12), c.columns);
  }
}

// A move is one step in the full order, hidden tiles included, because the editor lists those too.
// A step past a hidden tile changes the stored order but not the page.
TEST(OverviewEditingTest, MovesOnePlacePastHiddenTilesAndNeverOffTheEnds) {
  const auto layout = OverviewLayout::standard().setting(T::gpu, false);
  const auto down = OverviewEditing::move(layout, T::cpu, 1);
  EXPECT_EQ(down.order[0], T::gpu);  // swapped with the hidden neighbour
  EXPECT_EQ(down.order[1], T::cpu);
  EXPECT_EQ(down.visible(), layout.visible());  // nothing changes on the page
  EXPECT_EQ(OverviewEditing::move(down, T::cpu, -1), layout);
  // The first tile cannot go up nor the last one down, and move then returns the layout unchanged.
  EXPECT_FALSE(OverviewEditing::canMove(layout, T::cpu, -1));
  EXPECT_FALSE(OverviewEditing::canMove(layout, T::today, 1));
  EXPECT_EQ(OverviewEditing::move(layout, T::cpu, -1), layout);
  EXPECT_EQ(OverviewEditing::move(layout, T::today, 1), layout);
  // Off and on again gives back an equal layout.
  EXPECT_TRUE(OverviewLayout::standard().setting(T::gpu, false).setting(T::gpu, true).isStandard());
}

// Four tiles side by side, 100 wide with gaps of 10.
OverviewDrag dragOverRow() {
  OverviewDrag drag;
  // Frames start every 110 points, so x from 210 to 220 is a gap between gpu and memory.
  drag.frames = {{T::cpu, QRectF(0, 0, 100, 80)},
                 {T::gpu, QRectF(110, 0, 100, 80)},
                 {T::memory, QRectF(220, 0, 100, 80)},
                 {T::disk, QRectF(330, 0, 100, 80)},
                 {T::memoryByType, QRectF(0, 500, 100, 80)}};  // a stale frame of a tile no longer shown
  return drag;
}

// changed takes the tile, how far it has travelled, where the pointer is, the stored layout and
// the shown tiles. It returns true when the preview changes.
TEST(OverviewDragTest, PreviewFollowsThePointerOverShownTilesOnly) {
  const auto layout = OverviewLayout::standard();
  const auto shown = tiles({T::cpu, T::gpu, T::memory, T::disk});
  auto drag = dragOverRow();
  // Over its own slot: no target, no preview.
  EXPECT_FALSE(drag.changed(T::cpu, {5, 0}, {55, 40}, layout, shown));
  // The drag has begun even without a target: the tile and the frame it started from are recorded.
  EXPECT_EQ(drag.dragging, T::cpu);
  EXPECT_EQ(drag.dragStart, QRectF(0, 0, 100, 80));
  EXPECT_FALSE(drag.preview);
  // Over memory: cpu takes its place.
  EXPECT_TRUE(drag.changed(T::cpu, {215, 0}, {265, 40}, layout, shown));
  ASSERT_TRUE(drag.preview);
  EXPECT_EQ(drag.preview->visible().front(), T::gpu);
  EXPECT_EQ(drag.preview->order[2], T::cpu);
  // Over a gap: the preview stays.
  const auto before = *drag.preview;
  // The pointer at x 215 is past gpu, which ends at 210, and short of memory, which starts at 220.
  EXPECT_FALSE(drag.changed(T::cpu, {160, 0}, {215, 40}, layout, shown));
  EXPECT_EQ(*drag.preview, before);
  // A tile the page does not show is never the target.
  EXPECT_FALSE(drag.changed(T::cpu, {0, 500}, {50, 540}, layout, shown));
  // The point (50, 540) lies inside the stale memoryByType frame, but that tile is missing from
  // the shown list.
  EXPECT_EQ(*drag.preview, before);
}

TEST(OverviewDragTest, ReleaseSettlesOnceAndIgnoresInputWhileSettling) {
  const auto layout = OverviewLayout::standard();
  const auto shown = tiles({T::cpu, T::gpu, T::memory, T::disk});
  auto drag = dragOverRow();
  drag.changed(T::cpu, {215, 0}, {265, 40}, layout, shown);
  // The landing distance runs from the starting frame to the tile's current one, here from x 0 to
  // x 220. With the old frame still in place it would come out as zero.
  drag.frames[T::cpu] = QRectF(220, 0, 100, 80);  // the preview grid's slot
  const auto landing = drag.ended(layout);
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->translation, QPointF(220, 0));
  EXPECT_EQ(landing->layout.order[2], T::cpu);
  EXPECT_TRUE(drag.settling);
  // A second release, or movement, while settling does nothing.
  EXPECT_FALSE(drag.ended(layout));
  // The refused movement names gpu, yet cpu stays the dragged tile until finish clears the drag.
  EXPECT_FALSE(drag.changed(T::gpu, {0, 0}, {5, 5}, layout, shown));
  EXPECT_EQ(drag.dragging, T::cpu);
  drag.finish();
  EXPECT_FALSE(drag.dragging);
  EXPECT_FALSE(drag.preview);
  EXPECT_FALSE(drag.settling);
  // A release with nothing dragged.
  EXPECT_FALSE(drag.ended(layout));
}

TEST(OverviewDragTest, ReleaseWithoutATargetLandsTheUnchangedLayoutAndWithoutAFrameWhereItStarted) {
  const auto layout = OverviewLayout::standard();
  OverviewDrag drag;  // no frames at all
  // With no frame recorded for disk the starting frame is an empty rectangle and no tile can be
  // hit, so there is no preview and the release falls back to the layout passed in.
  drag.changed(T::disk, {30, 30}, {30, 30}, layout, layout.visible());
  EXPECT_EQ(drag.dragStart, QRectF());
  const auto landing = drag.ended(layout);
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->layout, layout);
  EXPECT_EQ(landing->translation, QPointF(0, 0));
}

}  // namespace
}  // namespace ombrelith::ui
