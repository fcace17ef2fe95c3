/*
 * Checks that appearance choices survive the trip through stored preferences, and that the colour,
 * font and spacing functions of Tokens follow them. Each test builds a Customization over a
 * preferences file in its own folder. The token tests register that object with
 * Tokens::useCustomization, change a choice through its setters and ask Tokens again, so the
 * answers depend on what is registered at that moment.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {
namespace appearance_tests {

TEST(CustomizationStore, ReadsDefaultsAndWritesEveryChoice) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  // Three stored values that can't be used: a palette name in the wrong case, a typeface that
  // doesn't exist, and a weight kept as text where an integer is read. Each falls back to its
  // default, so the object still counts as default.
  ASSERT_TRUE(prefs.setText(PreferenceKey::metricPalette, "Graphite"));
  ASSERT_TRUE(prefs.setText(PreferenceKey::figureTypeface, "comic"));
  ASSERT_TRUE(prefs.setText(PreferenceKey::figureWeight, "4"));
  Customization c(prefs);
  EXPECT_TRUE(c.isDefault());
  EXPECT_EQ(c.scale(), 1.0);

  // A weight outside 0 to 5 is pulled to the nearer end when read: 12 gives 5, -1 gives 0, and 2
  // stays. A new Customization is built for each value, so the result comes from reading the
  // store.
  for (auto [stored, read] : std::vector<std::pair<std::int64_t, int>>{{12, 5}, {-1, 0}, {2, 2}}) {
    ASSERT_TRUE(prefs.setInteger(PreferenceKey::figureWeight, stored));
    EXPECT_EQ(Customization(prefs).weight(), read) << stored;
  }

  QSignalSpy spy(&c, &Customization::changed);
  // With the key removed first, the text found below can only come from setDensity, even though
  // the value it sets is the one already in use.
  ASSERT_TRUE(prefs.remove(PreferenceKey::cardDensity));
  c.setDensity(CardDensity::comfortable);  // unchanged: written, not notified
  EXPECT_EQ(*prefs.text(PreferenceKey::cardDensity), "comfortable");
  EXPECT_EQ(spy.count(), 0);

  c.setFigureSize(FigureSize::larger);
  EXPECT_EQ(c.scale(), 1.25);
  // The scale is 1.0 only while the callback runs. The check after it shows that the earlier 1.25
  // comes back.
  c.withStandardScale([&] { EXPECT_EQ(c.scale(), 1.0); });
  EXPECT_EQ(c.scale(), 1.25);

  c.setPalette(MetricPalette::distinct);
  // The reset leaves the defaults written out in the store, so the reads below have values to
  // dereference. The loop above left 2 as the stored weight, so finding 3 shows that it was
  // overwritten.
  c.resetToDefaults();
  EXPECT_TRUE(c.isDefault());
  EXPECT_EQ(*prefs.text(PreferenceKey::metricPalette), "standard");
  EXPECT_EQ(*prefs.integer(PreferenceKey::figureWeight), 3);
  EXPECT_EQ(*prefs.text(PreferenceKey::figureSize), "standard");
}

TEST(DesignTokens, FollowPaletteScaleDensityAndContrast) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  Customization c(prefs);
  Tokens::useCustomization(&c);

  EXPECT_EQ(Tokens::Layout::cardWidth(), 240);
  EXPECT_EQ(Tokens::Spacing::cardPadding(), 16);
  c.setFigureSize(FigureSize::larger);
  c.setDensity(CardDensity::compact);
  // The sizes are multiplied by 1.25: 190 becomes 237.5, 11 points become 13.75 and 44 become 55.
  // The card gap of 8 follows the compact density and isn't scaled.
  EXPECT_EQ(Tokens::Layout::narrowCardWidth(), 237.5);
  EXPECT_EQ(Tokens::Typography::subheadline().pointSizeF(), 13.75);
  EXPECT_EQ(Tokens::Typography::figure(44).pointSizeF(), 55);
  EXPECT_EQ(Tokens::Spacing::cardGap(), 8);

  c.setPalette(MetricPalette::graphite);
  // The tolerance leaves room for an 8-bit channel: 0.70 of 255 is 178.5, and either 178 or 179 is
  // off by about 0.002.
  EXPECT_NEAR(Tokens::Colors::metric(MetricTab::memory, ColorScheme::dark).redF(), 0.70, 0.003);
  // Graphite is the same in light and dark; the standard palette is not.
  EXPECT_EQ(Tokens::Colors::metric(MetricTab::cpu, ColorScheme::light),
            Tokens::Colors::metric(MetricTab::cpu, ColorScheme::dark));

  using S = MetricStatus;
  // The outline is optional. Under standard contrast a normal status has none in light and an
  // elevated one has none in dark, while elevated in light does get one.
  EXPECT_FALSE(Tokens::Colors::statusOutline(S::normal, ColorScheme::light, Contrast::standard));
  EXPECT_FALSE(Tokens::Colors::statusOutline(S::elevated, ColorScheme::dark, Contrast::standard));
  auto ring = Tokens::Colors::statusOutline(S::elevated, ColorScheme::light, Contrast::standard);
  ASSERT_TRUE(ring);
  // The outline moves away from the fill towards more contrast: darker than the status colour in
  // light, lighter than it in dark.
  EXPECT_LT(ring->lightnessF(), Tokens::Colors::status(S::elevated, ColorScheme::light).lightnessF());
  auto bright = Tokens::Colors::statusOutline(S::critical, ColorScheme::dark, Contrast::increased);
  ASSERT_TRUE(bright);
  EXPECT_GT(bright->lightnessF(), Tokens::Colors::status(S::critical, ColorScheme::dark).lightnessF());
  // The perceptual mix keeps its ends.
  EXPECT_EQ(Tokens::Colors::mix(Qt::red, Qt::black, 0).name(), QColor(Qt::red).name());
  EXPECT_EQ(Tokens::Colors::mix(Qt::red, Qt::black, 1).name(), QColor(Qt::black).name());
  // Tokens was given the address of c, which dies with this test, so the registration is cleared
  // while c still exists.
  Tokens::useCustomization(nullptr);
}

TEST(DesignTokens, SeriesScaledOnlyFontsAndTheCardFollowTheChoices) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  Customization c(prefs);
  Tokens::useCustomization(&c);

  const auto standard = Tokens::Colors::series(ColorScheme::light);
  EXPECT_EQ(standard[0], Tokens::Colors::accent(ColorScheme::light));
  EXPECT_EQ(standard[4], Tokens::Colors::system(SystemColor::indigo, ColorScheme::light));
  c.setPalette(MetricPalette::graphite);
  std::vector<double> greys;
  for (const auto& colour : Tokens::Colors::series(ColorScheme::dark)) greys.push_back(colour.redF());
  // This order differs from CustomizeSettings::paletteSwatches, which puts gpu before memory and
  // disk before network. The greys are the same, so a mix-up between the two orders shows here.
  const std::vector<double> expected{0.62, 0.70, 0.50, 0.66, 0.56};  // cpu, memory, gpu, network, disk
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(greys[i], expected[i], 0.003) << i;

  // Fonts that only a scaled run sets.
  EXPECT_FALSE(Tokens::Typography::bodyWhenScaled());
  EXPECT_EQ(Tokens::Typography::figureHero().pointSizeF(), 44);
  c.setFigureSize(FigureSize::larger);
  ASSERT_TRUE(Tokens::Typography::bodyWhenScaled());
  // The two fonts are 13 and 10 points times 1.25. At the standard scale the optional is empty, so
  // callers must check it before use.
  EXPECT_EQ(Tokens::Typography::bodyWhenScaled()->pointSizeF(), 16.25);
  EXPECT_EQ(Tokens::Typography::smallWhenScaled()->pointSizeF(), 12.5);
  EXPECT_EQ(Tokens::Typography::title2().pointSizeF(), 17);  // fixed

  // A card has a border under increased contrast only.
  auto edge = [](Contrast contrast) {
    // The image starts in the card's own background colour, so only a border can change the pixel
    // read at the middle of the top edge. The painter is ended before that pixel is read.
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Tokens::Colors::cardBackground(ColorScheme::light));
    QPainter painter(&image);
    Tokens::CardStyle::paint(painter, QRectF(0, 0, 100, 60), ColorScheme::light, contrast);
    painter.end();
    return image.pixelColor(50, 0);
  };
  EXPECT_EQ(edge(Contrast::standard), Tokens::Colors::cardBackground(ColorScheme::light));
  EXPECT_NE(edge(Contrast::increased), Tokens::Colors::cardBackground(ColorScheme::light));
  Tokens::useCustomization(nullptr);
}

}  // namespace appearance_tests
}  // namespace ombrelith::ui
