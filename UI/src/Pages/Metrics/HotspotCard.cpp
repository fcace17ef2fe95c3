/*
 * Shows what a metered connection has used in the current session: the total, a line of
 * explanation and the top apps. The model's changed signal runs refresh, which rebuilds the whole
 * card from the model. isShown decides both whether refresh fills or folds the card and whether
 * paintEvent draws its plate.
 */
#include "UI/Pages/Metrics/HotspotCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Metrics/AppBytesRow.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace HotspotTexts {

std::string title() { return uiText("On a metered connection, like a phone's hotspot"); }

std::string explanation(const core::HotspotSession& session, bool isConstrained) {
  const auto since = cardTimeText(session.start);
  if (isConstrained)
    return uiText("Used since %@. The connection asks for reduced data use, so %@ holds back background downloads.",
                  since, core::systemName());
  return uiText("Used since %@. Ombrelith alerts you when an app uses a lot.", since);
}

}  // namespace HotspotTexts

HotspotCard::HotspotCard(HotspotModel& model, AppHistoryModel& appHistory, QWidget* parent)
    : QWidget(parent), model_(model), appHistory_(appHistory) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  column_ = new QVBoxLayout(this);
  column_->setSpacing(8);
  connect(&model_, &HotspotModel::changed, this, &HotspotCard::refresh);
  refresh();
}

// Both are needed: without a session there are no figures, and a session on a connection that
// isn't expensive stays hidden. refresh relies on this check before it dereferences the session.
bool HotspotCard::isShown() const { return model_.isExpensive() && model_.session(); }

void HotspotCard::refresh() {
  discardLayoutItems(*column_);
  const bool shown = isShown();
  const int pad = shown ? static_cast<int>(Tokens::Spacing::cardPadding()) : 0;
  column_->setContentsMargins(pad, pad, pad, pad);
  // Folded by zero margins and zero height rather than hidden; the limit has to be lifted again
  // when a session appears.
  setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
  if (shown) {
    const auto& session = *model_.session();
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::icon("personalhotspot").pixmap(16, 16));
    markDecorative(icon);  // the line beside it names the hotspot
    header->addWidget(icon);
    header->addWidget(cardLabel(HotspotTexts::title(), Tokens::Typography::headline(), false));
    header->addStretch();
    header->addWidget(
        cardLabel(core::Formatters::bytes(session.totalBytes), cardDigitsFont(Tokens::Typography::headline()), false));
    column_->addLayout(header);
    auto* explanation =
        cardLabel(HotspotTexts::explanation(session, model_.isConstrained()), Tokens::Typography::body(), true);
    explanation->setWordWrap(true);
    column_->addWidget(explanation);
    const auto top = session.top();
    // Stops at the shorter of the two, so a session with fewer apps than shownApps gives fewer
    // rows. The rows keep the order top() gives.
    for (std::size_t index = 0; index < top.size() && index < HotspotTexts::shownApps; ++index)
      column_->addWidget(cardAppBytesRow(appHistory_, top[index].app, top[index].bytes, Tokens::IconSize::medium));
  }
  updateGeometry();
  // The plate is drawn only while isShown holds, so a change of state needs a repaint to add or
  // remove it.
  update();
}

void HotspotCard::paintEvent(QPaintEvent*) {
  if (isShown()) paintCardPlate(*this, desktopColorScheme());
}

}  // namespace ombrelith::ui
