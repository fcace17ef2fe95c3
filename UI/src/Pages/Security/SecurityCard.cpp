/*
 * Draws a titled card and lets its owner rebuild the part below the title. The constructor stacks
 * a header row over a content column; clearContent empties only that column and hands it back for
 * refilling, so the title and header buttons survive each rebuild.
 */
#include "Pages/Security/SecurityCard.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// Widgets are hidden at once because deleteLater waits for the event loop and they would show
// beside their replacements. Nested layouts are emptied before the delete, since deleting a layout
// leaves its widgets alive.
void clearLayout(QLayout& layout) {
  while (auto* item = layout.takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (auto* inner = item->layout()) clearLayout(*inner);
    delete item;
  }
}

}  // namespace

SecurityCard::SecurityCard(const std::string& title, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  const double padding = Tokens::CardStyle::padding();
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(12);
  header_ = new QHBoxLayout;
  header_->setContentsMargins(0, 0, 0, 0);
  header_->addWidget(cardLabel(title, Tokens::Typography::headline(), false, this));
  header_->addStretch(1);
  column->addLayout(header_);
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(12);
  column->addLayout(content_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QPushButton* SecurityCard::addHeaderButton(const std::string& text, std::function<void()> action) {
  auto* button = new QPushButton(QString::fromStdString(text), this);
  // The action must not be empty, as calling an empty std::function throws.
  connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  header_->addWidget(button);
  return button;
}

QVBoxLayout& SecurityCard::clearContent() {
  clearLayout(*content_);
  return *content_;
}

void SecurityCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
