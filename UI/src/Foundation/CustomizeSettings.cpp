/*
 * Builds the pane where the appearance is chosen: sample cards on top, then tiles, a slider and
 * segments, and a reset button. Controls do not update each other. A user's choice goes to a
 * Customization setter, its changed() signal leads to refresh(), and refresh() sets every control
 * from the stored style. The style is held by reference and must outlive the pane. Tiles and
 * segments are matched to their choices by position, so the lists must stay in the order of
 * allCases().
 */
#include "UI/Foundation/CustomizeSettings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/ChoiceTile.h"
#include "UI/Foundation/SampleMetricCard.h"

namespace ombrelith::ui {

namespace {

QString customizeText(std::string_view english) { return QString::fromStdString(uiText(english)); }

void styleCustomizeCaption(QLabel* label, ColorScheme scheme) {
  // HexArgb keeps the colour's alpha, which the default name format would drop.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Tokens::Colors::secondaryLabel(scheme).name(QColor::HexArgb)));
}

// A titled row of tiles.
QWidget* customizeChoiceRow(const QString& title, const std::vector<ChoiceTile*>& tiles) {
  // Made without a parent; the layout it is added to hands it to the pane, and its own layouts
  // take over the tiles.
  auto* row = new QWidget;
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::s));
  column->addWidget(new QLabel(title));
  auto* line = new QHBoxLayout;
  line->setSpacing(static_cast<int>(Tokens::Spacing::s));
  for (auto* tile : tiles) line->addWidget(tile);
  column->addLayout(line);
  return row;
}

// Segments: checkable buttons of which exactly one is on.
template <class Choice>
QWidget* customizeSegments(const QString& title, Customization& style, void (Customization::*set)(Choice),
                           std::vector<QAbstractButton*>& segments) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new QLabel(title));
  line->addStretch();
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  // Appended in the order of allCases(), which refresh() relies on to match segment and choice by
  // index.
  for (auto choice : core::allCases<Choice>()) {
    auto* segment = new QPushButton(QString::fromStdString(appearanceTitle(choice)));
    segment->setCheckable(true);
    group->addButton(segment);
    line->addWidget(segment);
    segments.push_back(segment);
    // clicked comes from the user and not from setChecked(), so refresh() can set the segments
    // without calling the setter again. With the row as context, the connection ends when the row
    // is destroyed.
    QObject::connect(segment, &QPushButton::clicked, row, [&style, set, choice] { (style.*set)(choice); });
  }
  return row;
}

void paintFigureSample(QPainter& painter, const QRectF& area, FigureTypeface typeface, int weight, ColorScheme scheme) {
  // The sample in the tile's own typeface, whatever is chosen now.
  static constexpr std::array<QFont::Weight, 6> weights{QFont::Light,    QFont::Normal, QFont::Medium,
                                                        QFont::DemiBold, QFont::Bold,   QFont::Black};
  QFont font = Tokens::Typography::body();
  font.setPointSizeF(17);
  // The clamp keeps the index within the six weights of the table, whatever the caller passes.
  font.setWeight(weights[static_cast<std::size_t>(std::clamp(weight, 0, 5))]);
  // The rounded and standard typefaces both keep the body font's own family here.
  if (typeface == FigureTypeface::monospaced) font.setFamily(QStringLiteral("DejaVu Sans Mono"));
  if (typeface == FigureTypeface::serif) font.setFamily(QStringLiteral("DejaVu Serif"));
  // Shrinks to at most 0.7 of its size before it overflows.
  const QString sample = QStringLiteral("26.8 GB");
  const double natural = QFontMetricsF(font).horizontalAdvance(sample);
  // The width is measured at 17 points first. A text 80 wide in an area of 60 gives 0.75 and so
  // 12.75 points; in an area of 40 the ratio 0.5 is raised to 0.7, so the font stops at 11.9
  // points and the text may overflow.
  if (natural > area.width() && natural > 0) font.setPointSizeF(17 * std::max(0.7, area.width() / natural));
  painter.setFont(font);
  painter.setPen(Tokens::Colors::label(scheme));
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, sample);
}

}  // namespace

std::vector<QColor> CustomizeSettings::paletteSwatches(MetricPalette palette, ColorScheme scheme) {
  std::vector<QColor> colors;
  // The palette is passed in explicitly, so each tile shows its own colours and not those of the
  // palette in force.
  for (auto tab : allMetricTabs) colors.push_back(Tokens::Colors::metric(tab, scheme, palette));
  return colors;
}

