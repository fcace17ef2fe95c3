/*
 * Supplies the colours, fonts, spacing and shapes the interface draws with, worked out on request
 * from the colour scheme, the contrast and the current customization. The customization is reached
 * through one function, which prefers an installed object to the shared one, so a change of scale,
 * palette, density or typeface shows at the next call. Colours start from a fixed table of light
 * and dark pairs and are blended in OkLab or given a new alpha. The main text styles keep their
 * last font between calls, while the desktop's colour scheme is read once and kept unless an
 * override is set.
 */
#include "UI/Foundation/Tokens.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "UI/Foundation/Customization.h"

namespace ombrelith::ui {

namespace {

// Null means nothing is installed and the shared customization is used. The pointer is not owned:
// nothing here deletes what it points to.
std::atomic<Customization*> installedCustomization{nullptr};
// Empty means the desktop decides. A value wins over the portal's answer without erasing it, so
// clearing the override brings that answer back.
std::optional<ColorScheme> schemeOverride;

struct SchemeColor {
  QRgb light;
  QRgb dark;
};

// The system palette, light and dark, in sRGB.
constexpr std::array<SchemeColor, 13> systemColors{{
    {qRgb(0, 122, 255), qRgb(10, 132, 255)},     // blue
    {qRgb(52, 199, 89), qRgb(48, 209, 88)},      // green
    {qRgb(255, 204, 0), qRgb(255, 214, 10)},     // yellow
    {qRgb(255, 149, 0), qRgb(255, 159, 10)},     // orange
    {qRgb(255, 59, 48), qRgb(255, 69, 58)},      // red
    {qRgb(255, 45, 85), qRgb(255, 55, 95)},      // pink
    {qRgb(175, 82, 222), qRgb(191, 90, 242)},    // purple
    {qRgb(48, 176, 199), qRgb(64, 200, 224)},    // teal
    {qRgb(88, 86, 214), qRgb(94, 92, 230)},      // indigo
    {qRgb(0, 199, 190), qRgb(99, 230, 226)},     // mint
    {qRgb(50, 173, 230), qRgb(100, 210, 255)},   // cyan
    {qRgb(162, 132, 94), qRgb(172, 142, 104)},   // brown
    {qRgb(142, 142, 147), qRgb(142, 142, 147)},  // gray
}};

// Whatever is not light takes the dark entry. The colour comes out opaque, so translucency has to
// be added afterwards.
QColor pickScheme(const SchemeColor& c, ColorScheme scheme) {
  return QColor::fromRgb(scheme == ColorScheme::light ? c.light : c.dark);
}

// A colour in OkLab: l runs from 0 for black to 1 for white, while a and b carry the hue and are
// close to 0 for greys. Equal steps here look about equal to the eye, which is why blending is
// done in it.
struct OkLab {
  double l, a, b;
};

// Undoes the sRGB curve for one channel from 0 to 1, with a straight piece near black. For example
// 0.5 takes the power branch and gives about 0.214.
double linearFromSrgb(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The inverse of the function above; its limit 0.0031308 is 0.04045 / 12.92. A negative value
// takes the straight branch, so the fractional power is not given a negative base, which would
// yield NaN.
double srgbFromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// The alpha is dropped here, so a caller that needs it must carry it separately, as mix does. Each
// of the three rows of weights for r, g and b adds up to 1, so white gives 1 for l, m and s and a
// lightness of 1 with a and b near 0.
OkLab toOkLab(const QColor& color) {
  const double r = linearFromSrgb(color.redF()), g = linearFromSrgb(color.greenF()), b = linearFromSrgb(color.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs toOkLab backwards: cubes undo the cube roots, then a matrix leads back to linear red, green
// and blue. The two sets of constants belong together, and changing one alone would shift colours
// even when nothing is mixed.
QColor fromOkLab(const OkLab& lab, double alpha) {
  const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
  const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
  const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
  // A point between two sRGB colours in OkLab can fall slightly outside sRGB, so each channel is
  // cut to 0 through 1 after the curve is applied.
  auto channel = [](double linear) { return std::clamp(srgbFromLinear(linear), 0.0, 1.0); };
  return QColor::fromRgbF(static_cast<float>(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                          static_cast<float>(channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                          static_cast<float>(channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)),
                          static_cast<float>(alpha));
}

// Replaces the alpha rather than multiplying it: a colour at 0.5 given 0.35 ends at 0.35, not
// 0.175.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QColor paletteGrey(double white) { return QColor::fromRgbF(white, white, white); }

// Reads org.freedesktop.appearance color-scheme from the desktop portal:
// 1 asks for dark, 2 for light, 0 (no preference) and no answer give light.
ColorScheme readPortalColorScheme() {
  // Each early return gives light, and desktopColorScheme keeps whatever comes back. Its first
  // call without an override therefore belongs after the application object exists, or light stays
  // for the rest of the run.
  if (!QCoreApplication::instance()) return ColorScheme::light;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return ColorScheme::light;
  auto call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  // Holds the calling thread for at most 500 milliseconds. A timeout or an error reply is not
  // valid and counts as no answer.
  QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, 500);
  if (!reply.isValid()) return ColorScheme::light;
  QVariant value = reply.value().variant();
  // The portal wraps the value in one more variant.
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  bool ok = false;
  // A value that is not a number leaves ok false, which gives light like the other failures.
  const uint scheme = value.toUInt(&ok);
  return ok && scheme == 1 ? ColorScheme::dark : ColorScheme::light;
}

// Starts from the application's font, so the family and other settings follow it and only size and
// weight are replaced.
QFont systemFont(double points, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

// The face of monospaced text and figures.
void useMonospacedFace(QFont& font) {
  font.setFamily("DejaVu Sans Mono");
  // The hint steers the choice of a substitute when the named family is not installed, so figures
  // still line up in columns.
  font.setStyleHint(QFont::Monospace);
}

// Text styles at scale 1 are fixed point sizes; any other scale multiplies.
// The text styles are read a few hundred times a frame: each keeps the font
// it last built and builds again only when the scale or the application's
// font changed. Interface thread only, like every view.
class KeptTextStyle {
 public:
  KeptTextStyle(double base, QFont::Weight weight, bool monospaced = false)
      : base_(base), weight_(weight), monospaced_(monospaced) {}

  // Returns a reference to the kept font, which the next rebuild overwrites; the Typography
  // functions hand out copies, which are cheap because QFont shares its data.
  const QFont& font() {
    const double scale = Tokens::customization().scale();
    // The font is built from the application's, so a new application font must count as a change
    // even at the same scale.
    const QFont application = QGuiApplication::font();
    // The scale is compared exactly, as it is only checked against the value stored last time.
    // With base 13, going from scale 1 to 1.25 rebuilds once at 16.25 points, and later calls
    // return that font.
    if (!built_ || scale != scale_ || application != application_) {
      font_ = systemFont(base_ * scale, weight_);
      if (monospaced_) useMonospacedFace(font_);
      scale_ = scale;
      application_ = application;
      built_ = true;
    }
    return font_;
  }

 private:
  double base_;
  QFont::Weight weight_;
  bool monospaced_;
  bool built_ = false;
  double scale_ = 0;
  QFont application_;
  QFont font_;
};

}  // namespace

// The portal is asked on the first call that finds no override, and the answer is kept for the
// life of the process. A desktop that changes its scheme later is not noticed here.
ColorScheme desktopColorScheme() {
  if (schemeOverride) return *schemeOverride;
  static const ColorScheme portal = readPortalColorScheme();
  return portal;
}

void overrideColorScheme(std::optional<ColorScheme> scheme) { schemeOverride = scheme; }
std::optional<ColorScheme> colorSchemeOverride() { return schemeOverride; }

namespace Tokens {

// The pointer is loaded once into a local, so the object tested is also the one returned even if
// another thread swaps it in between.
Customization& customization() {
  if (auto* installed = installedCustomization.load()) return *installed;
  return Customization::shared();
}

// Passing null goes back to the shared customization. An installed object must stay alive until it
// is replaced, since customization() hands out references to it.
void useCustomization(Customization* customization) { installedCustomization = customization; }

namespace Colors {

// The enumerator's number is the index into systemColors, so the enumeration and the table must
// keep the same order and length; the index is not checked.
QColor system(SystemColor color, ColorScheme scheme) {
  return pickScheme(systemColors[static_cast<std::size_t>(color)], scheme);
}

QColor metric(MetricTab tab, ColorScheme scheme) { return metric(tab, scheme, customization().palette()); }

// Only the standard palette differs between light and dark; graphite and distinct return the same
// colour for both. The tab's number indexes tables of six, unchecked, so a new tab needs an entry
// in all three.
QColor metric(MetricTab tab, ColorScheme scheme, MetricPalette palette) {
  const auto index = static_cast<std::size_t>(tab);
  switch (palette) {
    case MetricPalette::graphite: {
      static constexpr std::array<double, 6> whites{0.62, 0.50, 0.70, 0.56, 0.66, 0.60};
      return paletteGrey(whites[index]);
    }
    case MetricPalette::distinct: {
      static constexpr std::array<std::array<double, 3>, 6> rgb{{{0.34, 0.71, 0.91},
                                                                 {0.84, 0.37, 0.00},
                                                                 {0.80, 0.47, 0.65},
                                                                 {0.90, 0.62, 0.00},
                                                                 {0.00, 0.62, 0.45},
                                                                 {0.94, 0.89, 0.26}}};
      return QColor::fromRgbF(rgb[index][0], rgb[index][1], rgb[index][2]);
    }
    // Leaves the switch for the table below, which also serves a palette value that matches no
    // case.
    case MetricPalette::standard:
      break;
  }
  static constexpr std::array<SystemColor, 6> standard{SystemColor::blue,   SystemColor::pink, SystemColor::purple,
                                                       SystemColor::orange, SystemColor::teal, SystemColor::green};
  return system(standard[index], scheme);
}

QColor accent(ColorScheme scheme) { return system(SystemColor::blue, scheme); }
QColor warning(ColorScheme scheme) { return system(SystemColor::orange, scheme); }
QColor alarm(ColorScheme scheme) { return system(SystemColor::red, scheme); }
QColor threshold(ColorScheme scheme) { return system(SystemColor::orange, scheme); }
QColor recording(ColorScheme scheme) { return system(SystemColor::red, scheme); }
QColor note(ColorScheme scheme) { return system(SystemColor::purple, scheme); }
QColor sleep(ColorScheme scheme) { return system(SystemColor::indigo, scheme); }

std::array<QColor, 5> series(ColorScheme scheme) {
  // Read once and passed on, so all five colours come from the same palette.
  const auto palette = customization().palette();
  // The standard series has an order of its own, starting with the accent; the other palettes
  // reuse the colours of five tabs.
  if (palette == MetricPalette::standard)
    return {accent(scheme), system(SystemColor::purple, scheme), system(SystemColor::pink, scheme),
            system(SystemColor::teal, scheme), system(SystemColor::indigo, scheme)};
  return {metric(MetricTab::cpu, scheme, palette), metric(MetricTab::memory, scheme, palette),
          metric(MetricTab::gpu, scheme, palette), metric(MetricTab::network, scheme, palette),
          metric(MetricTab::disk, scheme, palette)};
}

QColor status(MetricStatus s, ColorScheme scheme) {
  switch (s) {
    case MetricStatus::normal:
      return system(SystemColor::green, scheme);
    case MetricStatus::elevated:
      return system(SystemColor::yellow, scheme);
    case MetricStatus::critical:
      return system(SystemColor::orange, scheme);
  }
  // Reached only by a value outside the enumeration, which is shown as normal.
  return system(SystemColor::green, scheme);
}

// Without increased contrast only elevated in the light scheme gets an outline, because yellow is
// faint on a light ground. With increased contrast every status gets one.
std::optional<QColor> statusOutline(MetricStatus s, ColorScheme scheme, Contrast contrast) {
  QColor base;
  if (s == MetricStatus::elevated && scheme == ColorScheme::light) {
    base = system(SystemColor::yellow, scheme);
  } else if (contrast != Contrast::increased) {
    return std::nullopt;
  } else {
    base = status(s, scheme);
  }
  const QColor toward = scheme == ColorScheme::light ? QColor(Qt::black) : QColor(Qt::white);
  // Darkens on light and lightens on dark. Elevated in light at normal contrast goes 0.3 towards
  // black; critical in dark at increased contrast goes 0.45 towards white. The 0.3 is reached by
  // that one yellow case alone.
  return mix(base, toward, contrast == Contrast::increased ? 0.45 : 0.3);
}

QColor windowBackground(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(246, 246, 246) : QColor(30, 30, 30);
}
QColor cardBackground(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(255, 255, 255) : QColor(44, 44, 46);
}
// Black or white at 217 / 255, about 0.85 alpha, so text takes on a little of the surface beneath.
// The secondary label, separator and fill below work the same way with lower alphas.
QColor label(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(0, 0, 0, 217) : QColor(255, 255, 255, 217);
}
QColor secondaryLabel(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(0, 0, 0, 128) : QColor(255, 255, 255, 140);
}
QColor separator(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(0, 0, 0, 26) : QColor(255, 255, 255, 26);
}
QColor quaternaryFill(ColorScheme scheme) {
  return scheme == ColorScheme::light ? QColor(0, 0, 0, 13) : QColor(255, 255, 255, 18);
}

namespace {
// Makes a system colour readable as text. Light always darkens it, by lightNormal or by 0.45 at
// increased contrast; dark leaves it as it is, or lightens it by 0.2. lightNormal has no effect in
// dark.
QColor legible(const QColor& base, ColorScheme scheme, Contrast contrast, double lightNormal) {
  if (scheme == ColorScheme::light) return mix(base, Qt::black, contrast == Contrast::increased ? 0.45 : lightNormal);
  return contrast == Contrast::increased ? mix(base, Qt::white, 0.2) : base;
}
}  // namespace

QColor good(ColorScheme scheme, Contrast contrast) {
  return legible(system(SystemColor::green, scheme), scheme, contrast, 0.3);
}
QColor strain(ColorScheme scheme, Contrast contrast) { return legible(warning(scheme), scheme, contrast, 0.3); }
QColor alarmLabel(ColorScheme scheme, Contrast contrast) { return legible(alarm(scheme), scheme, contrast, 0.2); }

QPalette palette(ColorScheme scheme) {
  QPalette colors;
  const QColor text = label(scheme);
  const QColor background = windowBackground(scheme);
  const QColor base = cardBackground(scheme);
  // Without a colour group this sets the active, inactive and disabled groups alike, so the
  // disabled text colours further down have to be set after it.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) colors.setColor(role, text);
  colors.setColor(QPalette::Window, background);
  colors.setColor(QPalette::Base, base);
  // In dark the button is lifted 8 percent towards white, so it stands out from the card colour
  // used for Base.
  colors.setColor(QPalette::Button, scheme == ColorScheme::light ? base : mix(base, Qt::white, 0.08));
  colors.setColor(QPalette::Highlight, accent(scheme));
  colors.setColor(QPalette::Link, accent(scheme));
  colors.setColor(QPalette::LinkVisited, accent(scheme));
  colors.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  colors.setColor(QPalette::PlaceholderText, secondaryLabel(scheme));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    colors.setColor(QPalette::Disabled, role, secondaryLabel(scheme));
  return colors;
}

// Blends in OkLab, with alpha blended linearly beside it. Halfway from black to white is lightness
// 0.5, which comes back as a grey of about 99 out of 255, not 128.
QColor mix(const QColor& from, const QColor& to, double fraction) {
  // Fractions outside 0 to 1 stop at the ends. NaN and both infinities count as 0 and give the
  // starting colour; clamp alone would let NaN through.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  const OkLab a = toOkLab(from), b = toOkLab(to);
  return fromOkLab({a.l + (b.l - a.l) * f, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f},
                   from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

}  // namespace Colors

namespace Typography {
// Each kept style is a static of its own function, so it is made on first use and no two styles
// overwrite each other's font.
QFont largeTitle() {
  static KeptTextStyle style(26, QFont::Normal);
  return style.font();
}
QFont headline() {
  static KeptTextStyle style(13, QFont::Bold);
  return style.font();
}
QFont body() {
  static KeptTextStyle style(13, QFont::Normal);
  return style.font();
}
QFont bodyMonospaced() {
  static KeptTextStyle style(13, QFont::Normal, true);
  return style.font();
}
QFont subheadline() {
  static KeptTextStyle style(11, QFont::Normal);
  return style.font();
}
QFont subheadlineSemibold() {
  static KeptTextStyle style(11, QFont::DemiBold);
  return style.font();
}
QFont subheadlineMonospaced() {
  static KeptTextStyle style(11, QFont::Normal, true);
  return style.font();
}
QFont captionSemibold() {
  static KeptTextStyle style(10, QFont::DemiBold);
  return style.font();
}
QFont caption2() {
  static KeptTextStyle style(10, QFont::Normal);
  return style.font();
}
QFont title3Semibold() {
  static KeptTextStyle style(15, QFont::DemiBold);
  return style.font();
}
// Empty at a scale of exactly 1, otherwise the body size times the scale: 1.5 gives 19.5 points.
// The font is built anew on each call.
std::optional<QFont> bodyWhenScaled() {
  const double scale = customization().scale();
  if (scale == 1) return std::nullopt;
  return systemFont(13 * scale, QFont::Normal);
}
std::optional<QFont> smallWhenScaled() {
  const double scale = customization().scale();
  if (scale == 1) return std::nullopt;
  return systemFont(10 * scale, QFont::Normal);
}
// From here to weightSampleHeavy the sizes are fixed: the scale is not applied, and a font is
// built on each call.
QFont title2Semibold() { return systemFont(17, QFont::DemiBold); }
QFont title2() { return systemFont(17, QFont::Normal); }
QFont title3() { return systemFont(15, QFont::Normal); }
QFont fixedCaption2() { return systemFont(10, QFont::Normal); }
QFont display() { return systemFont(56, QFont::Light); }
QFont weightSampleLight() { return systemFont(13, QFont::Light); }
QFont weightSampleHeavy() { return systemFont(15, QFont::Black); }

// The font for large numbers, following the chosen scale, weight and typeface. At scale 1.5 a size
// of 28 becomes 42 points.
QFont figure(double size) {
  static constexpr std::array<QFont::Weight, 6> weights{QFont::Light,    QFont::Normal, QFont::Medium,
                                                        QFont::DemiBold, QFont::Bold,   QFont::Black};
  const auto& c = customization();
  // The weight is an index into the six weights, from 0 for Light to 5 for Black, so
  // clampedWeight() has to stay within that range.
  QFont font = systemFont(size * c.scale(), weights[static_cast<std::size_t>(c.clampedWeight())]);
  switch (c.typeface()) {
    case FigureTypeface::monospaced:
      useMonospacedFace(font);
      break;
    case FigureTypeface::serif:
      font.setFamily("DejaVu Serif");
      font.setStyleHint(QFont::Serif);
      break;
    case FigureTypeface::rounded:  // no rounded face ships here: the system face
    case FigureTypeface::standard:
      break;
  }
  return font;
}

QFont figureLarge() { return figure(28); }
QFont figureHero() { return figure(44); }
// No rounded face ships here: the system face.
QFont roundedFigure() { return systemFont(15 * customization().scale(), QFont::DemiBold); }
}  // namespace Typography

namespace Spacing {
// Gaps and padding follow the density alone and do not grow with the scale, unlike the card widths
// in Layout.
double cardGap() { return customization().density() == CardDensity::compact ? 8 : 12; }
double cardPadding() { return customization().density() == CardDensity::compact ? 12 : 16; }
}  // namespace Spacing

namespace Surfaces {
QColor tint(const QColor& color, Contrast contrast) {
  return withAlpha(color, contrast == Contrast::increased ? 0.2 : 0.1);
}
QColor selection(ColorScheme scheme, Contrast contrast) {
  return withAlpha(Colors::accent(scheme), contrast == Contrast::increased ? 0.35 : 0.18);
}
QColor track(ColorScheme scheme, Contrast contrast) {
  return withAlpha(Colors::secondaryLabel(scheme), contrast == Contrast::increased ? 0.6 : 0.35);
}
QColor warningFill(ColorScheme scheme, Contrast contrast) {
  return withAlpha(Colors::warning(scheme), contrast == Contrast::increased ? 0.3 : 0.15);
}
QColor muted(const QColor& color) { return withAlpha(color, 0.5); }
QColor wash(const QColor& color) { return withAlpha(color, 0.3); }
}  // namespace Surfaces

namespace Shapes {
QPainterPath card(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, Radius::card, Radius::card);
  return path;
}
QPainterPath capsule(const QRectF& rect) {
  // Half the shorter side makes the ends full half circles: 100 by 20 gives a radius of 10, and a
  // square becomes a circle.
  const double radius = std::min(rect.width(), rect.height()) / 2;
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}
}  // namespace Shapes

namespace CardStyle {
double padding() { return Spacing::cardPadding(); }
void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, Contrast contrast) {
  // Paired with the restore at the end, so the caller's pen, brush and render hints come back
  // unchanged.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Shapes::card(rect), Colors::cardBackground(scheme));
  if (contrast == Contrast::increased) {
    painter.setPen(QPen(Colors::separator(scheme), 1));
    // drawPath also fills with the current brush, so a brush left by the caller would paint over
    // the card.
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path. Moving the path in by 0.5 keeps the whole line inside
    // the rectangle, where it would otherwise spill half its width outside.
    painter.drawPath(Shapes::card(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
  }
  painter.restore();
}
}  // namespace CardStyle

namespace Layout {
double cardWidth() { return 240 * customization().scale(); }
double narrowCardWidth() { return 190 * customization().scale(); }
double wideCardWidth() { return 330 * customization().scale(); }
}  // namespace Layout

}  // namespace Tokens

}  // namespace ombrelith::ui
