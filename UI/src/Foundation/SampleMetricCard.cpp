/*
 * Shows one fixed figure under a header on a painted card plate. The constructor builds the parts
 * once, and refresh then applies whatever depends on the tokens or the scheme, both at
 * construction and after each setScheme.
 */
#include "UI/Foundation/SampleMetricCard.h"

#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/FigureText.h"

namespace ombrelith::ui {

SampleMetricCard::SampleMetricCard(MetricTab tab, QString title, std::string symbol, std::string figure, double value,
                                   QWidget* parent)
    : QWidget(parent), tab_(tab), scheme_(desktopColorScheme()) {
  auto* layout = new QVBoxLayout(this);
  header_ = new CardHeader(std::move(title), std::move(symbol), std::nullopt, std::nullopt);
  figure_ = new FigureText;
  figure_->setAnimates(false);
  figure_->setFigure(figure, value);
  // The header and figure are created without a parent; adding them to the layout hands their
  // ownership to the card.
  layout->addWidget(header_);
  layout->addWidget(figure_);
  layout->addStretch();
  refresh();
}

double SampleMetricCard::padding() const { return Tokens::Spacing::cardPadding(); }

void SampleMetricCard::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  header_->setScheme(scheme, AccessibilitySettings::shared().contrast());
  refresh();
}

void SampleMetricCard::refresh() {
  // Layout margins are whole pixels, so a fractional padding is cut: 12.5 would give 12.
  const int inset = static_cast<int>(padding());
  layout()->setContentsMargins(inset, inset, inset, inset);
  figure_->setFigureFont(Tokens::Typography::figureLarge());
  figure_->setColor(Tokens::Colors::metric(tab_, scheme_));
  setMinimumWidth(static_cast<int>(Tokens::Layout::narrowCardWidth()));
  updateGeometry();
  update();
}

void SampleMetricCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, scheme_); }

}  // namespace ombrelith::ui
