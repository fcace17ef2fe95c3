/*
 * Builds the common frame of the list tabs, namely heading, optional busy bar, empty state, table
 * and optional footer, from the Kind passed in. A refresh asks kind_.redraw what to show, sets
 * visibility from the answer and fills the rows through kind_.fillRow. While the tab is visible,
 * pass reads, waits for the interval and reads again; showing or hiding changes loop_, which makes
 * callbacks of an earlier loop drop out. The constructor doesn't refresh, so start has to be
 * called once the callbacks can run.
 */
#include "UI/Pages/Projects/ProjectsListTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Foundation/CardParts.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "Shared/Projects/RowSizedTable.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

ProjectsListTab::ProjectsListTab(Kind kind, QWidget* parent) : QWidget(parent), kind_(std::move(kind)) {
  setObjectName(kind_.name);
  QWidget* content = this;
  if (kind_.scrolls) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content = new QWidget;
    scroll->setWidget(content);
    outer->addWidget(scroll);
  }
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  switch (kind_.heading) {
    case Heading::quiet: {
      const auto heading = addProjectsTabHeading(*column_);
      summary_ = heading.summary;
      quiet_ = heading.quiet;
      // Reaches the row through the label's parent; the cast gives null if that layout isn't a box
      // layout.
      headingRow_ = qobject_cast<QBoxLayout*>(summary_->parentWidget()->layout());
      break;
    }
    case Heading::note: {
      auto* header = new ProjectsTabHeaderCard;
      auto* headerColumn = new QVBoxLayout(header);
      const int pad = static_cast<int>(Tokens::CardStyle::padding());
      headerColumn->setContentsMargins(pad, pad, pad, pad);
      headerColumn->setSpacing(8);
      summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
      headerColumn->addWidget(summary_);
      auto* note = cardLabel(kind_.note, Tokens::Typography::subheadline(), true);
      note->setWordWrap(true);
      headerColumn->addWidget(note);
      column_->addWidget(header);
      break;
    }
    case Heading::plain: {
      auto* row = new QHBoxLayout;
      row->setSpacing(12);
      summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
      summary_->setWordWrap(true);
      row->addWidget(summary_, 1);
      column_->addLayout(row);
      headingRow_ = row;
      break;
    }
  }

  if (kind_.waits) spinner_ = addProjectsTabBusyBar(*column_);
  empty_ = kind_.empty();
  column_->addWidget(empty_, 1);

  if (kind_.table) {
    table_ = kind_.table();
  } else {
    // Refresh uses the same flag to choose its static_cast, so the type made here and the cast
    // there must change together.
    table_ = kind_.mayShrink ? new RowSizedTable<QTableWidget> : new QTableWidget;
    table_->setObjectName(kind_.tableName);
    table_->setColumnCount(static_cast<int>(kind_.columns.size()));
    QStringList titles;
    for (const auto& column : kind_.columns) titles << QString::fromStdString(column.title);
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(ProjectsTable::rowHeight);
    table_->horizontalHeader()->setFixedHeight(30);
    for (int index = 0; index < table_->columnCount(); ++index) {
      const int width = kind_.columns[static_cast<std::size_t>(index)].width;
      // A width of 0 marks a column that shares the spare space; any other value is its starting
      // width in pixels.
      if (width == 0)
        table_->horizontalHeader()->setSectionResizeMode(index, QHeaderView::Stretch);
      else
        table_->setColumnWidth(index, width);
    }
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    styleProjectsTable(*table_);
  }
  column_->addWidget(table_);
  if (!kind_.footer.empty()) {
    footer_ = cardLabel(kind_.footer, Tokens::Typography::subheadline(), true);
    footer_->setWordWrap(true);
    column_->addWidget(footer_);
  }
  column_->addStretch();
  // Refresh calls this unchecked, so a kind without a clock gets the default one.
  if (!kind_.now) kind_.now = [] { return core::ReferenceClock::now(); };
}

void ProjectsListTab::start() { refresh(); }

// The last item is the stretch, so the section goes just before it: with four items it is inserted
// at index 3, below the table and footer.
void ProjectsListTab::addBelow(QWidget* section) { column_->insertWidget(column_->count() - 1, section); }

void ProjectsListTab::refresh() {
  const core::Date now = kind_.now();
  const auto shown = kind_.redraw(now);
  if (spinner_) spinner_->setVisible(shown.waiting);
  empty_->setVisible(!shown.waiting && !shown.listing);
  table_->setVisible(shown.listing);
  if (footer_) footer_->setVisible(shown.listing);
  // A kind without fillRow has to fill its table elsewhere, for example in redraw; only visibility
  // is handled for it here.
  if (!shown.listing || !kind_.fillRow) return;

  table_->clearContents();
  table_->setRowCount(shown.rows);
  for (int row = 0; row < shown.rows; ++row) kind_.fillRow(*table_, row, now);
  const int height = kind_.height(shown.rows);
  if (kind_.mayShrink)
    static_cast<RowSizedTable<QTableWidget>*>(table_)->setWantedHeight(height);
  else
    table_->setFixedHeight(height);
}

// Remembers the key as the copied one and lets a timer take the mark back. A timer that finds a
// different key, or none, leaves things alone.
void ProjectsListTab::copyText(const std::string& text, const std::string& key) {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
  }
  copied_ = key;
  const std::uint64_t number = ++copies_;
  refresh();
  QPointer<ProjectsListTab> self(this);
  kind_.timer(copiedFor, [self, key, number] {
    if (!self || self->copied_ != key) return;
    // If one key is copied twice, the copies are numbered 1 and 2. With copyMarkRenews the first
    // timer sees 2 and leaves the mark to the second; without it the first timer clears the mark.
    if (self->kind_.copyMarkRenews && number != self->copies_) return;
    self->copied_.reset();
    self->refresh();
  });
}

void ProjectsListTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (kind_.shown) kind_.shown(true);
  // A new number retires any loop still waiting, so two never run side by side.
  pass(++loop_);
}

void ProjectsListTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (kind_.shown) kind_.shown(false);
  ++loop_;  // the running loop ends at its next step
}

void ProjectsListTab::pass(std::uint64_t loop) {
  if (loop != loop_ || !kind_.read) return;
  QPointer<ProjectsListTab> self(this);
  // The first callback lets the reader ask whether its result is still wanted; the second
  // schedules the next pass only after the read is done, so reads of one loop don't overlap.
  kind_.read([self, loop] { return self && loop == self->loop_; },
             [self, loop] {
               if (!self || loop != self->loop_) return;
               self->kind_.timer(self->kind_.interval, [self, loop] {
                 if (self) self->pass(loop);
               });
             });
}

}  // namespace ombrelith::ui
