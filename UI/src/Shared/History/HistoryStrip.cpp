/*
 * Draws recorded metrics as a bar chart with a caption, a legend and, where the plan asks for it,
 * a panel of top apps. The strip listens to its model: on changed(), refresh() renews the texts,
 * fits the bars to the width and rebuilds the panel. Pointer and keys go from the chart to the
 * model. The chart paints grid, bars, threshold and notes into a kept image, redrawn only when its
 * key differs, and lays the hover rule and focus ring over it. Bars are blended by hand in
 * premultiplied device pixels.
 */
#include "UI/Shared/History/HistoryStrip.h"

#include <fmt/format.h>

#include <QAccessible>
#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryCardBase.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

namespace {

constexpr double stripAxisGap = 4;  // between the plot and a value label
constexpr double stripAxisEnd = 2;  // after the widest label
constexpr double stripMarkSymbol = 12;

const std::string& throttleMarkText() {
  // A function's static is filled on first use and not looked up again, so the paint and hover
  // code can ask for it freely.
  static const std::string text = uiText("Thermal pressure was high");
  return text;
}

// The names the chart's marks give their values, looked up once.
struct StripValueLabels {
  std::string from, to, zero, peak, average, threshold, selected, note;
};

const StripValueLabels& stripValueLabels() {
  // The initialisers go to the members by position, so their order has to stay that of the struct:
  // from, to, zero, peak, average, threshold, selected, note.
  static const StripValueLabels labels{
      // Translator: Chart: start of a bar's time span
      uiText("From"),
      // Translator: Chart: end of a bar's time span
      uiText("To"),
      // Translator: Chart: bar baseline
      uiText("Zero"),
      // Translator: Chart: highest value in a bar
      uiText("Peak"),
      // Translator: Chart: average value in a bar
      uiText("Average"),
      // Translator: Chart: rule line
      uiText("Alert threshold"),
      // Translator: Chart: the scrubbed bar
      uiText("Selected"),
      uiText("Note"),
  };
  return labels;
}

// "From: 3:00 PM, To: 3:15 PM", the date too past a day's range.
QString stripSpanText(core::Date from, core::Date to, core::HistoryRange range, const core::LocalCalendar& zone) {
  const bool withDate = range != core::HistoryRange::h12 && range != core::HistoryRange::h24;
  const auto when = [&](core::Date at) {
    return withDate ? HistoryDates::abbreviatedDateTime(at, zone) : HistoryDates::shortTime(at, zone);
  };
  const auto& labels = stripValueLabels();
  return QString::fromStdString(labels.from + ": " + when(from) + ", " + labels.to + ": " + when(to));
}

QFont stripAxisFont() { return Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2()); }

std::vector<double> stripValueTicks(double highest) {
  // The axis starts at 0. With nothing plotted, or a highest value that is not finite, it is
  // scaled to 1 instead, so valueTop() has a last tick to take.
  return ChartKit::niceTicks(0, highest > 0 && std::isfinite(highest) ? highest : 1, 3);
}

QWidget* stripEmptyState() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  auto* title = new CenteredIconLabel("clock", QString::fromStdString(uiText("No history yet")));
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto* note = cardLabel(uiText("Ombrelith records a point every minute. Check back soon."),
                         Tokens::Typography::subheadline(), true);
  note->setObjectName(QStringLiteral("emptyNote"));
  note->setAlignment(Qt::AlignHCenter);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  return box;
}

// ---- Bars straight into the kept picture ----------------------------------------

// One bar in device pixels: a rectangle whose corners are rounded by `rx`
// across and `ry` down, and its colour, premultiplied.
struct StripBarShape {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double rx = 0;
  double ry = 0;
  QRgb color = 0;
};

// x × a / 255 on each byte of a premultiplied pixel, rounded as Qt's own
// blending does it, so the bars blend over the picture as the painter would.
QRgb stripByteMul(QRgb x, unsigned a) {
  // Spreads the four bytes over four lanes of 16 bits and multiplies them in one go. The largest
  // product, 255 × 255 = 65025, still fits its lane, so no byte spills into its neighbour.
  std::uint64_t t = ((std::uint64_t{x} | (std::uint64_t{x} << 24)) & 0x00ff00ff00ff00ffULL) * a;
  // Divides each lane by 255 with rounding and without a division. For a byte of 200 and a factor
  // of 128: 25600 + 100 + 128 = 25828, and shifted right by 8 that is 100, the rounded value of
  // 100.39.
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  // Two of the bytes already lie in place in the lower half; the other two come back from the
  // upper half by the shift of 24, the reverse of the spreading above.
  return static_cast<QRgb>(t) | static_cast<QRgb>(t >> 24);
}

// The colour at `coverage` of a pixel (0 to 1) as the painter quantizes it.
QRgb stripCovered(QRgb color, double coverage) {
  // Coverage becomes one of 256 levels: 0.5 gives 127.5 + 0.5 = 128. The clamp catches sums that
  // rounding carried slightly past 1.
  const auto level = static_cast<unsigned>(std::clamp(coverage, 0.0, 1.0) * 255 + 0.5);
  return level == 255 ? color : stripByteMul(color, level);
}

// Source over destination for premultiplied colours. A source byte is at most its alpha and the
// kept part of the pixel at most 255 less that alpha, so the plain 32-bit addition cannot carry
// from one byte into the next.
void stripBlend(QRgb& pixel, QRgb source) { pixel = source + stripByteMul(pixel, 255 - qAlpha(source)); }

// How far the rounded corner cuts into the bar's top (and bottom) at `x`.
double stripCornerInset(const StripBarShape& bar, double x) {
  // Measured from the nearer side, so one formula serves both corners. With rx and ry of 3, the
  // inset is 3 at the very edge, 3 × (1 − √0.75), about 0.4, at 1.5 pixels in, and 0 from 3 pixels
  // on. The inner maximums keep the root's argument from going below 0.
  const double fromEdge = std::min(x - bar.left, bar.right - x);
  if (fromEdge >= bar.rx || bar.rx <= 0) return 0;
  const double across = (bar.rx - std::max(0.0, fromEdge)) / bar.rx;
  return bar.ry * (1 - std::sqrt(std::max(0.0, 1 - across * across)));
}

// A premultiplied colour blended over a run of pixels of one row: the sums
// of stripByteMul, four pixels at a time where the processor offers it
// (the bytes of premultiplied pixels never carry into each other).
void stripBlendRun(QRgb* at, int count, QRgb source) {
  // A source of 0 would leave the pixels as they are, so the run is skipped. An opaque source
  // keeps nothing of what is below and is simply copied in by the fill that follows.
  if (source == 0 || count <= 0) return;
  const unsigned keep = 255 - qAlpha(source);
  if (keep == 0) {
    std::fill(at, at + count, source);
    return;
  }
  // Shared by both loops: of 10 pixels the vector loop takes 8 and the plain loop the last 2.
  // Without SSE2 the plain loop takes them all.
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The products reach 65025 and so use the lane's sign bit. That does no harm: the low 16 bits of
  // a product are the same signed or unsigned, and the shifts below are logical ones.
  const __m128i factor = _mm_set1_epi16(static_cast<short>(keep));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i add = _mm_set1_epi32(static_cast<int>(source));
  for (; i + 4 <= count; i += 4) {
    // The unaligned load and store are needed because a run can begin at any pixel of a row.
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), factor);
    __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), factor);
    // The same rounding as stripByteMul(), so a pixel gets the same value from either loop. The
    // largest sum, 65025 + 254 + 128, still fits 16 bits.
    low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), half), 8);
    high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), _mm_add_epi8(_mm_packus_epi16(low, high), add));
  }
