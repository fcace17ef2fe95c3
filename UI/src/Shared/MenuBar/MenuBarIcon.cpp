/*
 * Draws the tray item and words it for speech, from a stored configuration and a current reading.
 * Room is reserved for the widest sample texts, not for the text of the moment, so the item keeps
 * its size while figures change. For a drawing, segments pairs widths with painting callbacks,
 * draw centres and runs them, and render does this once at scale 1 and once at scale 2. The
 * functions width and segments list the same parts for each drawn look, so a part added to one
 * belongs in the other. The icon look gets no picture from render; squareImage draws it.
 */
#include "UI/Shared/MenuBar/MenuBarIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Metric.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// Three-digit rates at each step of a thousand. Units differ in width, so all four are formatted
// and measured.
constexpr std::array<double, 4> menuBarSampleRates{999, 999'000, 999'000'000, 999'000'000'000};
// 72 dots per inch: one point is one pixel at scale 1.
constexpr int menuBarDotsPerMeter = 2835;

// A missing entry and a text that names no known case both end in the fallback, so a stale
// preference cannot leave the value unset.
template <class T>
T storedMenuBarChoice(const core::Preferences& preferences, std::string_view key, T fallback) {
  const auto text = preferences.text(key);
  if (!text) return fallback;
  return core::fromString<T>(*text).value_or(fallback);
}

// A one-pixel device at 72 dots per inch: text measured against it has the
// width the drawn images give it.
const QImage& menuBarMeasuringDevice() {
  // Built at first use and then kept, because every measured text needs it and it does not change.
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(menuBarDotsPerMeter);
    image.setDotsPerMeterY(menuBarDotsPerMeter);
    return image;
  }();
  return device;
}

