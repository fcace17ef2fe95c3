#pragma once

// Pieces the Storage page's clean-up sheets share.

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui::storage_sheets {

// An indeterminate bar for work under way.
inline QProgressBar* busyBar() {
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}

// The sheet's head: its symbol, and beside it the title in the large
// figure type above the given texts.
inline QHBoxLayout* sheetHeader(const std::string& symbol, const QColor& tint, const std::string& title,
                                const std::vector<QLabel*>& texts, int symbolSize = 36) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* mark = new QLabel;
  QPixmap picture(symbolSize, symbolSize);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol, QRectF(0, 0, symbolSize, symbolSize), tint);
  }
  mark->setPixmap(picture);
  header->addWidget(mark, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* heading = cardLabel(title, Tokens::Typography::figure(28), false);
  heading->setWordWrap(true);
  column->addWidget(heading);
  for (auto* text : texts) {
    text->setWordWrap(true);
    column->addWidget(text);
  }
  header->addLayout(column, 1);
  return header;
}

// The body's page while the list loads: the busy bar, centred.
inline QWidget* busyPage(int minimumHeight) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  column->addWidget(busyBar());
  column->addStretch();
  page->setMinimumHeight(minimumHeight);
  return page;
}

// The title above one section of a sheet's list.
inline QLabel* sectionTitle(const std::string& text) {
  auto font = Tokens::Typography::body();
  font.setWeight(QFont::DemiBold);
  return cardLabel(text, font, false);
}

// The framed list of sections that scrolls up and down, never sideways;
// its titles and rows go into `sections`.
struct SectionList {
  QScrollArea* frame;
  QVBoxLayout* sections;
};

inline SectionList sectionList(int minimumHeight) {
  auto* frame = new QScrollArea;
  frame->setWidgetResizable(true);
  frame->setMinimumHeight(minimumHeight);
  frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  auto* sections = new QVBoxLayout(list);
  sections->setContentsMargins(12, 12, 12, 12);
  sections->setSpacing(8);
  frame->setWidget(list);
  StorageStyle::styleTable(*frame);
  return {frame, sections};
}

// The row under a sheet's body: what is under way (when the sheet shows
// it), the figures, then the button that closes the sheet and the one that
// acts. Neither button takes Return by itself: a sheet that wants one as
// its default says so.
struct ButtonRow {
  QHBoxLayout* row;
  QLabel* figures;
  QPushButton* close;
  QPushButton* action;
};

inline ButtonRow buttonRow(QWidget* progress, const std::string& closeTitle, const std::string& actionTitle) {
  auto* row = new QHBoxLayout;
  if (progress) row->addWidget(progress);
  auto* figures = cardLabel("", cardDigitsFont(Tokens::Typography::body()), true);
  row->addWidget(figures);
  row->addStretch();
  auto* close = new QPushButton(QString::fromStdString(closeTitle));
  close->setAutoDefault(false);
  row->addWidget(close);
  auto* action = new QPushButton(QString::fromStdString(actionTitle));
  action->setAutoDefault(false);
  row->addWidget(action);
  return {row, figures, close, action};
}

// The same row with the small busy bar of a sheet that moves or removes.
inline ButtonRow buttonRow(QProgressBar*& busy, const std::string& actionTitle) {
  busy = busyBar();
  busy->setFixedWidth(80);
  return buttonRow(busy, uiText("Done"), actionTitle);
}

}  // namespace ombrelith::ui::storage_sheets