#endif
  for (; i < count; ++i) at[i] = source + stripByteMul(at[i], keep);
}

// A shape without rounded corners (a throttled stretch), row by row: a
// pixel takes its column's share across times its row's share down, so the
// rows inside are runs of one colour with the end columns apart.
void stripFillRectangle(uchar* bits, std::ptrdiff_t stride, const StripBarShape& bar, QRect clip) {
  // Rounded outwards, so a column touched only in part is visited too; its share is worked out
  // below. The end index is one past the last column, while QRect's right() is the last column
  // itself, hence the + 1.
  const int firstColumn = std::max(clip.left(), static_cast<int>(std::floor(bar.left)));
  const int endColumn = std::min(clip.right() + 1, static_cast<int>(std::ceil(bar.right)));
  if (endColumn <= firstColumn) return;
  const int firstRow = std::max(clip.top(), static_cast<int>(std::floor(bar.top)));
  const int endRow = std::min(clip.bottom() + 1, static_cast<int>(std::ceil(bar.bottom)));
  // Splits the rows into partly and wholly covered ones. From 2.3 to 6.6, row 2 takes 0.7, rows 3
  // to 5 are whole and row 6 takes 0.6. A shape from 2.3 to 2.6 has no whole row: the clamps set
  // both bounds to 3 and row 2 takes 0.3 as an edge row.
  const int wholeFirst = std::clamp(static_cast<int>(std::ceil(bar.top)), firstRow, std::max(firstRow, endRow));
  const int wholeEnd = std::clamp(static_cast<int>(std::floor(bar.bottom)), wholeFirst, std::max(wholeFirst, endRow));
  const auto across = [&bar](int column) {
    return std::min<double>(column + 1, bar.right) - std::max<double>(column, bar.left);
  };
  const auto line = [&](int row) { return reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(row) * stride); };
  const auto edgeRow = [&](int row) {
    // The overlap of the pixel row with the shape, from 0 to 1. The pixel's coverage is this times
    // the column's share: half a column in half a row gives 0.25.
    const double down = std::max(0.0, std::min<double>(row + 1, bar.bottom) - std::max<double>(row, bar.top));
    QRgb* pixels = line(row);
    for (int column = firstColumn; column < endColumn; ++column) {
      const double share = across(column);
      if (!(share > 0)) continue;
      if (const QRgb source = stripCovered(bar.color, share * down); source != 0) stripBlend(pixels[column], source);
    }
  };
  for (int row = firstRow; row < wholeFirst; ++row) edgeRow(row);
  if (wholeEnd > wholeFirst) {
    // The first and last columns may be covered in part; those between whole.
    const double firstShare = across(firstColumn);
    const QRgb first = firstShare > 0 ? stripCovered(bar.color, firstShare) : 0;
    const int lastColumn = endColumn - 1;
    const double lastShare = across(lastColumn);
    const QRgb last = lastShare > 0 ? stripCovered(bar.color, lastShare) : 0;
    // The columns strictly between the first and the last; it is 0 for two columns and -1 for one,
    // and the loop below then draws no middle run.
    const int inner = lastColumn - firstColumn - 1;
    const QRgb middle = stripCovered(bar.color, 1);
    for (int row = wholeFirst; row < wholeEnd; ++row) {
      QRgb* pixels = line(row);
      stripBlendRun(pixels + firstColumn, 1, first);
      if (inner > 0) stripBlendRun(pixels + firstColumn + 1, inner, middle);
      // A shape within a single column was already drawn as the first one, and blending it twice
      // would make it too dense.
      if (lastColumn > firstColumn) stripBlendRun(pixels + lastColumn, 1, last);
    }
  }
  for (int row = wholeEnd; row < endRow; ++row) edgeRow(row);
}

// Fills the shapes with anti-aliased edges as the painter fills rounded
// rectangles, inside `clip`, over an image in premultiplied ARGB32 (the kept
// picture's format). Each pixel takes its share of the shape's area, summed
// over thin slices across the corners; the rows below the top corners and
// above the bottom ones are covered whole and take the column's share at
// once. The painter spent most of a redraw
// setting up 360 small shapes, and handed every tall one to the global
// thread pool and waited for it, behind whatever history reads were running
// there.
void stripFillBars(QImage& image, const std::vector<StripBarShape>& bars, QRect clip) {
  clip &= image.rect();
  // The pixels are read and written as premultiplied 32-bit values, so an image in another format
  // is left untouched.
  if (clip.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
  // bits() gives the image its own copy of the pixels if they are shared, so the pointer has to be
  // fetched before the loops and the image not copied until they end.
  uchar* bits = image.bits();
  const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine());
  constexpr int slices = 16;
  struct Slice {
    double width;
    double top;
    double bottom;
  };
  std::array<Slice, slices> parts{};
  for (const auto& bar : bars) {
    // Written as negated comparisons so that NaN edges are skipped along with empty and reversed
    // shapes.
    if (!(bar.right > bar.left) || !(bar.bottom > bar.top)) continue;
    if (bar.rx <= 0) {
      stripFillRectangle(bits, stride, bar, clip);
      continue;
    }
    const int firstColumn = std::max(clip.left(), static_cast<int>(std::floor(bar.left)));
    const int endColumn = std::min(clip.right() + 1, static_cast<int>(std::ceil(bar.right)));
    for (int column = firstColumn; column < endColumn; ++column) {
      const double from = std::max<double>(column, bar.left);
      const double to = std::min<double>(column + 1, bar.right);
      if (!(to > from)) continue;
      // Away from the corners the column is one straight slice.
      const bool straight = from >= bar.left + bar.rx && to <= bar.right - bar.rx;
      // A column that touches a corner is cut into 16 thin slices to follow the curve. One between
      // the corners has the same height throughout, so a single slice gives the same area.
      const int count = straight ? 1 : slices;
      const double step = (to - from) / count;
      double width = 0;
      // Each bound starts at the end from which the loop can only move it: the minimum of the tops
      // at the bar's bottom, the maximum of the tops at the bar's top. The outer pair limits the
      // rows touched at all, the inner pair the rows that every slice covers whole.
      double highestTop = bar.bottom;
      double lowestTop = bar.top;
      double lowestBottom = bar.bottom;
      double highestBottom = bar.bottom;
      for (int k = 0; k < count; ++k) {
        // The curve is sampled at the middle of the slice, so what the flat slice cuts off on one
        // side it roughly adds on the other.
        const double inset = straight ? 0 : stripCornerInset(bar, from + step * (k + 0.5));
        parts[k] = {step, bar.top + inset, bar.bottom - inset};
        width += step;
        highestTop = std::min(highestTop, parts[k].top);
        lowestTop = std::max(lowestTop, parts[k].top);
        lowestBottom = std::min(lowestBottom, parts[k].bottom);
        highestBottom = std::max(highestBottom, parts[k].bottom);
      }
      // From the highest top to the lowest bottom of the slices, rounded outwards and held inside
      // the clip. Rows outside this span get nothing from the column.
      const int firstRow = std::max(clip.top(), static_cast<int>(std::floor(highestTop)));
      const int endRow = std::min(clip.bottom() + 1, static_cast<int>(std::ceil(highestBottom)));
      // Rows every slice covers whole take the column's share; the few at
      // the ends add up their slices.
      const int wholeFirst = std::clamp(static_cast<int>(std::ceil(lowestTop)), firstRow, std::max(firstRow, endRow));
      // At least wholeFirst, so the two edge loops below never visit a row twice, even where the
      // bar is too low for a whole row.
      const int wholeEnd =
          std::clamp(static_cast<int>(std::floor(lowestBottom)), wholeFirst, std::max(wholeFirst, endRow));
      const auto pixel = [&](int row) -> QRgb& {
        return *reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(row) * stride +
                                        static_cast<std::ptrdiff_t>(column) * 4);
      };
      // Adds up, over the slices, width times overlap with the row, which is the covered area of
      // the pixel. One slice of width 1 overlapping by 0.25 gives level 64 of 255.
      const auto blendRow = [&](int row) {
        double coverage = 0;
        for (int k = 0; k < count; ++k)
          coverage += parts[k].width *
                      std::max(0.0, std::min<double>(row + 1, parts[k].bottom) - std::max<double>(row, parts[k].top));
        if (const QRgb source = stripCovered(bar.color, coverage); source != 0) stripBlend(pixel(row), source);
      };
      for (int row = firstRow; row < wholeFirst; ++row) blendRow(row);
      // In the rows covered whole, coverage equals the summed width of the slices and is the same
      // for each, so the colour is worked out once per column. This is where tall bars save their
      // time.
      if (const QRgb source = stripCovered(bar.color, width); source != 0) {
        const unsigned keep = 255 - qAlpha(source);
        for (int row = wholeFirst; row < wholeEnd; ++row) {
          QRgb& at = pixel(row);
          at = keep == 0 ? source : source + stripByteMul(at, keep);
        }
      }
      for (int row = wholeEnd; row < endRow; ++row) blendRow(row);
    }
  }
}