// Makes a transparent image sized in points, with pixels rounded up so that no fraction is cut
// off: a side of 22 at scale 2 gives 44 pixels, and a width of 40.5 at scale 1 gives 41. With the
// pixel ratio set, painters keep working in points. The result is null when the image cannot be
// created, which callers must check before painting.
QImage menuBarCanvas(double width, double height, double scale) {
  QImage image(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.setDotsPerMeterX(menuBarDotsPerMeter);
  image.setDotsPerMeterY(menuBarDotsPerMeter);
  image.setDevicePixelRatio(scale);
  // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn over it.
  image.fill(Qt::transparent);
  return image;
}

std::string menuBarPercentSample(double value, std::string_view locale) {
  return core::Formatters::percent(value, 0, locale);
}

// The two durations are 23 hours 59 minutes and 99 days 23 hours, long forms of the hour and day
// ranges. The state texts are added so that the reserved width holds them as well.
std::vector<std::string> menuBarBatteryTimeSamples() {
  std::vector<std::string> texts{core::Formatters::duration(std::chrono::seconds(86'340)),
                                 core::Formatters::duration(std::chrono::seconds(8'636'400))};
  for (const auto& state : core::Formatters::batteryStateTexts()) texts.push_back(state);
  return texts;
}

// Draws one line of text in a rectangle, clipped at its edges, never
// wrapped or elided, centred vertically by its height rounded up.
void drawMenuBarText(QPainter& painter, const QRectF& rect, const std::string& text, MenuBarLayout::Style style,
                     const QColor& color, Qt::Alignment horizontal) {
  const QFont font = MenuBarLayout::font(style);
  const QFontMetricsF metrics(font, &menuBarMeasuringDevice());
  const double height = std::ceil(metrics.height());
  // The line may be taller than the rectangle. It is centred on it all the same, and the clip
  // below cuts what sticks out above and under.
  const QRectF line(rect.left(), rect.center().y() - height / 2, rect.width(), height);
  // Saving and restoring keeps the clip, font and pen of one text from reaching the next segment.
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(line, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                   QString::fromStdString(text));
  painter.restore();
}

// Multiplies the alpha the colour already has, so a translucent colour fades in proportion: 0.8 at
// an opacity of 0.5 becomes 0.4.
QColor menuBarFaded(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace

// ---- Configuration ---------------------------------------------------------

FigureChoices MenuBarConfiguration::storedChoices(const core::Preferences& preferences) {
  // The values reach FigureChoices by position, so their order here has to follow its own.
  return {storedMenuBarChoice(preferences, PreferenceKey::memoryFigure, MemoryFigure::automatic),
          storedMenuBarChoice(preferences, PreferenceKey::networkFigure, NetworkFigure::automatic),
          storedMenuBarChoice(preferences, PreferenceKey::diskFigure, DiskFigure::automatic),
          storedMenuBarChoice(preferences, PreferenceKey::batteryFigure, BatteryFigure::automatic),
          storedMenuBarChoice(preferences, PreferenceKey::temperatureFigure, TemperatureFigure::automatic)};
}

MenuBarConfiguration MenuBarConfiguration::stored(const core::Preferences& preferences) {
  MenuBarConfiguration configuration;
  configuration.mode = storedMenuBarChoice(preferences, PreferenceKey::menuBarMode, MenuBarMode::icon);
  configuration.metric = storedMenuBarChoice(preferences, PreferenceKey::menuBarMetric, MenuBarMetric::cpu);
  // A stored text that names no known metric gives an empty list here; shownMetrics deals with
  // that case.
  configuration.stacked = MenuBarMetrics::stackedList(
      PreferenceRead::text(preferences, PreferenceKey::menuBarStackedMetrics, MenuBarMetrics::defaultStackedText));
  configuration.showsGlyph = PreferenceRead::flag(preferences, PreferenceKey::menuBarShowsGlyph, true);
  configuration.graphShowsValue = PreferenceRead::flag(preferences, PreferenceKey::menuBarGraphShowsValue, true);
  configuration.choices = storedChoices(preferences);
  return configuration;
}

// Differs from metric only for a graph of temperature, which becomes cpu. The stored choice itself
// stays as it is.
MenuBarMetric MenuBarConfiguration::effectiveMetric() const {
  return mode == MenuBarMode::graph ? MenuBarMetrics::graphMetric(metric) : metric;
}

// Empty for the icon look alone. The other looks yield at least one metric, and the stacked width
// relies on that when it subtracts one from the count.
std::vector<MenuBarMetric> MenuBarConfiguration::shownMetrics() const {
  switch (mode) {
    case MenuBarMode::icon:
      return {};
    case MenuBarMode::figure:
    case MenuBarMode::graph:
      return {effectiveMetric()};
    case MenuBarMode::stacked:
      break;
  }
  if (stacked.empty()) return {MenuBarMetric::cpu};
  return stacked;
}

// ---- Layout ----------------------------------------------------------------

namespace MenuBarLayout {

// Sizes are in points. At the 72 dots per inch set on the canvas and the measuring device a point
// is one pixel at scale 1, so texts are measured and drawn alike.
QFont font(Style style) {
  QFont font;
  switch (style) {
    case Style::figure:
      font.setPointSizeF(item::figureSize);
      font.setWeight(item::figureWeight);
      break;
    case Style::label:
      font.setPointSizeF(item::labelSize);
      font.setWeight(item::labelWeight);
      break;
    case Style::value:
      font.setPointSizeF(item::compactFigureSize);
      font.setWeight(item::compactWeight);
      break;
    case Style::line:
      font.setPointSizeF(item::stackedSize);
      font.setWeight(item::compactWeight);
      break;
  }
  // The desktop's sans-serif face has digits of one width, which keeps a
  // figure from jiggling as it changes.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// Gives the advance width rounded up to a whole point, so a reserved width is not a fraction too
// narrow for its text. The length is passed along because a string_view need not end in a null
// character.
double measure(std::string_view text, Style style) {
  const QFontMetricsF metrics(font(style), &menuBarMeasuringDevice());
  return std::ceil(metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

// Lists texts that stand for the longest ones a metric can show under the chosen figure. Only
// their widths matter: widest measures them and takes the maximum. A new figure or wording needs
// its sample here, or its text may be clipped when drawn.
std::vector<std::string> samples(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale) {
  namespace F = core::Formatters;
  std::vector<std::string> texts;
  switch (metric) {
    case MenuBarMetric::cpu:
    case MenuBarMetric::gpu:
      // The second sample covers whatever the formatter writes for a share above zero that rounds
      // to zero.
      return {menuBarPercentSample(100, locale), menuBarPercentSample(0.1, locale)};
    case MenuBarMetric::memory:
      switch (choices.memory) {
        case MemoryFigure::used:
          // These are 1023 times 1024 squared and 999 times 1024 cubed, the first just under the
          // step to the next binary unit.
          return {F::memory(1'072'693'248.0, locale), F::memory(1'072'668'082'176.0, locale)};
        case MemoryFigure::pressure:
          // Pressure is shown as a word, so each status title is a candidate for the widest text.
          for (const auto status :
               {core::MetricStatus::normal, core::MetricStatus::elevated, core::MetricStatus::critical})
            texts.push_back(core::title(status));
          return texts;
        case MemoryFigure::automatic:
        case MemoryFigure::percent:
          return {menuBarPercentSample(100, locale), menuBarPercentSample(0.1, locale)};
      }
      return texts;
    case MenuBarMetric::network:
      // Each rate is formatted the way the chosen figure shows it. For both, the two directions
      // are joined, as the figure look writes them in one line; the stacked look measures them
      // apart through lineSamples.
      for (const double rate : menuBarSampleRates) {
        switch (choices.network) {
          case NetworkFigure::automatic:
            texts.push_back(F::rate(rate, locale));
            break;
          case NetworkFigure::both:
            texts.push_back(F::download(rate, true, locale) + " " + F::upload(rate, true, locale));
            break;
          case NetworkFigure::download:
            texts.push_back(F::download(rate, true, locale));
            break;
          case NetworkFigure::upload:
            texts.push_back(F::upload(rate, true, locale));
            break;
        }
      }
      return texts;
    case MenuBarMetric::temperature:
      // Formatted in the unit in force now, so the reserved width can change when the user
      // switches units.
      return {F::temperature(110, locale, core::currentTemperatureUnit())};
    case MenuBarMetric::battery:
      switch (choices.battery) {
        case BatteryFigure::automatic:
        case BatteryFigure::percent:
          return {menuBarPercentSample(100, locale)};
        case BatteryFigure::timeLeft:
          return menuBarBatteryTimeSamples();
        case BatteryFigure::percentAndTime:
          for (const auto& time : menuBarBatteryTimeSamples())
            texts.push_back(menuBarPercentSample(100, locale) + " \u00b7 " + time);
          return texts;
        case BatteryFigure::power:
          texts = {F::power(999, locale), F::power(999'000, locale)};
          // A state text may be wider than a power figure, so it counts towards the width too.
          for (const auto& state : F::batteryStateTexts()) texts.push_back(state);
          return texts;
      }
      return texts;
  }
  return texts;
}

// The one test for the two-line form. Both columnWidth and the drawing in segments ask it, which
// keeps the reserved width and the painted form in step.
bool showsTwoLines(MenuBarMetric metric, const FigureChoices& choices) {
  return metric == MenuBarMetric::network && choices.network == NetworkFigure::both;
}

std::vector<std::string> lineSamples(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale) {
  std::vector<std::string> texts;
  if (!showsTwoLines(metric, choices)) return texts;
  // Download and upload go in as separate texts, since each gets a line of its own and the column
  // needs only the wider of them, not their sum.
  for (const double rate : menuBarSampleRates) {
    texts.push_back(core::Formatters::download(rate, true, locale));
    texts.push_back(core::Formatters::upload(rate, true, locale));
  }
  return texts;
}

double widest(MenuBarMetric metric, Style style, const FigureChoices& choices, std::string_view locale) {
  double most = 0;
  for (const auto& text : samples(metric, choices, locale)) most = std::max(most, measure(text, style));
  return most;
}

// A column is as wide as its widest content. With a label of 20 points and values of up to 31 it
// takes 31. The two-line form has no label, so only its lines count there.
double columnWidth(MenuBarMetric metric, const FigureChoices& choices, std::string_view locale) {
  if (showsTwoLines(metric, choices)) {
    double most = 0;
    for (const auto& text : lineSamples(metric, choices, locale)) most = std::max(most, measure(text, Style::line));
    return most;
  }
  return std::max(measure(MenuBarMetrics::shortLabel(metric), Style::label),
                  widest(metric, Style::value, choices, locale));
}

namespace {
double menuBarStackedWidth(const MenuBarConfiguration& configuration, std::string_view locale) {
  const auto columns = configuration.shownMetrics();
  // Gaps lie between columns, so three columns have two. The count is at least one here, so the
  // unsigned subtraction cannot wrap.
  double sum = columnGap * static_cast<double>(columns.size() - 1);
  for (const auto metric : columns) sum += columnWidth(metric, configuration.choices, locale);
  return sum;
}
}  // namespace

// Adds up the row: one margin, the parts, and a gap between neighbours. A glyph and a figure make
// rowMargin + glyphWidth + segmentGap + the widest figure. The icon look returns 0 whatever
// showsGlyph says, and render takes that as nothing to draw.
double width(const MenuBarConfiguration& configuration, std::string_view locale) {
  std::vector<double> parts;
  if (configuration.showsGlyph) parts.push_back(glyphWidth);
  switch (configuration.mode) {
    case MenuBarMode::icon:
      return 0;
    case MenuBarMode::figure:
      parts.push_back(widest(configuration.metric, Style::figure, configuration.choices, locale));
      break;
    case MenuBarMode::graph:
      parts.push_back(graphWidth);
      if (configuration.graphShowsValue)
        parts.push_back(widest(configuration.effectiveMetric(), Style::figure, configuration.choices, locale));
      break;
    case MenuBarMode::stacked:
      parts.push_back(menuBarStackedWidth(configuration, locale));
      break;
  }
  // The margin is added once for the whole row. As draw centres the segments, half of it ends up
  // on each side.
  double sum = rowMargin;
  for (const double part : parts) sum += part;
  if (parts.size() > 1) sum += segmentGap * static_cast<double>(parts.size() - 1);
  return sum;
}

// Network rates have no natural top, so the tallest finite value sets the scale. The lower bound
// keeps a nearly idle connection from filling the full height. The other metrics share a fixed
// scale.
double graphScale(MenuBarMetric metric, const std::vector<double>& values) {
  if (metric != MenuBarMetric::network) return fullScale;
  double most = leastNetworkScale;
  for (const double value : values)
    if (std::isfinite(value)) most = std::max(most, value);
  return most;
}

std::vector<std::optional<double>> graphBars(const std::vector<double>& values, int count, double scale) {
  const auto slotCount = static_cast<std::size_t>(std::max(count, 0));
  const std::size_t shown = std::min(values.size(), slotCount);
  // Missing history becomes empty slots on the left, so the last value stays at the right edge.
  // With 3 values and 5 slots, two stay empty; with 7 values, only the last 5 are used.
  std::vector<std::optional<double>> bars(slotCount - shown);
  for (std::size_t i = values.size() - shown; i < values.size(); ++i) {
    const double value = values[i];
    const bool usable = std::isfinite(value) && std::isfinite(scale) && scale > 0;
    // A value that cannot be scaled becomes 0.0, which is still drawn at the least height, while
    // an empty slot is not drawn at all.
    bars.push_back(usable ? std::clamp(value / scale, 0.0, 1.0) : 0.0);
  }
  return bars;
}

double barHeight(double fraction, double maxHeight, double minHeight, double scale) {
  const double pixels = std::max(scale, 1.0);
  const double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // Rounds to whole device pixels to keep the bar's edge sharp. Half of 13 points is 6.5: scale 2
  // keeps it, as that is 13 pixels, while scale 1 rounds it to 7.
  const double height = std::round(share * maxHeight * pixels) / pixels;
  // Clamped after rounding, so a bar of zero still shows at minHeight. This needs minHeight to be
  // no greater than maxHeight.
  return std::clamp(height, minHeight, maxHeight);
}

}  // namespace MenuBarLayout

// ---- Drawing ---------------------------------------------------------------

std::vector<MenuBarDrawing::Segment> MenuBarDrawing::segments(double scale) const {
  using namespace MenuBarLayout;
  // Strain overrides the given base colour for the whole row, glyph, texts and bars alike.
  const bool strained = reading.strain.has_value();
  const QColor color = strained ? MenuBarIcon::strainColor() : base;
  const auto& config = configuration;
  std::vector<Segment> row;

  if (config.showsGlyph) {
    const std::string_view symbol = strained ? MenuBarIcon::strainGlyph : MenuBarIcon::glyph;
    // The callbacks run after this function has returned, so they hold copies of the symbol and
    // colour and no references to locals.
    row.push_back({glyphWidth, [symbol, color](QPainter& painter, const QRectF& rect) {
                     const QRectF square(rect.center().x() - glyphPointSize / 2, rect.center().y() - glyphPointSize / 2,
                                         glyphPointSize, glyphPointSize);
                     Symbols::paint(painter, symbol, square, color);
                   }});
  }

  const auto textSegment = [&](MenuBarMetric metric) {
    // The width comes from the samples and the text from the reading. Right alignment keeps the
    // end of the figure in place as its length changes.
    return Segment{widest(metric, Style::figure, config.choices),
                   [text = reading.text(metric), color](QPainter& painter, const QRectF& rect) {
                     drawMenuBarText(painter, rect, text, Style::figure, color, Qt::AlignRight);
                   }};
  };

  switch (config.mode) {
    case MenuBarMode::icon:
      break;
    case MenuBarMode::figure:
      row.push_back(textSegment(config.metric));
      break;
    case MenuBarMode::graph: {
      const MenuBarMetric metric = config.effectiveMetric();
      const auto& values = reading.graphOf(metric);
      // Without history the points are empty and so is each slot. The segment keeps its full
      // width, so the item does not jump when values arrive.
      const std::vector<double> points = values ? *values : std::vector<double>{};
      auto bars = graphBars(points, barCount, graphScale(metric, points));
      row.push_back({graphWidth, [bars = std::move(bars), color, scale](QPainter& painter, const QRectF& rect) {
                       for (std::size_t i = 0; i < bars.size(); ++i) {
                         if (!bars[i]) continue;
                         const double h = barHeight(*bars[i], maxBarHeight, minBarHeight, scale);
                         // Bars stand on a common baseline below the centre and grow upwards from
                         // it, so the top edge is the baseline minus the height.
                         painter.fillRect(QRectF(rect.left() + barPitch * static_cast<double>(i),
                                                 rect.center().y() + barBaselineBelowCentre - h, barWidth, h),
                                          color);
                       }
                     }});
      if (config.graphShowsValue) row.push_back(textSegment(metric));
      break;
    }
    case MenuBarMode::stacked: {
      struct Column {
        MenuBarMetric metric;
        double width;
      };
      std::vector<Column> columns;
      double total = 0;
      for (const auto metric : config.shownMetrics()) {
        columns.push_back({metric, columnWidth(metric, config.choices)});
        total += columns.back().width;
      }
      total += columnGap * static_cast<double>(columns.size() - 1);
      // This callback holds the drawing's own pointer to reach its reading, so the segments must
      // not outlive the drawing. In draw they are used up within the call.
      row.push_back(
          {total, [columns, color, this](QPainter& painter, const QRectF& rect) {
             double x = rect.left();
             for (const auto& column : columns) {
               const QRectF area(x, rect.top(), column.width, rect.height());
               x += column.width + columnGap;
               const auto& figure = reading.figure(column.metric);
               // Two lines are drawn only if the reading really has two. Otherwise the column
               // falls back to label over value within the same width.
               if (showsTwoLines(column.metric, configuration.choices) && figure && figure->lines.size() == 2) {
                 const double top = area.center().y() - 2 * lineRow / 2;
                 for (std::size_t k = 0; k < 2; ++k)
                   drawMenuBarText(painter,
                                   QRectF(area.left(), top + lineRow * static_cast<double>(k), area.width(), lineRow),
                                   figure->lines[k], Style::line, color, Qt::AlignLeft);
                 continue;
               }
               // Label and value are centred as one block, with the label on top.
               const double top = area.center().y() - (labelBand + valueBand) / 2;
               drawMenuBarText(painter, QRectF(area.left(), top, area.width(), labelBand),
                               MenuBarMetrics::shortLabel(column.metric), Style::label,
                               menuBarFaded(color, labelOpacity), Qt::AlignHCenter);
               drawMenuBarText(painter, QRectF(area.left(), top + labelBand, area.width(), valueBand),
                               reading.text(column.metric), Style::value, color, Qt::AlignHCenter);
             }
           }});
      break;
    }
  }
  return row;
}

// Centres the row in rect and paints from left to right. With 60 points of width, segments adding
// up to 50 and one gap of 4, the row starts 3 points in.
void MenuBarDrawing::draw(QPainter& painter, const QRectF& rect, double scale) const {
  const auto row = segments(scale);
  // An icon look without a glyph has no segments, and size() - 1 below would wrap around for an
  // empty row.
  if (row.empty()) return;
  double sum = 0;
  for (const auto& segment : row) sum += segment.width;
  double x = rect.left() + (rect.width() - (sum + MenuBarLayout::segmentGap * static_cast<double>(row.size() - 1))) / 2;
  for (const auto& segment : row) {
    segment.draw(painter, QRectF(x, rect.top(), segment.width, rect.height()));
    x += segment.width + MenuBarLayout::segmentGap;
  }
}

// Puts both scales into one icon, from which Qt picks the one that suits the screen. A null image
// is left out. QPixmap needs a running GUI application, unlike the images it is made from.
QIcon MenuBarPicture::icon() const {
  QIcon icon;
  if (!image1x.isNull()) icon.addPixmap(QPixmap::fromImage(image1x));
  if (!image2x.isNull()) icon.addPixmap(QPixmap::fromImage(image2x));
  return icon;
}

// ---- Pictures and speech ---------------------------------------------------

namespace MenuBarIcon {

// Fixed to the light variant, so strain looks the same in light and dark.
QColor strainColor() { return Tokens::Colors::system(SystemColor::orange, ColorScheme::light); }

MenuBarPicture render(const MenuBarConfiguration& configuration, const MenuBarReading& reading, const QColor& base,
                      std::string_view locale) {
  MenuBarPicture picture;
  // A strained picture carries its own colour, so it must not be marked as one that may be
  // recoloured.
  picture.isTemplate = !reading.strain.has_value();
  picture.width = MenuBarLayout::width(configuration, locale);
  if (configuration.mode == MenuBarMode::icon || picture.width <= 0) return picture;
  const MenuBarDrawing drawing{configuration, reading, picture.width, base};
  for (const double scale : {1.0, 2.0}) {
    QImage image = menuBarCanvas(picture.width, MenuBarLayout::itemHeight, scale);
    if (image.isNull()) continue;  // the other scale still shows
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawing.draw(painter, QRectF(0, 0, picture.width, MenuBarLayout::itemHeight), scale);
    // The painter has to let go of the image before the image is moved into the picture.
    painter.end();
    (scale == 1.0 ? picture.image1x : picture.image2x) = std::move(image);
  }
  return picture;
}

QImage squareImage(const MenuBarConfiguration& configuration, const MenuBarReading& reading,
                   std::optional<core::StrainReason> liveStrain, const QColor& base, double side, double scale) {
  QImage image = menuBarCanvas(side, side, scale);
  if (image.isNull()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF square(0, 0, side, side);
  if (configuration.mode == MenuBarMode::icon) {
    // The icon look follows the live strain, in the panel's own colour.
    Symbols::paint(painter, liveStrain ? strainGlyph : glyph, square.adjusted(2, 2, -2, -2), base);
    return image;
  }
  const QColor color = reading.strain ? strainColor() : base;
  // A square has room for one figure, so the first shown metric stands for the whole list.
  const auto metrics = configuration.shownMetrics();
  const MenuBarMetric metric = metrics.empty() ? MenuBarMetric::cpu : metrics.front();
  const QString text = QString::fromStdString(reading.text(metric));
  // The largest figure size that fits the square, down to a legible least;
  // a text still wider is clipped.
  QFont font = MenuBarLayout::font(MenuBarLayout::Style::figure);
  // Tries 13, 12.5 and so on down to 6 and stops at the first size that fits. If none does, the
  // font stays at 6 and the clip below cuts the text.
  for (double size = 13; size >= 6; size -= 0.5) {
    font.setPointSizeF(size);
    if (QFontMetricsF(font, &menuBarMeasuringDevice()).horizontalAdvance(text) <= side) break;
  }
  painter.setClipRect(square);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, text);
  return image;
}

std::string spokenIconLabel(std::optional<core::StrainReason> strain) {
  if (!strain) return "Ombrelith";
  return uiText("Ombrelith. %@", core::describe(*strain));
}

// Speaks the full titles, not the short labels of the columns, so "Memory" is read and not "MEM".
// For the icon look the list is empty and only the strain is spoken; otherwise strain follows the
// figures as a sentence of its own.
std::string spokenLabel(const MenuBarConfiguration& configuration, const MenuBarReading& reading) {
  std::string joined;
  for (const auto metric : configuration.shownMetrics()) {
    if (!joined.empty()) joined += ", ";
    joined += uiText("%@ %@", MenuBarMetrics::title(metric), reading.text(metric));
  }
  if (configuration.mode == MenuBarMode::icon) return spokenIconLabel(reading.strain);
  if (!reading.strain) return uiText("Ombrelith, %@", joined);
  return uiText("Ombrelith, %@. %@", joined, core::describe(*reading.strain));
}

}  // namespace MenuBarIcon

}  // namespace ombrelith::ui
