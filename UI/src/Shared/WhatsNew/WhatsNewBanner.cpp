/*
 * Shows a card saying which version the app was updated to, with one button to open the notes and
 * one to dismiss it. The buttons only call the model, and its changed signal brings the banner up
 * to date through refresh(). The model is held by reference, so it must outlive the banner.
 */
#include "UI/Shared/WhatsNew/WhatsNewBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

namespace ombrelith::ui {

WhatsNewBanner::WhatsNewBanner(WhatsNewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), scheme_(desktopColorScheme()) {
  auto* line = new QHBoxLayout(this);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  line->setContentsMargins(padding, padding, padding, padding);
  line->setSpacing(12);
  line->addWidget(new RowSymbol("sparkles", Tokens::Colors::accent(scheme_)));
  message_ = new QLabel;
  message_->setTextFormat(Qt::PlainText);
  line->addWidget(message_);
  line->addStretch();
  open_ = new QPushButton(QString::fromStdString(uiText("What’s New")));
  open_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(open_, &QPushButton::clicked, this, [this] { model_.setPresented(true); });
  line->addWidget(open_);
  dismiss_ = new QToolButton;
  dismiss_->setAutoRaise(true);
  dismiss_->setIcon(Symbols::icon("xmark"));
  const QString dismissText = QString::fromStdString(uiText("Dismiss"));
  dismiss_->setToolTip(dismissText);
  dismiss_->setAccessibleName(dismissText);
  connect(dismiss_, &QToolButton::clicked, this, [this] { model_.dismiss(); });
  line->addWidget(dismiss_);

  connect(&model_, &WhatsNewModel::changed, this, [this] { refresh(); });
  // The model settles its pending version while it is constructed, before anyone can connect, so
  // the first state has to be fetched here.
  refresh();
}

void WhatsNewBanner::setScheme(ColorScheme scheme) {
  // Kept because paintEvent() draws the card from it.
  scheme_ = scheme;
  setPalette(Tokens::Colors::palette(scheme));
  update();
}

QString WhatsNewBanner::message() const { return message_->text(); }

void WhatsNewBanner::refresh() {
  const auto& version = model_.pendingVersion();
  // Without a pending version the banner hides and its label keeps the last text.
  setHidden(!version);
  if (version) message_->setText(QString::fromStdString(uiText("Ombrelith was updated to %@.", *version)));
}

void WhatsNewBanner::paintEvent(QPaintEvent*) { paintCardPlate(*this, scheme_); }

}  // namespace ombrelith::ui
