/*
 * Shows the history health model's messages as a card, one row for each message with an orange
 * warning symbol, a title and a selectable detail text. The rows are built once at construction
 * and again on each change the model signals, and the card hides itself while there is nothing to
 * tell.
 */
#include "UI/Pages/History/HistoryHealthBanner.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryHealthModel.h"

namespace ombrelith::ui {

HistoryHealthBanner::HistoryHealthBanner(HistoryHealthModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  outer->setContentsMargins(padding, padding, padding, padding);
  connect(&model_, &HistoryHealthModel::changed, this, &HistoryHealthBanner::rebuild);
  rebuild();
}

void HistoryHealthBanner::rebuild() {
  // Deleted at once rather than later, so the old labels are gone before the new ones are built
  // and shownTexts() can't find both sets. The widget takes its layouts and labels with it and
  // leaves the outer layout by itself.
  delete rows_;
  rows_ = new QWidget(this);
  auto* rows = new QVBoxLayout(rows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(static_cast<int>(Tokens::Spacing::m));
  layout()->addWidget(rows_);
  const auto messages = model_.messages();
  // A hidden widget takes no room in its parent's layout, so an empty model leaves no bare plate
  // behind.
  setVisible(!messages.empty());
  const auto scheme = desktopColorScheme();
  for (const auto& message : messages) {
    auto* row = new QHBoxLayout;
    row->setSpacing(static_cast<int>(Tokens::Spacing::m));
    row->addWidget(new RowSymbol("exclamationmark.triangle", Tokens::Colors::system(SystemColor::orange, scheme)), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(static_cast<int>(Tokens::Spacing::xs / 2));
    auto* title = cardLabel(message.title, Tokens::Typography::body(), false);
    title->setWordWrap(true);
    title->setObjectName("title");
    texts->addWidget(title);
    auto* detail = cardLabel(message.detail, Tokens::Typography::subheadline(), true);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setObjectName("detail");
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    rows->addLayout(row);
  }
  updateGeometry();
  update();
}

QStringList HistoryHealthBanner::shownTexts() const {
  QStringList texts;
  for (auto* label : findChildren<QLabel*>()) texts << label->text();
  return texts;
}

void HistoryHealthBanner::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