// The device pixels a clip rectangle keeps, rounded as the painter rounds it.
QRect stripDeviceClip(const QRectF& logical, double scale) {
  const int left = qRound(logical.left() * scale);
  const int top = qRound(logical.top() * scale);
  const int right = qRound(logical.right() * scale);
  const int bottom = qRound(logical.bottom() * scale);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// ---- The strip ------------------------------------------------------------------

HistoryStrip::HistoryStrip(HistoryStripModel::Plan plan, core::HistoryRange range, StripContext context,
                           std::optional<double> threshold, bool showsTitle, QWidget* parent)
    : QWidget(parent),
      model_(new HistoryStripModel(std::move(plan), range, std::move(context), this)),
      threshold_(threshold),
      showsTitle_(showsTitle),
      scheme_(desktopColorScheme()) {
  setPalette(Tokens::Colors::palette(scheme_));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(16);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  if (showsTitle_) header->addWidget(cardLabel(uiText("History"), Tokens::Typography::headline(), false));
  header->addStretch();
  // The caption and power line take the header's width, so they wrap only
  // on a narrow page rather than widening the strip (a wrapping label asks
  // for less than its line).
  caption_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  caption_->setWordWrap(true);
  caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  caption_->setToolTip(plainToolTip(HistoryStripModel::captionHelp(
      model_->plan().metrics.empty() ? std::nullopt : std::optional(model_->plan().metrics.front()))));
  header->addWidget(caption_, 1);
  power_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  power_->setWordWrap(true);
  power_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  power_->setToolTip(plainToolTip(HistoryStripModel::powerHelp()));
  header->addWidget(power_, 1);
  column->addLayout(header);
  empty_ = stripEmptyState();
  column->addWidget(empty_, 1);
  // Only the first metric decides, as it is the one the strip is about.
  if (!model_->plan().metrics.empty() && model_->plan().metrics.front() == core::Metric::gpu) {
    // A computer whose GPU gives no figures never will have its history:
    // the strip says why instead of asking to wait.
    auto* note = empty_->findChild<QLabel*>(QStringLiteral("emptyNote"));
    // Kept so that the usual text can return if a later snapshot no longer gives a reason for the
    // missing figures.
    const auto waitText = note->text();
    auto say = [note, waitText, &metrics = context.metrics] {
      const auto snapshot = metrics.snapshot();
      const auto why = snapshot ? MetricFigures::gpuAbsenceText(*snapshot, MetricFigures::gpuAbsence()) : std::nullopt;
      const auto text = why ? QString::fromStdString(*why) : waitText;
      if (note->text() != text) note->setText(text);
    };
    say();
    // The label is the connection's context object, so the connection ends when the label is
    // deleted and the lambda cannot reach a dead label.
    connect(&context.metrics, &LiveMetrics::snapshotChanged, note, say);
  }
  chart_ = new HistoryStripChart(*this, *model_);
  column->addWidget(chart_, 1);
  connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this, [this] {
    update();
    chart_->update();
  });
  legend_ = new QWidget;
  auto* legendRow = new QHBoxLayout(legend_);
  legendRow->setContentsMargins(0, 0, 0, 0);
  legendRow->setSpacing(12);
  legendRow->addStretch();
  for (std::size_t i = 0; i < model_->plan().metrics.size(); ++i) {
    const auto tint = model_->plan().tint.in(scheme_);
    // The same weights as the bars in paintLayer(): the first metric in full tint, the others at
    // half, so dots and bars match.
    const double opacity = i == 0 ? 1 : 0.5;
    QPixmap dot(8, 8);
    dot.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixmap is handed to the label.
      QPainter painter(&dot);
      painter.setRenderHint(QPainter::Antialiasing);
      QColor fill = tint;
      fill.setAlphaF(opacity);
      painter.setBrush(fill);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
    auto* dotLabel = new QLabel;
    dotLabel->setPixmap(dot);
    markDecorative(dotLabel);  // the metric's title follows it
    auto* item = new QHBoxLayout;
    item->setSpacing(4);
    item->addWidget(dotLabel);
    item->addWidget(cardLabel(core::title(model_->plan().metrics[i]), Tokens::Typography::subheadline(), true));
    legendRow->addLayout(item);
  }
  legendRow->addStretch();
  column->addWidget(legend_);
  row->addLayout(column, 1);
  // Without a metric for top apps panel_ stays null, and rebuildPanel() then returns at once.
  if (model_->plan().topAppsMetric) {
    // The top apps take their width, or less on a narrow page.
    panel_ = new NarrowingColumn(static_cast<int>(topAppsWidth), static_cast<int>(topAppsLeast));
    panelLayout_ = new QVBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(8);
    row->addWidget(panel_);
  }
  // Connected and called last: refresh() touches the caption, the empty state, the chart, the
  // legend and the panel, which all have to exist by then.
  connect(model_, &HistoryStripModel::changed, this, &HistoryStrip::refresh);
  refresh();
}

