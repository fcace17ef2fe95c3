/*
 * Builds a row that tells the user notifications are off: a symbol, a heading over an explanatory
 * line, and a button that opens the desktop's notification settings when a panel was given.
 */
#include "UI/Shared/Alerts/NotificationsOffNotice.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

NotificationsOffNotice::NotificationsOffNotice(std::optional<DesktopPanel> panel, QWidget* parent)
    : QWidget(parent), panel_(std::move(panel)) {
  const auto scheme = desktopColorScheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new RowSymbol("bell.slash", Tokens::Colors::system(SystemColor::orange, scheme)), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = cardLabel(uiText("Notifications are off for Ombrelith"), Tokens::Typography::body(), false);
  heading->setWordWrap(true);
  texts->addWidget(heading);
  auto* line = cardLabel(uiText("Alerts still show in the Alerts tab, but no notifications appear."),
                         Tokens::Typography::subheadline(), true);
  line->setWordWrap(true);
  texts->addWidget(line);
  // The stretch of 1 gives the texts the spare width, and both labels wrap inside it.
  row->addLayout(texts, 1);
  // Without a panel there is nothing to open, so no button is made. The click handler dereferences
  // panel_ unchecked and relies on it keeping its value.
  if (panel_) {
    auto* open = new QPushButton(QString::fromStdString(uiText("Open Notification Settings…")), this);
    connect(open, &QPushButton::clicked, this, [this] { openPanel(*panel_); });
    row->addWidget(open, 0, Qt::AlignVCenter);
  }
}

}  // namespace ombrelith::ui
