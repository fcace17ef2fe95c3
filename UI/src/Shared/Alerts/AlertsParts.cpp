/*
 * Supplies the building blocks of the alert pages: a card that stacks rows, the content of a row,
 * a symbol label and a centred empty state. A card wraps content in a clickable row when it gets
 * an action, and for alert rows it adds an event filter that reports the pointer entering or
 * leaving. The content answers by changing its chevron's opacity, so hover state travels from the
 * clickable row down to the content.
 */
#include "Shared/Alerts/AlertsParts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Alerts/SymbolBadge.h"

namespace ombrelith::ui {

namespace {

// Tells the row content when the pointer enters and leaves its clickable row.
class AlertRowHoverRelay : public QObject {
 public:
  AlertRowHoverRelay(AlertRowContent* content, QObject* parent) : QObject(parent), content_(content) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter) content_->setHovering(true);
    if (event->type() == QEvent::Leave) content_->setHovering(false);
    // The event is only observed and then passed to the default filter, so the clickable row still
    // gets its own enter and leave handling.
    return QObject::eventFilter(watched, event);
  }

 private:
  AlertRowContent* content_;
};

QPixmap alertsSymbolPixmap(const std::string& symbol, const QColor& tint, int side) {
  // Drawn at twice the size for sharp output on dense screens. A side of 10 gives 20 by 20 pixels,
  // and the ratio of 2 lets the painter and the label go on counting in units of 10.
  QPixmap pixmap(side * 2, side * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, symbol, QRectF(0, 0, side, side), tint);
  return pixmap;
}

}  // namespace

AlertsCard::AlertsCard(QWidget* parent) : QFrame(parent), column_(new QVBoxLayout(this)) {
  const double padding = Tokens::CardStyle::padding();
  column_->setContentsMargins(padding, padding * 0.75, padding, padding * 0.75);
  column_->setSpacing(6);
}

void AlertsCard::addRow(QWidget* content, std::function<void()> action, const std::string& hint) {
  // The divider goes in front of every row but the first, so three rows get two dividers and none
  // trails at the end. rows_ is kept separately because the layout's own count would include the
  // dividers.
  if (rows_ > 0) column_->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()));
  ++rows_;
  // Without an action the content goes in bare: no click, tooltip or hover relay, and the hint is
  // not used. A chevron set to appear on hover therefore stays invisible in such a row.
  if (!action) {
    column_->addWidget(content);
    return;
  }
  auto* row = new ClickableRow(content, true, std::move(action), this);
  row->setToolTip(plainToolTip(hint));
  row->setAccessibleDescription(QString::fromStdString(hint));
  // Other kinds of content fail the cast and get no relay. The relay's parent is the row it
  // watches, so it goes away together with that row.
  if (auto* alertRow = qobject_cast<AlertRowContent*>(content))
    row->installEventFilter(new AlertRowHoverRelay(alertRow, row));
  column_->addWidget(row);
}

void AlertsCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

AlertRowContent::AlertRowContent(SymbolBadge* badge, const std::string& title, const std::string& detail,
                                 const std::string& trailing, bool chevronOnHover, QWidget* parent)
    : QWidget(parent), chevronOnHover_(chevronOnHover) {
  const auto scheme = desktopColorScheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  // Takes the badge over from the caller, so it is destroyed along with this widget.
  badge->setParent(this);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = cardLabel(title, Tokens::Typography::subheadlineSemibold(), false);
  heading->setWordWrap(true);  // long names wrap rather than widen the page
  texts->addWidget(heading);
  if (!detail.empty()) {
    auto* line = cardLabel(detail, Tokens::Typography::subheadline(), true);
    line->setWordWrap(true);
    texts->addWidget(line);
  }
  row->addLayout(texts, 1);
  row->addSpacing(12);
  if (!trailing.empty()) {
    auto* time = cardLabel(trailing, cardDigitsFont(Tokens::Typography::subheadline()), true);
    row->addWidget(time, 0, Qt::AlignTop);
  }
  chevron_ = new QLabel(this);
  chevron_->setPixmap(alertsSymbolPixmap("chevron.forward", Tokens::Colors::secondaryLabel(scheme), 10));
  chevron_->setContentsMargins(0, 4, 0, 0);
  row->addWidget(chevron_, 0, Qt::AlignTop);
  if (chevronOnHover_) {
    // Kept in the layout so hovering never moves the texts.
    auto* effect = new QGraphicsOpacityEffect(chevron_);
    // Starts fully transparent, to match a pointer that has not entered yet.
    effect->setOpacity(0);
    chevron_->setGraphicsEffect(effect);
  }
}

// Does nothing for a chevron that is permanently visible, which has no opacity effect to change.
void AlertRowContent::setHovering(bool hovering) {
  if (!chevronOnHover_) return;
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(chevron_->graphicsEffect()))
    effect->setOpacity(hovering ? 1 : 0);
}

// A missing effect means the chevron was never made dependent on hover, so it counts as shown.
bool AlertRowContent::chevronShown() const {
  const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(chevron_->graphicsEffect());
  return !effect || effect->opacity() > 0;
}

QLabel* symbolLabel(const std::string& symbol, const QColor& tint, int side, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(alertsSymbolPixmap(symbol, tint, side));
  // Fixed to the same logical side the pixmap was drawn for, so a layout neither stretches nor
  // squeezes the label.
  label->setFixedSize(side, side);
  return label;
}

EmptyState::EmptyState(const std::string& symbol, const QColor& tint, const std::string& title,
                       const std::string& description, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(48, 0, 48, 0);
  column_->setSpacing(8);
  auto* image = new QLabel(this);
  image->setPixmap(alertsSymbolPixmap(symbol, tint, 40));
  markDecorative(image);  // the title below says it
  image->setAlignment(Qt::AlignHCenter);
  column_->addWidget(image, 0, Qt::AlignHCenter);
  auto* heading = cardLabel(title, Tokens::Typography::title2Semibold(), false, this);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);  // a narrow page wraps it rather than scrolling sideways
  column_->addWidget(heading);
  // Full width, centred text: a wrapped label placed by alignment would not
  // get the height its lines need.
  auto* line = cardLabel(description, Tokens::Typography::body(), true, this);
  line->setAlignment(Qt::AlignHCenter);
  line->setWordWrap(true);
  column_->addWidget(line);
}

// Appends below whatever is already there, so several actions stack in call order. The button
// becomes a child of this widget and is destroyed with it.
void EmptyState::addAction(QWidget* button) {
  button->setParent(this);
  column_->addSpacing(4);
  column_->addWidget(button, 0, Qt::AlignHCenter);
}

}  // namespace ombrelith::ui