QString HistoryStrip::captionText() const { return caption_->text(); }
// isHidden() tells whether the line itself was hidden, so the answer is right even while the strip
// as a whole is not on screen.
QString HistoryStrip::powerText() const { return power_->isHidden() ? QString() : power_->text(); }
bool HistoryStrip::showsEmptyState() const { return !model_->hasPoints(); }
bool HistoryStrip::showsLegend() const { return model_->plan().metrics.size() >= 2; }

// The largest finite bar value over all metrics of the plan's bars, or 0 when there is none. A NaN
// or infinite value is left out, so one bad bar cannot spoil the axis.
double HistoryStrip::highestPlotted() const {
  double highest = 0;
  for (const auto& [metric, bins] : model_->bars().bins)
    for (const auto& bin : bins)
      if (std::isfinite(model_->barValue(bin))) highest = std::max(highest, model_->barValue(bin));
  return highest;
}

// The line is shown once the bars reach half of it: for a threshold of 80, a highest value of 40
// shows it and 39 does not. As valueTop() stretches the axis up to a shown threshold, this keeps a
// far-off line from pressing the bars flat.
bool HistoryStrip::showsThreshold(std::optional<double> threshold, double highestPlotted) {
  return threshold && *threshold > 0 && *threshold * 0.5 <= highestPlotted;
}

bool HistoryStrip::showsThreshold() const { return showsThreshold(threshold_, highestPlotted()); }

void HistoryStrip::setThreshold(std::optional<double> threshold) {
  if (threshold == threshold_) return;
  threshold_ = threshold;
  // The value axis may reach higher for the line and so narrow the plot.
  chart_->placeThrottleMarks();
  chart_->accessiblePartsChanged();
  chart_->update();
}

// The places of the time grid. Each range walks from a natural start at or before `from`, such as
// midnight or the first of a month, so the marks fall on round times; `keep` then drops those
// outside the window. Both ends count as inside.
std::vector<core::Date> HistoryStrip::axisValues(core::HistoryRange range, core::Date from, core::Date to,
                                                 const core::LocalCalendar& calendar) {
  std::vector<core::Date> marks;
  const auto keep = [&](core::Date at) {
    if (at >= from && at <= to) marks.push_back(at);
  };
  switch (range) {
    case core::HistoryRange::h12:
    case core::HistoryRange::h24: {
      const int step = range == core::HistoryRange::h12 ? 3 : 6;
      // Each hour is built from the day's calendar date rather than by adding hours, so the marks
      // stay at 0, 6, 12 and 18 by the wall clock when the clocks change.
      for (core::Date day = calendar.startOfDay(from); day <= to; day = calendar.addingDays(day, 1)) {
        const auto parts = calendar.parts(day);
        for (int hour = 0; hour < 24; hour += step) keep(calendar.date(parts.year, parts.month, parts.day, hour));
      }
      break;
    }
    case core::HistoryRange::d7:
    case core::HistoryRange::d30: {
      const int step = range == core::HistoryRange::d7 ? 2 : 7;
      // For seven days from Mar 3, 14:00, the walk starts at midnight of Mar 3, which lies before
      // the window and is dropped, and marks Mar 5, 7 and 9.
      for (core::Date day = calendar.startOfDay(from); day <= to; day = calendar.addingDays(day, step)) keep(day);
      break;
    }
    case core::HistoryRange::d90:
    case core::HistoryRange::y1: {
      const int step = range == core::HistoryRange::d90 ? 1 : 2;
      const auto parts = calendar.parts(from);
      // For a year from Mar 10, the walk starts on Mar 1, which is dropped, and marks the first of
      // May, July, September, November, January and March.
      for (core::Date month = calendar.date(parts.year, parts.month, 1); month <= to;
           month = calendar.addingMonths(month, step))
        keep(month);
      break;
    }
  }
  return marks;
}

std::string HistoryStrip::axisLabel(core::HistoryRange range, core::Date at, const core::LocalCalendar& calendar) {
  switch (range) {
    case core::HistoryRange::h12:
    case core::HistoryRange::h24:
      return HistoryDates::skeleton(at, calendar, u"j");
    case core::HistoryRange::d7:
    case core::HistoryRange::d30:
      return HistoryDates::skeleton(at, calendar, u"MMMd");
    case core::HistoryRange::d90:
    case core::HistoryRange::y1:
      return HistoryDates::skeleton(at, calendar, u"MMM");
  }
  return {};
}

void HistoryStrip::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  setPalette(Tokens::Colors::palette(scheme));
  // The panel's signature holds texts, not colours, so without clearing it rebuildPanel() would
  // find nothing changed and keep the labels in the old scheme's colours.
  panelShown_.clear();
  refresh();
}

