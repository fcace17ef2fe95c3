#include "UI/Pages/Storage/NotReadableFooter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

std::string NotReadableFooter::countText(std::int64_t count) {
  return uiPlural("%lld folder not readable", "%lld folders not readable", count, count);
}

NotReadableFooter::NotReadableFooter(std::vector<std::string> paths, std::string home, QWidget* parent)
    : QWidget(parent), paths_(std::move(paths)), home_(std::move(home)) {
  const auto scheme = desktopColorScheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(8);
  auto* lock = new QLabel;
  lock->setPixmap(StorageStyle::symbolPixmap("lock.fill", Tokens::Colors::secondaryLabel(scheme), 14));
  row->addWidget(lock);
  auto* count = new QLabel(QString::fromStdString(countText(static_cast<std::int64_t>(paths_.size()))));
  count->setFont(Tokens::Typography::subheadline());
  QPalette palette = count->palette();
  palette.setColor(QPalette::WindowText, Tokens::Colors::label(scheme));
  count->setPalette(palette);
  row->addWidget(count);
  row->addStretch();
  auto* show = new QPushButton(QString::fromStdString(uiText("Show")));
  show->setFont(Tokens::Typography::subheadline());
  connect(show, &QPushButton::clicked, this, &NotReadableFooter::toggleList);
  row->addWidget(show);
  show_ = show;
}

void NotReadableFooter::toggleList() {
  if (list_) {
    list_->close();
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  popup->setPalette(Tokens::Colors::palette(scheme));
  popup->setAutoFillBackground(true);
  popup->setFixedWidth(360);
  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* title = new QLabel(QString::fromStdString(uiText("Not readable")));
  title->setFont(Tokens::Typography::headline());
  column->addWidget(title);
  auto* why = new QLabel(QString::fromStdString(uiText("Their sizes aren't in the map.")));
  why->setFont(Tokens::Typography::subheadline());
  why->setWordWrap(true);
  column->addWidget(why);
  auto* list = new QListWidget;
  list->setFont(Tokens::Typography::bodyMonospaced());
  list->setTextElideMode(Qt::ElideMiddle);
  for (const auto& path : paths_) list->addItem(QString::fromStdString(core::Formatters::displayPath(path, home_)));
  list->setMinimumHeight(120);
  list->setMaximumHeight(240);
  column->addWidget(list);
  popup->adjustSize();
  popup->move(show_->mapToGlobal(QPoint(show_->width() - popup->width(), show_->height())));
  list_ = popup;
  popup->show();
}

void NotReadableFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Tokens::Colors::mix(Tokens::Colors::cardBackground(desktopColorScheme()),
                                               Tokens::Colors::label(desktopColorScheme()), 0.04));
}

}  // namespace ombrelith::ui
