/*
 * Shows a centred placeholder made of a large symbol, a heading, a description and, if wanted, a
 * button, for when there is no startup report to show. The constructor builds it all once; the
 * symbol is a small private widget that paints itself, and the button is kept in a member so that
 * it can be reached later.
 */
#include "UI/Shared/Startup/StartupUnavailableView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

class StartupLargeSymbol : public QWidget {
 public:
  explicit StartupLargeSymbol(std::string symbol) : symbol_(std::move(symbol)) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up at each paint, so a repaint picks up a changed desktop scheme.
    Symbols::paint(painter, symbol_, QRectF(rect()), Tokens::Colors::secondaryLabel(desktopColorScheme()));
  }

 private:
  std::string symbol_;
};

}  // namespace

StartupUnavailableView::StartupUnavailableView(std::string symbol, const std::string& title,
                                               const std::string& description, const std::string& button,
                                               QWidget* parent)
    : QWidget(parent), title_(QString::fromStdString(title)) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);
  // This stretch and the one at the end share the spare height equally, which keeps the content
  // vertically centred.
  column->addStretch();
  column->addWidget(new StartupLargeSymbol(std::move(symbol)), 0, Qt::AlignHCenter);
  auto* heading = cardLabel(title, Tokens::Typography::title3Semibold(), false);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);
  column->addWidget(heading);
  // The description may be a failure's own words: plain text, never markup.
  auto* text = cardLabel(description, Tokens::Typography::subheadline(), true);
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  // With an empty button text no button is made, so code that uses button_ has to allow for that.
  if (!button.empty()) {
    button_ = new QPushButton(QString::fromStdString(button));
    column->addSpacing(4);
    column->addWidget(button_, 0, Qt::AlignHCenter);
  }
  column->addStretch();
}

}  // namespace ombrelith::ui