// Brings the whole strip in line with the model and is the single slot for its changed() signal.
// Either the empty state or the chart is shown, never both, and the power line gives way while a
// bar is hovered.
void HistoryStrip::refresh() {
  caption_->setText(QString::fromStdString(model_->caption()));
  const bool powerShown = model_->power() && !model_->hoveredBin();
  power_->setVisible(powerShown);
  if (powerShown)
    power_->setText(QString::fromStdString(
        HistoryStripModel::powerLine(*model_->power(), model_->range(), model_->context().calendar())));
  const bool empty = showsEmptyState();
  empty_->setVisible(empty);
  chart_->setVisible(!empty);
  legend_->setVisible(!empty && showsLegend());
  chart_->setAccessibleName(QString::fromStdString(model_->accessibleLabel()));
  chart_->accessiblePartsChanged();
  if (QAccessible::isActive()) {
    // The marks and the summary follow the bars: readers ask again.
    QAccessibleEvent changed(chart_, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
  // The bars are fitted before the marks are placed, because the marks are laid out from the
  // model's bars, which a new width may change.
  chart_->fitBarsToWidth();
  chart_->placeThrottleMarks();
  chart_->update();
  rebuildPanel();
}

void HistoryStrip::rebuildPanel() {
  if (!panel_) return;
  const auto apps = model_->shownApps();
  // Sums up what the panel shows. refresh() runs on each change of the model, and an equal
  // signature leaves the widgets standing, so hovering the chart does not tear down the buttons.
  // Whatever else the panel comes to show has to be added here, or a change to it alone would go
  // unseen.
  std::string signature = model_->panelHeader() + "|" + model_->emptyText() + "|" +
                          (model_->showsCompareNote() ? "n" : "") + (model_->comparesPrevious() ? "c" : "") +
                          (model_->pinned() ? "p" : "");
  for (const auto& app : apps) {
    const auto change = model_->rowChange(app.id());
    signature += "|" + app.id() + ":" + model_->rowValue(app) + ":" + (change ? change->first : "-");
  }
  if (signature == panelShown_) return;
  panelShown_ = signature;
  while (auto* item = panelLayout_->takeAt(0)) {
    // The header row is the panel's only nested layout and holds widgets alone, so clearing one
    // level down is enough. An app's row is one widget and takes its children with it.
    if (item->layout())
      while (auto* inner = item->layout()->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    delete item->widget();
    delete item;
  }
  const auto rangeLabel = core::label(model_->range());
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* pinnedTime = nullptr;
  if (const auto pinned = model_->pinnedBin()) {
    // The bar's time goes on a line of its own, whole, under the title.
    const auto accented = [this](QLabel* label) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, Tokens::Colors::accent(scheme_));
      label->setPalette(palette);
      return label;
    };
    auto* title = accented(cardLabel(uiText("Top apps"), Tokens::Typography::subheadlineSemibold(), false));
    // The visible title is just "Top apps" here, with the bar's time on its own line; a screen
    // reader gets the full header in one piece.
    title->setAccessibleName(QString::fromStdString(model_->panelHeader()));
    header->addWidget(title, 1);
    pinnedTime = accented(cardLabel(HistoryStripModel::barLabel(*pinned, model_->context().calendar()),
                                    cardDigitsFont(Tokens::Typography::subheadline()), false));
    pinnedTime->setWordWrap(true);
    auto* back = new QToolButton;
    back->setAutoRaise(true);
    back->setIcon(Symbols::icon("xmark.circle"));
    back->setToolTip(QString::fromStdString(uiText("Back to the whole %@", rangeLabel)));
    back->setAccessibleName(back->toolTip());
    connect(back, &QToolButton::clicked, this, [this] { model_->setPinned(std::nullopt); });
    header->addWidget(back);
  } else {
    header->addWidget(cardLabel(model_->panelHeader(), Tokens::Typography::subheadline(), true), 1);
    auto* toggle = new QToolButton;
    toggle->setText(QString::fromStdString(uiText("vs previous")));
    toggle->setCheckable(true);
    // Set before the signal is connected, so building the button does not report a change back to
    // the model.
    toggle->setChecked(model_->comparesPrevious());
    toggle->setFont(Tokens::Typography::subheadline());
    toggle->setToolTip(QString::fromStdString(uiText("Compare with the %@ before this", rangeLabel)));
    connect(toggle, &QToolButton::toggled, this, [this](bool on) { model_->setComparesPrevious(on); });
    header->addWidget(toggle);
  }
  panelLayout_->addLayout(header);
  if (pinnedTime) panelLayout_->addWidget(pinnedTime);
  const auto tertiary = [this](QLabel* label) {
    QPalette palette = label->palette();
    QColor color = Tokens::Colors::secondaryLabel(scheme_);
    color.setAlphaF(color.alphaF() * 0.7);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
  };
  const auto wrapped = [](QLabel* label) {
    label->setWordWrap(true);
    return label;
  };
  if (model_->showsCompareNote())
    panelLayout_->addWidget(tertiary(
        wrapped(cardLabel(uiText("Not enough history to compare yet"), Tokens::Typography::subheadline(), true))));
  if (const auto empty = model_->emptyText(); !empty.empty())
    panelLayout_->addWidget(tertiary(wrapped(cardLabel(empty, Tokens::Typography::subheadline(), true))));
  for (const auto& app : apps) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AppIconView(app.app, Tokens::IconSize::small));
    line->addWidget(new CardElidedLabel(app.app.name, Tokens::Typography::subheadline(), false, Qt::ElideRight), 1);
    line->addWidget(cardLabel(model_->rowValue(app), cardDigitsFont(Tokens::Typography::subheadline()), true));
    if (const auto change = model_->rowChange(app.id())) {
      // The second part of the change marks it as one to stand out: it then takes the strain
      // colour, otherwise the quieter secondary one.
      auto* label = cardLabel(change->first, cardDigitsFont(Tokens::Typography::subheadline()), !change->second);
      label->setMinimumWidth(40);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (change->second) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         Tokens::Colors::strain(scheme_, AccessibilitySettings::shared().contrast()));
        label->setPalette(palette);
      }
      line->addWidget(label);
    }
    // The app is copied into the lambda, as `apps` is a local list that is gone by the time the
    // row is clicked.
    auto* clickable = new ClickableRow(content, true, [this, identity = app.app] { model_->openAppHistory(identity); });
    clickable->setToolTip(plainToolTip(uiText("Show %@’s history", app.app.name)));
    panelLayout_->addWidget(clickable);
  }
  panelLayout_->addStretch();
}

void HistoryStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Tokens::CardStyle::paint(painter, QRectF(rect()), scheme_, AccessibilitySettings::shared().contrast());
}

void HistoryStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The model learns from the show and hide events whether anyone can see the strip.
  model_->setOnScreen(true);
}

void HistoryStrip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->setOnScreen(false);
}

// ---- The chart ------------------------------------------------------------------

// What the kept picture shows; drawn again when any of it differs.
struct HistoryStripChart::Layer {
  // Compared member by member through the defaulted operator. A new input of paintLayer() that can
  // change needs a member here, or the old picture would stay on screen. Hover and focus are left
  // out on purpose: paintEvent() draws them over the picture, so moving the pointer does not
  // redraw the bars.
  struct Key {
    QSize size;
    double scale = 1;
    ColorScheme scheme = ColorScheme::light;
    Contrast contrast = Contrast::standard;
    QFont axisFont;
    std::string zone;
    core::HistoryRange range = core::HistoryRange::h24;
    core::Date loadedAt;
    HistoryStripModel::Bars bars;
    std::optional<HistoryBin> pinned;
    std::vector<core::HistoryNote> notes;
    std::optional<double> threshold;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key key;
  QImage image;
};

HistoryStripChart::HistoryStripChart(HistoryStrip& strip, HistoryStripModel& model)
    : QWidget(&strip), strip_(strip), model_(model) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would select
  // nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(80);
  setToolTip(QString::fromStdString(uiText("Click a bar to see the apps behind it")));
  auto* busiest = new QAction(QString::fromStdString(uiText("Show the apps behind the busiest moment")), this);
  connect(busiest, &QAction::triggered, this, [this] { model_.pinBusiestBar(); });
  addAction(busiest);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The area of the bars. The 6 points above it hold the note marks, the strip below the time
// labels, and the value labels take their width on the right. The maximums give an empty rectangle
// in a widget too small, which callers check for. valueAxisWidth() must not use this rectangle, or
// the two would call each other forever.
QRectF HistoryStripChart::plotRect() const {
  const double axisHeight = QFontMetricsF(Tokens::Typography::caption2()).height() + 4;
  return QRectF(0, 6, std::max(0.0, width() - valueAxisWidth()), std::max(0.0, height() - 6 - axisHeight));
}

double HistoryStripChart::valueAxisWidth() const {
  const QFontMetricsF metrics(stripAxisFont());
  const auto first = model_.plan().metrics.empty() ? core::Metric::cpu : model_.plan().metrics.front();
  double widest = 0;
  for (const double tick : stripValueTicks(valueTop()))
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(core::Formatters::axis(tick, first))));
  // Gap, widest label and end margin, rounded up: a widest label of 20.3 points gives 4 + 20.3 + 2
  // = 26.3, so 27.
  return std::ceil(stripAxisGap + widest + stripAxisEnd);
}

void HistoryStripChart::fitBarsToWidth() {
  // Called on each refresh and each resize, so an unchanged width is not sent to the model again.
  if (model_.chartWidth() != width()) model_.setChartWidth(width());
}