CustomizeSettings::CustomizeSettings(Customization& style, QWidget* parent)
    : QWidget(parent), style_(style), scheme_(desktopColorScheme()) {
  // A scrolling column like every settings pane's: at the window's shorter
  // heights the choices scroll rather than squeezing the preview cards
  // below their figures.
  auto* layout = scrollingColumn(*this);
  layout->setSpacing(static_cast<int>(Tokens::Spacing::l));

  // Preview.
  auto* preview = new QWidget;
  preview->setAccessibleName(customizeText("Preview"));
  preview_ = new QHBoxLayout(preview);
  preview_->setContentsMargins(8, 8, 8, 8);
  preview_->setAlignment(Qt::AlignTop);
  // These cards show fixed sample figures, so the preview does not depend on live measurements.
  samples_.push_back(new SampleMetricCard(MetricTab::cpu, customizeText("CPU"), "cpu", "42%", 42));
  samples_.push_back(new SampleMetricCard(MetricTab::memory, customizeText("Memory"), "memorychip", "26.8 GB", 26.8));
  for (auto* sample : samples_) preview_->addWidget(sample);
  layout->addWidget(preview);
  footer_ = new QLabel(customizeText("The cards change as you choose, and so does every window."));
  footer_->setWordWrap(true);
  footer_->setFont(Tokens::Typography::subheadline());
  layout->addWidget(footer_);

  // Choices.
  for (auto palette : core::allCases<MetricPalette>()) {
    auto* tile = new ChoiceTile(
        QString::fromStdString(appearanceTitle(palette)), [this, palette](QPainter& painter, const QRectF& area) {
          // Runs at each paint and reads scheme_ then, so after a scheme change a repaint of the
          // tile is enough.
          const auto colors = paletteSwatches(palette, scheme_);
          constexpr double swatchWidth = 10, swatchHeight = 20, gap = 4;
          // There is one gap fewer than there are swatches. Four colours, for example, take 4 * 10
          // + 3 * 4 = 52, so the first swatch starts 26 left of the centre.
          const double total = colors.size() * swatchWidth + (colors.size() - 1) * gap;
          double x = area.center().x() - total / 2;
          painter.setPen(Qt::NoPen);
          for (const auto& color : colors) {
            QLinearGradient fill(0, area.center().y() - swatchHeight / 2, 0, area.center().y() + swatchHeight / 2);
            // Each swatch runs from a slightly lighter tone at the top to the plain colour at the
            // bottom.
            fill.setColorAt(0, color.lighter(115));
            fill.setColorAt(1, color);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(x, area.center().y() - swatchHeight / 2, swatchWidth, swatchHeight),
                                    Tokens::Radius::swatch, Tokens::Radius::swatch);
            x += swatchWidth + gap;
          }
        });
    connect(tile, &ChoiceTile::clicked, this, [this, palette] { style_.setPalette(palette); });
    paletteTiles_.push_back(tile);
  }
  layout->addWidget(customizeChoiceRow(customizeText("Colors"), paletteTiles_));

  for (auto typeface : core::allCases<FigureTypeface>()) {
    auto* tile = new ChoiceTile(QString::fromStdString(appearanceTitle(typeface)),
                                [this, typeface](QPainter& painter, const QRectF& area) {
                                  // The weight is read while painting, so the samples follow the
                                  // slider once refresh() has asked the tiles to update.
                                  paintFigureSample(painter, area, typeface, style_.clampedWeight(), scheme_);
                                });
    connect(tile, &ChoiceTile::clicked, this, [this, typeface] { style_.setTypeface(typeface); });
    typefaceTiles_.push_back(tile);
  }
  layout->addWidget(customizeChoiceRow(customizeText("Figures"), typefaceTiles_));

  auto* weightRow = new QWidget;
  auto* weightLine = new QHBoxLayout(weightRow);
  weightLine->setContentsMargins(0, 0, 0, 0);
  weightLine->addWidget(new QLabel(customizeText("Weight")));
  weightLine->addStretch();
  auto* light = new QLabel(QStringLiteral("A"));
  light->setFont(Tokens::Typography::weightSampleLight());
  weightLine->addWidget(light);
  weight_ = new QSlider(Qt::Horizontal);
  weight_->setRange(0, Customization::heaviestWeight);
  weight_->setSingleStep(1);
  // A slider's page step is 10 by default, which would jump across the whole short range; with 1,
  // a page key or a click on the groove moves by a single weight.
  weight_->setPageStep(1);
  weight_->setFixedWidth(180);
  weight_->setAccessibleName(customizeText("Weight"));
  weightLine->addWidget(weight_);
  auto* heavy = new QLabel(QStringLiteral("A"));
  heavy->setFont(Tokens::Typography::weightSampleHeavy());
  weightLine->addWidget(heavy);
  // Unlike clicked, valueChanged also fires when code sets the value, which is why refresh()
  // blocks the slider's signals.
  connect(weight_, &QSlider::valueChanged, this, [this](int value) { style_.setWeight(value); });
  layout->addWidget(weightRow);

  layout->addWidget(customizeSegments(customizeText("Spacing"), style_, &Customization::setDensity, densitySegments_));
  auto* sizeRow = customizeSegments(customizeText("Figure size"), style_, &Customization::setFigureSize, sizeSegments_);
  const QString sizeHelp =
      customizeText("Larger makes every figure and chart label bigger, for reading Ombrelith from across the desk.");
  for (auto* segment : sizeSegments_) segment->setToolTip(sizeHelp);
  layout->addWidget(sizeRow);

  // Reset, only while something differs from the defaults.
  resetSection_ = new QWidget;
  auto* resetLine = new QHBoxLayout(resetSection_);
  resetLine->setContentsMargins(0, 0, 0, 0);
  reset_ = new QPushButton(customizeText("Back to the Defaults"));
  resetLine->addWidget(reset_);
  resetLine->addStretch();
  connect(reset_, &QPushButton::clicked, this, [this] { style_.resetToDefaults(); });
  layout->addWidget(resetSection_);
  layout->addStretch();

  // Every change comes back through here, including one made elsewhere on the same Customization,
  // so the pane shows the current style whoever set it.
  connect(&style_, &Customization::changed, this, [this] { refresh(); });
  // Has to stay last: setScheme() and the refresh() it calls touch the footer, samples, tiles,
  // slider, segments and reset section, which must all exist by then.
  setScheme(scheme_);
}

