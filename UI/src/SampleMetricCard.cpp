/*
 * Paints a card with a header and one large fixed figure, coloured by its metric tab. The
 * constructor builds the child widgets once, and refresh() applies all that depends on the tokens
 * or the scheme, so a scheme change reuses the same widgets.
 */
#include "UI/SampleMetricCard.h"

#include <QPainter>
#include <QVBoxLayout>

#include "UI/CardHeader.h"
#include "UI/FigureText.h"

namespace ombrelith::ui {

SampleMetricCard::SampleMetricCard(MetricTab tab, QString title, std::string symbol, std::string figure, double value,
                                   QWidget* parent)
    : QWidget(parent), tab_(tab), scheme_(desktopColorScheme()) {
  auto* layout = new QVBoxLayout(this);
  header_ = new CardHeader(std::move(title), std::move(symbol), std::nullopt, std::nullopt);
  figure_ = new FigureText;
  figure_->setAnimates(false);
  figure_->setFigure(figure, value);
  layout->addWidget(header_);
  layout->addWidget(figure_);
  layout->addStretch();
  refresh();
}

double SampleMetricCard::padding() const { return Tokens::Spacing::cardPadding(); }

// The scheme is stored before refresh() runs, because refresh() and the later paint read the
// member, not the argument.
void SampleMetricCard::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  header_->setScheme(scheme, Contrast::standard);
  refresh();
}

void SampleMetricCard::refresh() {
  const int inset = static_cast<int>(padding());
  layout()->setContentsMargins(inset, inset, inset, inset);
  figure_->setFigureFont(Tokens::Typography::figureLarge());
  figure_->setColor(Tokens::Colors::metric(tab_, scheme_));
  setMinimumWidth(static_cast<int>(Tokens::Layout::narrowCardWidth()));
  updateGeometry();
  update();
}

void SampleMetricCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Tokens::Colors::separator(scheme_), 1));
  painter.setBrush(Tokens::Colors::cardBackground(scheme_));
  // A pen one unit wide is centred on its path, so insetting by half a unit keeps the whole border
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Tokens::Radius::card, Tokens::Radius::card);
}

}  // namespace ombrelith::ui