// The square for a stretch's thermometer symbol, at the top of the plot. paintLayer() draws into
// it, the invisible label takes its place and mouseMoveEvent() tests against it, so the three
// agree.
QRectF HistoryStripChart::throttleMark(const HistorySpan& span) const {
  const QRectF plot = plotRect();
  const ChartKit::TimeScale time{domainStart(), model_.loadedAt(), plot};
  const double size = std::round(QFontMetricsF(Tokens::Typography::subheadline()).height());
  // A stretch's first bar can begin before the window and its last run on
  // past the end: the mark goes over the part on screen, and whole inside
  // the plot, where the clip would cut it at the edge.
  const double left = std::max(time.x(span.start), plot.left());
  const double right = std::min(time.x(span.end), plot.right());
  // In a plot from 0 to 300 with a symbol of 16, a stretch from -20 to 10 shows from 0 to 10. Its
  // middle, 5, is moved to 8, so the symbol spans 0 to 16. The inner maximum keeps the upper bound
  // from falling below the lower one in a plot narrower than the symbol.
  const double middle =
      std::clamp((left + right) / 2, plot.left() + size / 2, std::max(plot.left() + size / 2, plot.right() - size / 2));
  return QRectF(middle - size / 2, plot.top(), size, size);
}

// Keeps one label per throttled stretch, reusing those there are and adding or deleting just the
// difference. The labels show nothing themselves, as paintLayer() draws the symbols; they carry
// the accessible name at the right place.
void HistoryStripChart::placeThrottleMarks() {
  const auto& spans = model_.bars().throttled;
  while (throttleLabels_.size() > spans.size()) {
    delete throttleLabels_.back();
    throttleLabels_.pop_back();
  }
  while (throttleLabels_.size() < spans.size()) {
    auto* label = new QLabel(this);
    // The chart keeps the pointer: hovering and clicking work over the mark.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAccessibleName(QString::fromStdString(throttleMarkText()));
    label->show();
    throttleLabels_.push_back(label);
  }
  for (std::size_t i = 0; i < spans.size(); ++i) throttleLabels_[i]->setGeometry(throttleMark(spans[i]).toRect());
}

// Counted back from the last load, not from now, so the time axis stands still between loads and
// the kept picture stays valid.
core::Date HistoryStripChart::domainStart() const { return model_.loadedAt() - core::duration(model_.range()); }

std::optional<core::Date> HistoryStripChart::dateAt(QPointF position) const {
  const QRectF plot = plotRect();
  // Outside the plot there is no date. The callers use that: a pointer over the axis labels clears
  // the selection and a click there pins nothing.
  if (plot.isEmpty() || !plot.contains(position)) return std::nullopt;
  return ChartKit::TimeScale{domainStart(), model_.loadedAt(), plot}.dateAt(position.x());
}

double HistoryStripChart::valueTop() const {
  double highest = strip_.highestPlotted();
  // showsThreshold() looks at the plotted values and not at this top, so the two do not depend on
  // each other in a circle.
  if (strip_.showsThreshold()) highest = std::max(highest, *strip_.threshold());
  // The axis ends on its last tick, and grid, bars and threshold are all scaled by that one value.
  return stripValueTicks(highest).back();
}

