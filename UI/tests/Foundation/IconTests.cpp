/*
 * Checks that the symbols the views ask for can be drawn, and that application icons are found and
 * cached properly. The symbol tests draw into images and count pixels, because an icon can exist
 * and still paint nothing. The lookup tests write small desktop files and compare the icons found
 * for them. The cache and view tests pass in a fetch function that counts its calls, which shows
 * when an icon is looked up and when it is reused.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Testing/TestFolder.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/AppIcons.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Metrics/DriveHealthCard.h"
#include "UI/Shared/Live/FigureCards.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"

namespace ombrelith::ui {
namespace icon_tests {

TEST(SymbolTable, EveryMappedNameDrawsAndUnknownNamesDrawNothing) {
  for (const char* name : {"person.2.fill", "applelogo", "xmark", "exclamationmark.triangle.fill", "sparkles",
                           "waveform.path.ecg", "cpu", "gearshape", "chevron.right"})
    EXPECT_FALSE(Symbols::icon(name).isNull()) << name;
  // An unknown name gives a null icon and not a placeholder, so a mistyped name shows as a blank.
  // The tests below guard against that.
  EXPECT_TRUE(Symbols::icon("no.such.symbol").isNull());
  // Names the theme lacks come from the bundled drawings.
  EXPECT_TRUE(Symbols::themeName("sparkles").empty());
  // With no theme name to go by, the drawing must come from the bundled files.
  EXPECT_TRUE(Symbols::hasBundledDrawing("sparkles"));
  EXPECT_TRUE(Symbols::hasBundledDrawing("applelogo"));
}

// The pixels a symbol covers when drawn into a square of `side` pixels.
int symbolCoverage(std::string_view name, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    // Drawn in opaque black, so the alpha of a pixel tells how far the symbol covers it.
    Symbols::paint(painter, name, QRectF(0, 0, side, side), QColor(0, 0, 0));
  }
  int covered = 0;
  // Only pixels with an alpha above 64 of 255 count, which leaves out the faintest edges of the
  // smoothing.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) covered += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
  return covered;
}

TEST(SymbolTable, EveryNameInTheTableDrawsAVisibleMark) {
  // A theme icon that exists but draws nothing, or a bundled file missing
  // from the resources, leaves a blank where the symbol belongs.
  for (const auto name : Symbols::names()) {
    EXPECT_FALSE(Symbols::icon(name).isNull()) << name;
    // In a square of 24 by 24 a symbol must cover more than 24 and fewer than 576 pixels.
    const int covered = symbolCoverage(name, 24);
    EXPECT_GT(covered, 24) << name;       // more than a speck
    EXPECT_LT(covered, 24 * 24) << name;  // and not a filled square
  }
}

TEST(SymbolTable, EverySymbolTheViewsAskForIsInTheTable) {
  // Collects the names from each source first and looks them up together at the end, so one run
  // reports all that are missing. A new source of symbols has to be added here to be covered. The
  // strings are owned, so they outlast the calls that return them.
  std::vector<std::string> asked;
  // Some symbols depend on whether the machine has a battery, so each item is asked for both ways.
  for (const auto item : core::allCases<SidebarItem>())
    for (const bool battery : {true, false}) asked.emplace_back(symbol(item, battery));
  for (const auto tab : MetricTabs::all)
    for (const bool battery : {true, false}) {
      asked.emplace_back(MetricTabs::symbol(tab, battery));
      // The null snapshot stands for the time before figures have arrived. The header must have a
      // symbol then too.
      asked.push_back(FigureCards::headlineSymbol(tab, battery, nullptr));
    }
  for (const auto tab : CompactTabs::all)
    for (const bool battery : {true, false}) asked.emplace_back(CompactTabs::symbol(tab, battery));
  for (const auto row : OverviewRows::all) asked.emplace_back(OverviewRows::symbol(row));
  for (const auto tab : core::allCases<SettingsTab>()) asked.emplace_back(SettingsTabs::symbol(tab));
  for (const auto verdict : core::allCases<core::DriveHealthVerdict>())
    asked.push_back(DriveHealthTexts::symbol(verdict));
  // The battery header follows the charge, and a charging battery shows a bolt.
  core::Snapshot charged;
  for (const double percent : {0.0, 30.0, 50.0, 75.0, 100.0})
    for (const bool charging : {false, true}) {
      // One snapshot is reused with its battery replaced each time: five charges, each charging
      // and not, give ten names. The charges include both ends, 0 and 100.
      charged.system.battery = core::BatteryStats{.percent = percent, .isCharging = charging};
      asked.push_back(FigureCards::headlineSymbol(MetricTab::battery, true, &charged));
    }
  asked.emplace_back(MenuBarIcon::glyph);
  asked.emplace_back(MenuBarIcon::strainGlyph);
  // The system and other users have no application icon, so their symbols must be in the table as
  // well.
  asked.emplace_back(AppIconView::symbolName(core::AppIdentity::system()));
  asked.emplace_back(AppIconView::symbolName(core::AppIdentity::otherUsers()));
  // Names the views pass as they are: toolbar, tray window, quick search,
  // Devices page, banners, the Stay Awake button and the app's shortcuts.
  const char* const passedAsWritten[] = {"xmark",
                                         "xmark.circle",
                                         "info.circle",
                                         "record.circle",
                                         "gauge.with.needle",
                                         "square.and.arrow.up",
                                         "gearshape",
                                         "magnifyingglass",
                                         "personalhotspot",
                                         "keyboard",
                                         "laptopcomputer",
                                         "display",
                                         "bolt.horizontal",
                                         "cable.connector.horizontal",
                                         "computer",
                                         "network",
                                         "sparkles",
                                         "play.fill",
                                         "clock.arrow.circlepath",
                                         "waveform.path.ecg",
                                         "cup.and.saucer",
                                         "cup.and.saucer.fill",
                                         "gauge.with.dots.needle.33percent",
                                         "list.number",
                                         "server.rack",
                                         "moon.zzz",
                                         "calendar.day.timeline.leading",
                                         "sparkle.magnifyingglass",
                                         "hammer"};
  // These names are written out by hand, so a view that starts passing another literal needs its
  // name added to the list above.
  asked.insert(asked.end(), std::begin(passedAsWritten), std::end(passedAsWritten));

  // Kept in a variable so that the search and the end() it is compared with use the same
  // container.
  const auto known = Symbols::names();
  // The name is compared by its text through a string_view, not by address.
  for (const auto& name : asked) EXPECT_NE(std::ranges::find(known, std::string_view(name)), known.end()) << name;
}

TEST(SymbolTable, PaintsOnlyInTheTint) {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // The tint is pure red, so any green or blue found below would come from the drawing's own
    // colours.
    Symbols::paint(painter, "xmark", QRectF(0, 0, 32, 32), QColor(255, 0, 0));
  }
  int tinted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Pixels the symbol left alone carry no tint and are skipped.
      if (pixel.alpha() == 0) continue;
      ++tinted;
      EXPECT_EQ(pixel.green(), 0);
      EXPECT_EQ(pixel.blue(), 0);
    }
  // Without this the test would pass for a symbol that painted nothing, as no pixel would have
  // been checked.
  EXPECT_GT(tinted, 20);
}

TEST(IconCacheTest, FetchesEachKeyOncePerRunUntilEmptied) {
  int fetches = 0;
  // The fetch function counts its calls, so the test can tell a cached answer from a new lookup.
  IconCache cache([&](const std::string&) {
    ++fetches;
    return genericApplicationIcon();
  });
  cache.icon("/usr/share/applications/a.desktop");
  // The key alone decides: a second request for it is answered from the cache and the count stays
  // at 1.
  cache.icon("/usr/share/applications/a.desktop");  // a second identity with the same key
  EXPECT_EQ(fetches, 1);
  cache.icon("/usr/share/applications/b.desktop");
  EXPECT_EQ(fetches, 2);

  // Two QIcon objects with the same cacheKey share their contents, so comparing keys shows whether
  // the icon was kept or made again.
  const qint64 executable = cache.executableIcon().cacheKey();
  // Emptying drops the icons held by key but not the one for bare executables, which isn't part of
  // count().
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.executableIcon().cacheKey(), executable);  // kept
  cache.icon("/usr/share/applications/a.desktop");
  // The count goes from 2 to 3 because a.desktop was forgotten and had to be fetched again.
  EXPECT_EQ(fetches, 3);
}

// A plain square in one colour, so a single pixel is enough to recognise the icon later.
QImage iconFixtureImage(QColor color) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

TEST(AppIconLookup, DesktopFileIconPathThemeNameAndMissingPaths) {
  ombrelith::testing::TestFolder folder;
  const auto png = folder / "editor.png";
  // Asserted, since the desktop file below points at this image and its checks mean nothing
  // without it.
  ASSERT_TRUE(iconFixtureImage(QColor(0, 200, 0)).save(QString::fromStdString(png.string())));
  // Icon= can hold a full path, as here, or the name of a theme icon, as in the next file.
  const auto byPath = folder.write("apps/editor.desktop", "[Desktop Entry]\nName=Editor\nIcon=" + png.string() + "\n");
  const auto byTheme = folder.write("apps/warn.desktop", "[Desktop Entry]\nName=Warn\nIcon=system-run\n");
  // Made after the writes above, because the apps folder has to exist before a link can be put in
  // it.
  std::filesystem::create_symlink(byPath, folder / "apps/link.desktop");

  for (const auto& path : {byPath, folder / "apps/link.desktop"}) {
    // Asked for at the image's own 16 by 16, so the centre pixel should be the exact green with no
    // scaling in between. The link must lead to the same picture as the file it points at.
    const QImage drawn = appIcon(path.string()).pixmap(16, 16).toImage();
    ASSERT_FALSE(drawn.isNull()) << path;
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(0, 200, 0)) << path;
  }
  // An icon taken from the theme carries its theme name, so the name is compared and the result
  // doesn't depend on how the theme draws it.
  EXPECT_EQ(appIcon(byTheme.string()).name(), "system-run");
  // A path that doesn't exist and an empty one both give the generic application icon, so callers
  // get something to draw.
  EXPECT_EQ(appIcon((folder / "gone.desktop").string()).name(), genericApplicationIcon().name());
  EXPECT_EQ(appIcon("").name(), genericApplicationIcon().name());
  // A desktop file naming an icon nobody has falls back to its file's icon.
  const auto unknown = folder.write("apps/odd.desktop", "[Desktop Entry]\nIcon=no-such-icon-anywhere\n");
  // Which icon the fallback gives depends on the desktop, so the test only requires that the
  // unknown name isn't passed on.
  EXPECT_FALSE(appIcon(unknown.string()).name().contains("no-such-icon"));
}

TEST(AppIconViewLayout, SymbolsAreInsetAndAppsFillTheSquare) {
  using Kind = core::AppIdentity::Kind;
  EXPECT_EQ(AppIconView::symbolName(core::AppIdentity::otherUsers()), "person.2.fill");
  EXPECT_EQ(AppIconView::symbolName(core::AppIdentity::system()), "applelogo");
  // The kind decides, not the id: a system identity built by hand gets the same symbol as the
  // ready-made one.
  EXPECT_EQ(AppIconView::symbolName({"system:kernel", "Kernel", std::nullopt, "system", Kind::system}), "applelogo");
  // An empty name means that there is no symbol and the application's own icon is to be drawn.
  EXPECT_EQ(AppIconView::symbolName({"org.x", "X", std::nullopt, "/x.desktop", Kind::app}), "");

  // A symbol in a square of 40 keeps 6 free on each side, which leaves 40 - 12 = 28. An
  // application icon uses the full 40.
  EXPECT_EQ(AppIconView::drawnRect(Kind::system, 40), QRectF(6, 6, 28, 28));
  EXPECT_EQ(AppIconView::drawnRect(Kind::app, 40), QRectF(0, 0, 40, 40));
  // A side that isn't a number gives an empty rectangle at the origin, so NaN doesn't spread into
  // the painting.
  EXPECT_EQ(AppIconView::drawnRect(Kind::other, NAN), QRectF(0, 0, 0, 0));
}

TEST(AppIconViewLayout, BareExecutablesNeverTouchTheKeyedIcons) {
  int fetches = 0;
  // Declared before the views that are given its address, so it outlives them.
  IconCache cache([&](const std::string&) {
    ++fetches;
    return QIcon();
  });
  // An identity of this kind is only a program name, with no desktop file to look up, so drawing
  // it must leave both the fetch count and the keyed cache at zero.
  AppIconView view(core::AppIdentity::other("make"), 32);
  view.useCache(&cache);
  QImage image(32, 32, QImage::Format_ARGB32);
  // Draws the widget into the image without showing a window.
  view.render(&image);
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(cache.count(), 0u);

  // The counterpart: an application goes through the cache and fetches once, which shows that the
  // zero above comes from the kind of identity and not from a view that never asks. The file
  // doesn't need to exist, as the fetch function here never opens it.
  AppIconView app({"org.x", "X", std::nullopt, "/nowhere/x.desktop", core::AppIdentity::Kind::app}, 32);
  app.useCache(&cache);
  app.render(&image);
  EXPECT_EQ(fetches, 1);
}

}  // namespace icon_tests
}  // namespace ombrelith::ui
