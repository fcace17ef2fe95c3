#pragma once

// The one source of every colour, font, spacing, corner, opacity, shadow,
// fill and size the views use. Constants are literal; the metric colours,
// fonts and card sizes follow the shared appearance choices; the colours that
// differ between light and dark take the scheme, and the fills that grow
// stronger under increased contrast take the contrast.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>
#include <string_view>

#include "Core/Foundation/EnumText.h"

class QPainter;

namespace ombrelith::ui {

class Customization;
enum class MetricPalette;

enum class ColorScheme { light, dark };
enum class Contrast { standard, increased };
enum class MetricStatus { normal, elevated, critical };
enum class MetricTab { cpu, gpu, memory, disk, network, battery };
inline constexpr std::array<MetricTab, 6> allMetricTabs{MetricTab::cpu,  MetricTab::gpu,     MetricTab::memory,
                                                        MetricTab::disk, MetricTab::network, MetricTab::battery};
enum class SystemColor { blue, green, yellow, orange, red, pink, purple, teal, indigo, mint, cyan, brown, gray };

// The desktop's colour scheme: the portal's "color-scheme" when a portal
// answers (read once), else light. A set override wins (tests, renders).
ColorScheme desktopColorScheme();
void overrideColorScheme(std::optional<ColorScheme> scheme);
std::optional<ColorScheme> colorSchemeOverride();

namespace Tokens {

// The appearance choices the computed tokens read: Customization::shared()
// unless another is installed (previews, tests, renders).
Customization& customization();
void useCustomization(Customization* customization);

namespace Colors {
QColor system(SystemColor color, ColorScheme scheme);
QColor metric(MetricTab tab, ColorScheme scheme);  // under the current palette
QColor metric(MetricTab tab, ColorScheme scheme, MetricPalette palette);
QColor accent(ColorScheme scheme);
QColor warning(ColorScheme scheme);
QColor alarm(ColorScheme scheme);
QColor threshold(ColorScheme scheme);  // the dashed rule marks of the history strip
QColor recording(ColorScheme scheme);  // the activity recording
QColor note(ColorScheme scheme);       // history notes
QColor sleep(ColorScheme scheme);      // sleep, the checkup summary, onboarding
// The five colours of multi-part charts: accent, purple, pink, teal and
// indigo with the standard palette; else the palette's cpu, memory, gpu,
// network and disk colours.
std::array<QColor, 5> series(ColorScheme scheme);
QColor status(MetricStatus status, ColorScheme scheme);
// A ring for an elevated mark in light, and for every mark under increased
// contrast: the status colour mixed towards black (light) or white (dark).
std::optional<QColor> statusOutline(MetricStatus status, ColorScheme scheme, Contrast contrast);
QColor windowBackground(ColorScheme scheme);
QColor cardBackground(ColorScheme scheme);
QColor label(ColorScheme scheme);
QColor secondaryLabel(ColorScheme scheme);
QColor separator(ColorScheme scheme);
QColor quaternaryFill(ColorScheme scheme);
// The legible text colours of good news, strain and alarm.
QColor good(ColorScheme scheme, Contrast contrast);
QColor strain(ColorScheme scheme, Contrast contrast);
QColor alarmLabel(ColorScheme scheme, Contrast contrast);
// The widget palette of a scheme, for the standard widgets (labels,
// buttons, sliders) inside our own views.
QPalette palette(ColorScheme scheme);
// Mixes two colours in the perceptual (OKLab) space; 0 gives `from`.
QColor mix(const QColor& from, const QColor& to, double fraction);
}  // namespace Colors

// Text fonts grow with the figure size; the figure fonts also follow the
// chosen typeface and weight. Fonts marked fixed never change.
namespace Typography {
QFont largeTitle();
QFont headline();
QFont body();
QFont bodyMonospaced();
QFont subheadline();
QFont subheadlineSemibold();
QFont subheadlineMonospaced();
QFont captionSemibold();
QFont caption2();
QFont title3Semibold();  // captions over a whole window
// Only when the figures are scaled: a view keeps its own font otherwise.
std::optional<QFont> bodyWhenScaled();
std::optional<QFont> smallWhenScaled();
// Fixed.
QFont title2Semibold();
QFont title2();
QFont title3();
QFont fixedCaption2();
QFont display();
// The small and the large "A" beside the figure-weight slider.
QFont weightSampleLight();
QFont weightSampleHeavy();
// The figure font: size × scale, the chosen weight and typeface.
QFont figure(double size);
QFont figureLarge();
QFont figureHero();
// 15 points × scale, semibold, whatever the chosen typeface and weight.
QFont roundedFigure();
}  // namespace Typography

namespace Spacing {
inline constexpr double xs = 4, s = 8, m = 12, l = 16, xl = 24, xxl = 32;
double cardGap();      // 12 comfortable, 8 compact
double cardPadding();  // 16 comfortable, 12 compact
}  // namespace Spacing

namespace Radius {
inline constexpr double tight = 2, row = 6, hairline = 1, card = 12, swatch = 3, border = 1, control = 6, line = 1.5,
                        xs = 2, s = 3, m = 6, l = 8, xl = 16, xxl = 24;
}

namespace Opacity {
inline constexpr double faint = 0.08, subtle = 0.15, soft = 0.25, secondary = 0.6, strong = 0.75, prominent = 0.85;
}

struct Elevation {
  double opacity;
  double radius;
  double y;
  static constexpr Elevation lifted() { return {0.22, 10, 4}; }
  static constexpr Elevation floating() { return {0.25, 16, 8}; }
  static constexpr Elevation page() { return {0.25, 10, 3}; }
};

namespace Surfaces {
QColor tint(const QColor& color, Contrast contrast);  // 0.10, 0.20 increased
QColor selection(ColorScheme scheme, Contrast contrast);
QColor track(ColorScheme scheme, Contrast contrast);
QColor warningFill(ColorScheme scheme, Contrast contrast);  // 0.15, 0.30 increased
QColor muted(const QColor& color);                          // 0.5
QColor wash(const QColor& color);                           // 0.3
}  // namespace Surfaces

namespace Shapes {
// A card's outline: corners of radius 12.
QPainterPath card(const QRectF& rect);
// Ends of half the height (or width, when narrower).
QPainterPath capsule(const QRectF& rect);
}  // namespace Shapes

// The card look: padding on every edge by the card density, the card shape
// filled with the card colour and, under increased contrast only, a 1-point
// separator line along it. No shadow.
namespace CardStyle {
double padding();
void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, Contrast contrast);
}  // namespace CardStyle

namespace Symbols {
inline constexpr std::string_view appList = "square.stack.3d.up";  // the metric and menu-bar tabs
inline constexpr std::string_view inspect = "magnifyingglass.circle";
}  // namespace Symbols

namespace IconSize {
inline constexpr double small = 16, medium = 20, large = 32, hero = 64;
}

namespace Layout {
inline constexpr QSizeF mainWindow{1100, 720};
inline constexpr double sidebarMinWidth = 180, sidebarIdealWidth = 200, cardColumnsThreshold = 280;
// Widths from which a page changes its arrangement.
inline constexpr double weekWideThreshold = 820, agentWeekWideThreshold = 740, agentsCompactThreshold = 640,
                        storageMapNarrowThreshold = 340, overviewTileMinWidth = 250;
inline constexpr double shareImageWidth = 900;
inline constexpr double habitChartHeight = 170;  // × scale where used
inline constexpr QSizeF keyboardLockPanel{480, 360}, quickSearchPanel{560, 420};
double cardWidth();        // 240 × scale
double narrowCardWidth();  // 190 × scale
double wideCardWidth();    // 330 × scale
}  // namespace Layout

namespace Motion {
inline constexpr int figureMilliseconds = 150;  // ease-out of rolling figures
inline constexpr int standardMilliseconds = 350;
}  // namespace Motion

// The tray item's figures, drawn in the desktop's font; every figure font
// keeps its digits of one width.
namespace MenuBarItem {
inline constexpr double height = 22;  // also a block of two stacked rows
inline constexpr double symbolSize = 12, symbolWidth = 15;
inline constexpr QFont::Weight symbolWeight = QFont::DemiBold;
inline constexpr double figureSize = 13;  // a single figure
inline constexpr QFont::Weight figureWeight = QFont::Medium;
inline constexpr double labelSize = 8.5;  // the small label above a figure
inline constexpr QFont::Weight labelWeight = QFont::DemiBold;
inline constexpr double compactFigureSize = 12;  // a figure under its label
inline constexpr QFont::Weight compactWeight = QFont::Medium;
inline constexpr double labelLineHeight = 8, figureLineHeight = 14, labelOpacity = 0.6;
inline constexpr double stackedSize = 9.5, stackedLineHeight = 11;  // each of two stacked figures
inline constexpr double itemSpacing = 5, segmentSpacing = 4;
inline constexpr int graphBarCount = 14;
inline constexpr double graphBarWidth = 2, graphBarGap = 1, graphHeight = 16, minBarHeight = 1;
inline constexpr double previewPadding = 10, previewHeight = 24;  // the preview in the settings
inline constexpr std::string_view activitySymbol = "waveform.path.ecg";
inline constexpr std::string_view warningSymbol = "exclamationmark.triangle.fill";
}  // namespace MenuBarItem

}  // namespace Tokens

}  // namespace ombrelith::ui