// Draws what is kept between paints, from back to front: grid and labels, throttled stretches and
// their symbols, bars, threshold, notes. Coordinates are logical points for the painter, while the
// shapes filled by hand are multiplied by `scale` into device pixels.
void HistoryStripChart::paintLayer(QImage& image, double scale) const {
  const auto scheme = strip_.scheme();
  const QRectF plot = plotRect();
  if (plot.isEmpty()) return;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto calendar = model_.context().calendar();
  const ChartKit::TimeScale time{domainStart(), model_.loadedAt(), plot};
  const double top = valueTop();
  const ChartKit::ValueScale values{0, top, plot};
  const QFont axisFont = stripAxisFont();
  painter.setFont(axisFont);
  const QFontMetricsF metrics(axisFont);
  const QColor grid = Tokens::Colors::separator(scheme);
  const QColor labels = Tokens::Colors::secondaryLabel(scheme);

  // Value grid and labels on the trailing side.
  const auto first = model_.plan().metrics.empty() ? core::Metric::cpu : model_.plan().metrics.front();
  for (const double tick : stripValueTicks(top)) {
    const double y = values.y(tick);
    painter.setPen(QPen(grid, 0.5));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(labels);
    painter.drawText(QRectF(plot.right() + stripAxisGap, y - metrics.height() / 2,
                            width() - plot.right() - stripAxisGap, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(core::Formatters::axis(tick, first)));
  }
  // Time grid and labels, skipping a label that would run into the one before.
  double lastLabelEnd = -1e9;
  for (const auto at : HistoryStrip::axisValues(model_.range(), time.from, time.to, calendar)) {
    const double x = time.x(at);
    painter.setPen(QPen(grid, 0.5));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const QString text = QString::fromStdString(HistoryStrip::axisLabel(model_.range(), at, calendar));
    const double textWidth = metrics.horizontalAdvance(text);
    // The grid line is drawn in any case; only its label may be skipped. After a label at 50 that
    // is 30 wide, the next needs an x of at least 84. One that would run past the widget's right
    // edge is left out too.
    if (x < lastLabelEnd + 4 || x + textWidth > width()) continue;
    painter.setPen(labels);
    painter.drawText(QPointF(x + 2, plot.bottom() + metrics.ascent() + 2), text);
    lastLabelEnd = x + textWidth;
  }

  // The plot's filled shapes go straight into the picture, the painter
  // stepping aside meanwhile: the stretches, their symbols over them, then
  // the bars, with the threshold and notes drawn over those.
  const QRectF clip = plot.adjusted(0, -6, 0, 0);
  const QRect deviceClip = stripDeviceClip(clip, scale);
  const auto fillStraight = [&](const std::vector<StripBarShape>& shapes) {
    // The painter is ended while the pixels are written directly, and starts over with default
    // state afterwards. Render hint and clip are therefore set again; the font is not, so text has
    // to be drawn before the first call.
    painter.end();
    stripFillBars(image, shapes, deviceClip);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(clip);
  };
  const auto shape = [scale](const QRectF& area, double radius, const QColor& color) {
    // The corner radius is held to half the width and half the height: a bar 2 points wide gets 1
    // point instead of 1.5, and at a scale of 2 that is 2 device pixels. The colour is
    // premultiplied here, as stripFillBars() expects it.
    return StripBarShape{area.left() * scale,
                         area.top() * scale,
                         area.right() * scale,
                         area.bottom() * scale,
                         std::min(radius, area.width() / 2) * scale,
                         std::min(radius, area.height() / 2) * scale,
                         qPremultiply(color.rgba64()).toArgb32()};
  };
  // Throttled stretches.
  const QColor orange = Tokens::Colors::system(SystemColor::orange, scheme);
  QColor stretchFill = orange;
  stretchFill.setAlphaF(AccessibilitySettings::shared().increasedContrast() ? 0.3 : 0.15);
  std::vector<StripBarShape> shapes;
  for (const auto& span : model_.bars().throttled)
    shapes.push_back(
        shape(QRectF(QPointF(time.x(span.start), plot.top()), QPointF(time.x(span.end), plot.bottom())).normalized(), 0,
              stretchFill));
  fillStraight(shapes);
  for (const auto& span : model_.bars().throttled)
    Symbols::paint(painter, "thermometer.high", throttleMark(span), orange);
  // Bars: each metric's slot in the group, peaks behind averages when alone.
  shapes.clear();
  const auto& metricsList = model_.plan().metrics;
  const auto n = metricsList.size();
  const QColor tint = model_.plan().tint.in(scheme);
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = model_.bars().bins.find(metricsList[i]);
    // A metric without bars is skipped but keeps its index, so the slots and tints of the others
    // do not shift.
    if (found == model_.bars().bins.end()) continue;
    for (const auto& bin : found->second) {
      const double interval = bin.seconds();
      const core::Date groupStart = bin.start + std::chrono::duration<double>(interval * 0.15);
      // A bar's time is divided as follows: the group begins after 15 % of it, so 9 seconds into a
      // minute, and groupShare of it is split evenly among the metrics. With two metrics, the
      // second slot begins where the first ends.
      const double slot = interval * HistoryStrip::groupShare / static_cast<double>(n < 2 ? 1 : n);
      const core::Date slotStart =
          groupStart + std::chrono::duration<double>(slot * static_cast<double>(std::min(i, n - 1)));
      const double left = time.x(slotStart);
      // At least one point wide, so long ranges with very narrow bars do not lose them.
      const double right = std::max(left + 1, time.x(slotStart + std::chrono::duration<double>(slot)));
      // With a bar pinned, the bars the model calls dimmed fade to 0.3, which leaves the pinned
      // one standing out.
      const double opacity = model_.pinned() && model_.isDimmed(bin) ? 0.3 : 1;
      const auto addBar = [&](double value, QColor color) {
        if (!std::isfinite(value) || value <= 0) return;
        // The dimming multiplies the colour's own alpha: a peak at 0.3 in a dimmed bar comes out
        // at 0.09.
        color.setAlphaF(color.alphaF() * opacity);
        const QRectF area = QRectF(QPointF(left, values.y(value)), QPointF(right, plot.bottom())).normalized();
        // Corners of 1.5 points, no more than half the bar's width or height.
        if (!area.isEmpty()) shapes.push_back(shape(area, 1.5, color));
      };
      // A single metric shows its peak as a pale bar, added first so that the average lies over
      // its lower part. With several metrics side by side the averages stand alone.
      if (n == 1) {
        QColor peak = tint;
        peak.setAlphaF(0.3);
        addBar(bin.maximum, peak);
      }
      QColor average = tint;
      if (i > 0) average.setAlphaF(0.5);
      addBar(bin.average, average);
    }
  }
  fillStraight(shapes);
  // The alert threshold.
  if (strip_.showsThreshold()) {
    QPen pen(Tokens::Colors::threshold(scheme), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    const double y = values.y(*strip_.threshold());
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  // Notes.
  const QColor purple = Tokens::Colors::note(scheme);
  for (const auto& note : model_.notes()) {
    const double x = time.x(note.at);
    QColor rule = purple;
    rule.setAlphaF(0.6);
    painter.setPen(QPen(rule, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The rule is clipped to the plot's sides, so a note at the very edge of the window shows half
    // its mark.
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    // The note's mark: a small page with two lines, in full purple.
    const QRectF page(x - 4, plot.top() - 6, 8, 9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(purple);
    painter.drawRoundedRect(page, 1.5, 1.5);
    painter.setPen(QPen(Tokens::Colors::cardBackground(scheme), 1));
    painter.drawLine(QPointF(page.left() + 2, page.top() + 3), QPointF(page.right() - 2, page.top() + 3));
    painter.drawLine(QPointF(page.left() + 2, page.top() + 6), QPointF(page.right() - 2, page.top() + 6));
  }
}

QString HistoryStripChart::accessibleValue() const { return QString::fromStdString(model_.spokenSummary()); }

// Lists what the chart draws as parts for assistive tools, each with a role, a name, a value and a
// rectangle in the widget's coordinates. It works from the same scales as paintLayer(), so a
// change to the drawing's geometry has to be made here as well. An empty plot or a hidden chart
// has no parts.
std::vector<AccessiblePart> HistoryStripChart::accessibleParts() const {
  std::vector<AccessiblePart> parts;
  const QRectF plot = plotRect();
  if (plot.isEmpty() || isHidden()) return parts;
  const auto& labels = stripValueLabels();
  const auto calendar = model_.context().calendar();
  const auto range = model_.range();
  const ChartKit::TimeScale time{domainStart(), model_.loadedAt(), plot};
  const double top = valueTop();
  const ChartKit::ValueScale values{0, top, plot};
  const auto& metricsList = model_.plan().metrics;
  const auto first = metricsList.empty() ? core::Metric::cpu : metricsList.front();
  const auto column = [&](core::Date from, core::Date to, double value) {
    return QRectF(QPointF(time.x(from), values.y(value)), QPointF(time.x(to), plot.bottom())).normalized().toRect();
  };
  const auto figure = [](double value, core::Metric metric) {
    return QString::fromStdString(core::Formatters::metric(value, metric));
  };
  for (const auto& span : model_.bars().throttled)
    parts.push_back({QAccessible::Graphic, QString::fromStdString(throttleMarkText()),
                     stripSpanText(span.start, span.end, range, calendar), column(span.start, span.end, top)});
  const auto n = metricsList.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = model_.bars().bins.find(metricsList[i]);
    if (found == model_.bars().bins.end()) continue;
    // Several metrics share a bar's time: each bar says whose it is.
    const QString owner =
        n > 1 ? QString::fromStdString(core::title(metricsList[i])) + QStringLiteral(", ") : QString();
    for (const auto& bin : found->second) {
      const QString when = owner + stripSpanText(bin.start, bin.end, range, calendar);
      const QString zero = QString::fromStdString(labels.zero) + QStringLiteral(": ") + figure(0, metricsList[i]);
      // A metric alone has two parts per bar, peak and average, as it is drawn as two bars; with
      // several metrics each gives its average.
      if (n == 1)
        parts.push_back({QAccessible::Graphic, when,
                         zero + QStringLiteral(", ") + QString::fromStdString(labels.peak) + QStringLiteral(": ") +
                             figure(bin.maximum, metricsList[i]),
                         column(bin.start, bin.end, bin.maximum)});
      parts.push_back({QAccessible::Graphic, when,
                       zero + QStringLiteral(", ") + QString::fromStdString(labels.average) + QStringLiteral(": ") +
                           figure(bin.average, metricsList[i]),
                       column(bin.start, bin.end, bin.average)});
    }
  }
  if (strip_.showsThreshold()) {
    // The line itself has no height, so the part is given one point and the whole width of the
    // plot.
    const int y = static_cast<int>(values.y(*strip_.threshold()));
    parts.push_back({QAccessible::Graphic, QString::fromStdString(labels.threshold), figure(*strip_.threshold(), first),
                     QRect(static_cast<int>(plot.left()), y, static_cast<int>(plot.width()), 1)});
  }
  const bool withDate = range != core::HistoryRange::h12 && range != core::HistoryRange::h24;
  for (const auto& note : model_.notes()) {
    const auto at =
        withDate ? HistoryDates::abbreviatedDateTime(note.at, calendar) : HistoryDates::shortTime(note.at, calendar);
    const int x = static_cast<int>(time.x(note.at));
    parts.push_back({QAccessible::Graphic, QString::fromStdString(labels.note + ": " + at),
                     QString::fromStdString(note.text),
                     QRect(x - 4, static_cast<int>(plot.top()) - 6, 8, static_cast<int>(plot.height()) + 6)});
  }
  if (const auto hovered = model_.hoveredBin()) {
    // The selected part is a line one point wide at the bar's middle, where paintEvent() draws the
    // hover rule.
    const int x = static_cast<int>(time.x(hovered->middle()));
    parts.push_back({QAccessible::Graphic, QString::fromStdString(labels.selected),
                     QString::fromStdString(HistoryStripModel::barLabel(*hovered, calendar)),
                     QRect(x, static_cast<int>(plot.top()), 1, static_cast<int>(plot.height()))});
  }
  // The axes' labels, as drawn: the time axis along the bottom, the value
  // axis on the trailing side.
  const QFontMetricsF metrics(stripAxisFont());
  for (const auto at : HistoryStrip::axisValues(range, time.from, time.to, calendar)) {
    const QString text = QString::fromStdString(HistoryStrip::axisLabel(range, at, calendar));
    parts.push_back(
        {QAccessible::StaticText,
         text,
         {},
         QRectF(time.x(at) + 2, plot.bottom() + 2, metrics.horizontalAdvance(text), metrics.height()).toRect()});
  }
  for (const double tick : stripValueTicks(top)) {
    const QString text = QString::fromStdString(core::Formatters::axis(tick, first));
    parts.push_back({QAccessible::StaticText,
                     text,
                     {},
                     QRectF(plot.right() + stripAxisGap, values.y(tick) - metrics.height() / 2,
                            metrics.horizontalAdvance(text), metrics.height())
                         .toRect()});
  }
  return parts;
}

// Defined here and not in the class, because destroying the kept layer needs the full definition
// of Layer, which exists only from this point on.
HistoryStripChart::~HistoryStripChart() = default;

void HistoryStripChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotRect();
  if (plot.isEmpty()) return;
  // The picture is kept in device pixels: the scale a 2x screen or a 2x
  // render adds to the painter.
  const QTransform& device = painter.deviceTransform();
  // Only a moved or scaled painter has a plain scale to read from m11; under a rotation or shear
  // the picture is made at 1.
  const double scale = device.type() <= QTransform::TxScale && device.m11() > 0 ? device.m11() : 1;
  Layer::Key key{size(),
                 scale,
                 strip_.scheme(),
                 AccessibilitySettings::shared().contrast(),
                 stripAxisFont(),
                 model_.context().calendar().timeZoneID(),
                 model_.range(),
                 model_.loadedAt(),
                 model_.bars(),
                 model_.pinned(),
                 model_.notes(),
                 strip_.showsThreshold() ? strip_.threshold() : std::nullopt};
  // The picture is made on the first paint and whenever the key differs; otherwise the paint is
  // one image copy plus the overlays.
  if (!layer_ || !(layer_->key == key)) {
    // Rounded up, so a fractional scale does not cut off the last column: 101 points at 1.5 are
    // 151.5 pixels and get 152.
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter in paintLayer() work in logical points and drawImage() put the picture back
    // at its logical size.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    paintLayer(image, scale);
    layer_ = std::make_unique<Layer>(Layer{std::move(key), std::move(image)});
  }
  painter.drawImage(QPointF(0, 0), layer_->image);

  const auto scheme = strip_.scheme();
  // The hovered bar's rule.
  if (const auto hovered = model_.hoveredBin()) {
    const ChartKit::TimeScale time{domainStart(), model_.loadedAt(), plot};
    painter.save();
    painter.setClipRect(plot.adjusted(0, -6, 0, 0));
    painter.setPen(QPen(Tokens::Colors::secondaryLabel(scheme), 1));
    const double x = time.x(hovered->middle());
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.restore();
  }
  if (hasFocus() && keyboardFocus_) {
    painter.setPen(QPen(Tokens::Colors::accent(scheme), 1));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half a point, so the one-point line lies wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
}

void HistoryStripChart::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The ring shows where the keys go when the keyboard brought the focus.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
}

void HistoryStripChart::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  keyboardFocus_ = false;
  update();
}

void HistoryStripChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The parts' rectangles, the bars and the marks all depend on the size. The bars are fitted
  // before the marks, as in refresh().
  accessiblePartsChanged();
  fitBarsToWidth();
  placeThrottleMarks();
}

void HistoryStripChart::mouseMoveEvent(QMouseEvent* event) {
  const auto position = event->position();
  // Sent before the tooltip tests, which can return early, so the selection follows the pointer
  // even over a mark.
  model_.setSelection(dateAt(position));
  // A note's symbol tells its text.
  const QRectF plot = plotRect();
  const ChartKit::TimeScale time{domainStart(), model_.loadedAt(), plot};
  for (const auto& note : model_.notes()) {
    const double x = time.x(note.at);
    // The mark answers within 6 points to either side of the note's line and down to 12 points
    // below the plot's top. Notes are tested before throttled stretches, so a note wins where both
    // meet, and among close notes the first in the list.
    if (std::abs(position.x() - x) <= stripMarkSymbol / 2 && position.y() <= plot.top() + stripMarkSymbol) {
      QToolTip::showText(event->globalPosition().toPoint(), plainToolTip(note.text), this);
      return;
    }
  }
  for (const auto& span : model_.bars().throttled)
    if (throttleMark(span).contains(position)) {
      QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(throttleMarkText()), this);
      return;
    }
}

