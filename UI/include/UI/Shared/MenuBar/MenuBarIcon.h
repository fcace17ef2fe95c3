#pragma once

// The menu-bar item's picture, drawn from the live model's menu-bar reading:
// a symbol (icon), one figure, a tiny bar graph with an optional figure, or
// up to four labelled figures side by side. Every look but the icon is drawn
// at a width reserved from the widest texts each figure can take, so the
// item keeps its width while the numbers change.
//
// Sizes are in points; images are drawn at 72 dots per inch so that one
// point is one pixel at scale 1, with a second copy at scale 2.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Slowdown/Strain.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/MenuBarReading.h"
#include "UI/Shared/Live/SettingsChoices.h"

class QPainter;

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

// What the item draws, as the stored preferences give it.
struct MenuBarConfiguration {
  MenuBarMode mode = MenuBarMode::icon;
  MenuBarMetric metric = MenuBarMetric::cpu;
  std::vector<MenuBarMetric> stacked{MenuBarMetric::cpu, MenuBarMetric::memory};
  bool showsGlyph = true;
  bool graphShowsValue = true;
  FigureChoices choices;
  friend bool operator==(const MenuBarConfiguration&, const MenuBarConfiguration&) = default;

  // Reads the menu-bar keys and the five figure choices; a stored value that
  // is not one of the known ones reads as its default.
  static MenuBarConfiguration stored(const core::Preferences& preferences);
  static FigureChoices storedChoices(const core::Preferences& preferences);
  // The metric of the figure and graph looks: a graph has no temperature.
  MenuBarMetric effectiveMetric() const;
  // The metrics the look shows, in order (the stacked look falls back to cpu).
  std::vector<MenuBarMetric> shownMetrics() const;
};
OMBRELITH_RECORD(MenuBarConfiguration, mode, metric, stacked, showsGlyph, graphShowsValue, choices);

namespace MenuBarLayout {
namespace item = Tokens::MenuBarItem;
inline constexpr double itemHeight = item::height, glyphWidth = item::symbolWidth, glyphPointSize = item::symbolSize,
                        segmentGap = item::segmentSpacing, rowMargin = 2,
                        barPitch = item::graphBarWidth + item::graphBarGap, barWidth = item::graphBarWidth,
                        maxBarHeight = item::graphHeight, minBarHeight = item::minBarHeight, barBaselineBelowCentre = 8,
                        columnGap = item::itemSpacing, labelBand = item::labelLineHeight,
                        valueBand = item::figureLineHeight, lineRow = item::stackedLineHeight,
                        labelOpacity = item::labelOpacity, fullScale = 100, leastNetworkScale = 100'000;
inline constexpr int barCount = item::graphBarCount;
// Every bar and the gap between two bars.
inline constexpr double graphWidth = barCount * barWidth + (barCount - 1) * item::graphBarGap;

enum class Style { figure, label, value, line };
QFont font(Style style);
// The width of a text in the style's font, rounded up to a whole point.
double measure(std::string_view text, Style style);

std::vector<std::string> samples(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale = {});
std::vector<std::string> lineSamples(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale = {});
bool showsTwoLines(MenuBarMetric metric, const FigureChoices& choices);
double widest(MenuBarMetric metric, Style style, const FigureChoices& choices, std::string_view locale = {});
double columnWidth(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale = {});
// The whole item's width: 0 for the icon look.
double width(const MenuBarConfiguration& configuration, std::string_view locale = {});

// The value a graph's full bar stands for.
double graphScale(MenuBarMetric metric, const std::vector<double>& values);
// Always `count` slots, the newest value rightmost, each the value's share
// of the scale (0 to 1); empty slots in front when there are fewer values.
std::vector<std::optional<double>> graphBars(const std::vector<double>& values, int count, double scale);
// A bar's height in points, rounded to the drawing scale's pixels.
double barHeight(double fraction, double maxHeight, double minHeight, double scale);
}  // namespace MenuBarLayout

// One drawing of the item: the configuration, the reading and the width.
struct MenuBarDrawing {
  struct Segment {
    double width = 0;
    std::function<void(QPainter&, const QRectF&)> draw;
  };

  MenuBarConfiguration configuration;
  const MenuBarReading& reading;
  double width = 0;
  // The colour when the reading has no strain (the desktop tints nothing,
  // so the caller picks the panel's foreground); orange under strain.
  QColor base = Qt::black;

  std::vector<Segment> segments(double scale) const;
  void draw(QPainter& painter, const QRectF& rect, double scale) const;
};

// A finished picture of the item at one or both scales.
struct MenuBarPicture {
  QImage image1x, image2x;  // null in the icon look
  // Drawn in the plain colour, to be tinted by a host that can; false under
  // strain, whose orange must show as drawn.
  bool isTemplate = true;
  double width = 0;
  QIcon icon() const;
};

namespace MenuBarIcon {
inline constexpr std::string_view glyph = Tokens::MenuBarItem::activitySymbol;
inline constexpr std::string_view strainGlyph = Tokens::MenuBarItem::warningSymbol;

QColor strainColor();
// The wide picture of every look but the icon, at its reserved width.
MenuBarPicture render(const MenuBarConfiguration& configuration, const MenuBarReading& reading,
                      const QColor& base = Qt::black, std::string_view locale = {});

// What a square tray slot shows: the symbol in the icon look (the triangle
// under the live model's strain), else the shown metric's figure fitted into
// the square, orange under the reading's strain.
QImage squareImage(const MenuBarConfiguration& configuration, const MenuBarReading& reading,
                   std::optional<core::StrainReason> liveStrain, const QColor& base, double side, double scale);

std::string spokenIconLabel(std::optional<core::StrainReason> strain);
std::string spokenLabel(const MenuBarConfiguration& configuration, const MenuBarReading& reading);
}  // namespace MenuBarIcon

}  // namespace ombrelith::ui
