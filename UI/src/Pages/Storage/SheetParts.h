#pragma once

// Pieces the Storage page's clean-up sheets share.

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"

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

// A body page saying why there is no list, with "Check Again" when `again`
// is given.
inline QWidget* unavailablePage(const std::string& symbol, const std::string& title, const std::string& detail,
                                int minimumHeight, QObject* context, std::function<void()> again = {}) {
  auto* page = new StartupUnavailableView(symbol, title, detail, again ? uiText("Check Again") : std::string());
  if (again) QObject::connect(page->button(), &QPushButton::clicked, context, std::move(again));
  page->setMinimumHeight(minimumHeight);
  return page;
}

// One ticked row of a section: the tick box, the title (cut in its middle)
// above the detail, when there is one, and the size at the right.
inline void addTickRow(QVBoxLayout& sections, QObject* context, bool ticked, const std::string& title,
                       const std::optional<std::string>& detail, std::uint64_t size,
                       std::function<void(bool)> toggled) {
  auto* row = new QHBoxLayout;
  auto* tick = new QCheckBox;
  tick->setChecked(ticked);
  QObject::connect(tick, &QCheckBox::toggled, context, std::move(toggled));
  row->addWidget(tick, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(new CardElidedLabel(title, Tokens::Typography::body(), false, Qt::ElideMiddle));
  if (detail) names->addWidget(cardLabel(*detail, Tokens::Typography::subheadline(), true));
  row->addLayout(names, 1);
  row->addWidget(cardLabel(core::Formatters::bytes(size), cardDigitsFont(Tokens::Typography::body()), true));
  sections.addLayout(row);
}

// The flat "Select All" beside a section's title.
inline QPushButton* selectAllButton() {
  auto* all = new QPushButton(QString::fromStdString(uiText("Select All")));
  all->setFlat(true);
  all->setFont(Tokens::Typography::subheadline());
  return all;
}

// The list of rows with tick boxes, no selection and no header.
inline QTreeWidget* tickList(int minimumHeight, int columns) {
  auto* list = new QTreeWidget;
  list->setMinimumHeight(minimumHeight);
  list->setRootIsDecorated(false);
  StorageStyle::styleTable(*list);
  list->setHeaderHidden(true);
  list->setColumnCount(columns);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  return list;
}

// The path each row of a tick list keeps, and its tick from the model.
inline std::string tickPath(const QTreeWidgetItem& item) { return item.data(0, Qt::UserRole).toString().toStdString(); }

inline void connectTicks(QTreeWidget& list, QObject* context, std::function<void(const std::string&, bool)> tick) {
  QObject::connect(&list, &QTreeWidget::itemChanged, context,
                   [tick = std::move(tick)](QTreeWidgetItem* item, int column) {
                     if (column == 0) tick(tickPath(*item), item->checkState(0) == Qt::Checked);
                   });
}

inline void showTicks(QTreeWidget& list, const std::function<bool(const std::string&)>& isTicked) {
  const QSignalBlocker quiet(&list);
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    auto* item = list.topLevelItem(i);
    item->setCheckState(0, isTicked(tickPath(*item)) ? Qt::Checked : Qt::Unchecked);
  }
}

// The figures under a list of ticked items.
inline std::string selectedText(std::uint64_t total) { return uiText("Selected: %@", core::Formatters::bytes(total)); }

}  // namespace ombrelith::ui::storage_sheets