void HistoryStripChart::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  model_.setSelection(std::nullopt);
}

void HistoryStripChart::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, so a right click still reaches the context menu with its
  // action.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The reason given is the mouse, so focusInEvent() leaves the focus ring off after a click.
  setFocus(Qt::MouseFocusReason);
  const auto at = dateAt(event->position());
  if (!at || model_.plan().metrics.empty()) return;
  // The click is turned into the bar that holds its date among the main metric's bars, and the
  // model decides whether to pin or to release.
  model_.togglePin(HistoryBin::bin(*at, model_.mainBars()));
}

void HistoryStripChart::keyPressEvent(QKeyEvent* event) {
  std::optional<HistoryStripModel::Key> key;
  if (event->key() == Qt::Key_Left) key = HistoryStripModel::Key::left;
  if (event->key() == Qt::Key_Right) key = HistoryStripModel::Key::right;
  if (event->key() == Qt::Key_Escape) key = HistoryStripModel::Key::escape;
  // A key counts as used only if the model acted on it. Otherwise the event is ignored and Qt
  // passes it to the parent, so Escape can still serve the window when there is nothing to release
  // here.
  if (key && model_.handleKey(*key)) {
    event->accept();
    return;
  }
  event->ignore();
}

}  // namespace ombrelith::ui
