/*
 * Draws a card of apps whose use today is out of the ordinary, and hides it when there are none.
 * The card asks UnusualModel to refresh when it is shown, when the history generation changes and
 * when its empty place comes back into view. The model answers with foundChanged, which rebuilds
 * the rows. Clicking a row opens that app's history.
 */
#include "UI/Shared/Checkup/UnusualCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Reports/UnusualText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/EmptyHiding.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

UnusualCard::UnusualCard(UnusualModel& model, const PageServices& services, AppHistoryModel& appHistory,
                         std::optional<std::vector<core::UnusualUsage>> sample, QWidget* parent)
    : QWidget(parent), model_(model), services_(services), appHistory_(appHistory), sample_(std::move(sample)) {
  column_ = new QVBoxLayout(this);
  const double padding = Tokens::CardStyle::padding();
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(12);
  connect(&model_, &UnusualModel::foundChanged, this, &UnusualCard::rebuild);
  // Hidden while nothing is unusual, the card still refreshes where it
  // would show: on a new generation and when its page comes back.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (shownOrEmptyInPlace(*this)) refresh();
  });
  new EmptyPlaceShowWatch(*this, [this] { refresh(); });
  rebuild();
}

void UnusualCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Rebuilding can show the card and so lead back here from foundChanged. The model has ended its
  // load and noted its time by then, so a repeat with the same generation soon after returns early
  // instead of reading again.
  refresh();
}

void UnusualCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void UnusualCard::refresh() { model_.refresh(services_, core::ReferenceClock::now()); }

void UnusualCard::rebuild() {
  while (auto* item = column_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    // The header is a nested layout, so its item has no widget of its own. Its labels are children
    // of the card and would stay on screen if the layout alone were deleted.
    if (auto* layout = item->layout()) {
      while (auto* inner = layout->takeAt(0)) {
        if (auto* widget = inner->widget()) widget->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  rows_ = 0;
  const auto& list = sample_ ? *sample_ : model_.found();
  // With nothing unusual the card takes no space.
  setVisible(!list.empty());
  if (list.empty()) return;
  const auto scheme = desktopColorScheme();
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new RowSymbol("sparkle.magnifyingglass", Tokens::Colors::system(SystemColor::orange, scheme)));
  header->addWidget(cardLabel(uiText("Out of the ordinary today"), Tokens::Typography::headline(), false, this));
  // The stretch of 1 gives this label the width the title leaves, and it shortens its text at the
  // right when that is too little.
  header->addWidget(new CardElidedLabel(uiText("Compared with each app's usual day on this computer"),
                                        Tokens::Typography::subheadline(), true, Qt::ElideRight),
                    1);
  column_->addLayout(header);
  for (const auto& usage : list) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AppIconView(usage.app, 16, content));
    auto name = cardLabel(usage.app.name, Tokens::Typography::body(), false, content);
    // Changes a copy of the label's own font, so the size and family from the body style stay and
    // just the weight differs.
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    row->addWidget(name);
    row->addWidget(
        new CardElidedLabel(core::UnusualText::detail(usage), Tokens::Typography::body(), true, Qt::ElideRight), 1);
    // The app is copied into the handler, because usage refers to a list the model replaces when
    // its findings change.
    auto* clickable = new ClickableRow(content, true, [this, app = usage.app] { appHistory_.show(app); });
    clickable->setToolTip(plainToolTip(uiText("Show %@’s history", usage.app.name)));
    column_->addWidget(clickable);
    ++rows_;
  }
}

}  // namespace ombrelith::ui