int CustomizeSettings::previewGap() const { return preview_->spacing(); }

void CustomizeSettings::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  // This is QWidget's palette for the pane's own colours, not the metric palette the user picks.
  setPalette(Tokens::Colors::palette(scheme));
  styleCustomizeCaption(footer_, scheme);
  for (auto* sample : samples_) sample->setScheme(scheme);
  for (auto* tile : paletteTiles_) tile->setScheme(scheme);
  for (auto* tile : typefaceTiles_) tile->setScheme(scheme);
  // Brings the controls in line with the style as well, which also gives them their first state
  // during construction.
  refresh();
}

void CustomizeSettings::refresh() {
  // The card gap is asked for again each time, so the preview's spacing can follow the chosen
  // density.
  preview_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  for (auto* sample : samples_) sample->refresh();
  const auto palettes = core::allCases<MetricPalette>();
  // Tile i was built from choice i of the same list, so comparing by index marks the tile of the
  // current palette.
  for (std::size_t i = 0; i < paletteTiles_.size(); ++i) paletteTiles_[i]->setOn(palettes[i] == style_.palette());
  const auto typefaces = core::allCases<FigureTypeface>();
  for (std::size_t i = 0; i < typefaceTiles_.size(); ++i) {
    typefaceTiles_[i]->setOn(typefaces[i] == style_.typeface());
    typefaceTiles_[i]->update();  // the samples follow the weight
  }
  {
    // Without the blocker, moving the slider here would call setWeight() from inside a refresh and
    // write to the store again. The slider still redraws itself; only its signals are held back.
    const QSignalBlocker quiet(weight_);
    weight_->setValue(style_.clampedWeight());
  }
  const auto densities = core::allCases<CardDensity>();
  // An exclusive group does not let its current button be unchecked directly; checking the new one
  // releases the old. The loop therefore ends with the right segment on, whichever of them comes
  // first.
  for (std::size_t i = 0; i < densitySegments_.size(); ++i)
    densitySegments_[i]->setChecked(densities[i] == style_.density());
  const auto sizes = core::allCases<FigureSize>();
  for (std::size_t i = 0; i < sizeSegments_.size(); ++i) sizeSegments_[i]->setChecked(sizes[i] == style_.figureSize());
  // Hides the whole row, so the button goes away as soon as the last choice is back at its
  // default, also when the user got there by hand.
  resetSection_->setHidden(style_.isDefault());
}

}  // namespace ombrelith::ui
