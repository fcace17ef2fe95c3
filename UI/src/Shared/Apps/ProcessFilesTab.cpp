/*
 * Lists a process's open files, then its other descriptors, in one table with a path filter, a
 * context menu, and double-click and Enter actions. show() stores a read in details_, and fill()
 * combines it with the filter text into rows_ and others_, from which it writes the table. Table
 * row n stands for rows_[n] and the rows after those belong to others_, so a row is checked
 * against rows_.size() before it becomes a descriptor. Actions work on descriptor numbers, which
 * lets a selection outlive a refill. eventFilter() records selections so that a double-click can
 * act on several files.
 */
#include "UI/Shared/Apps/ProcessFilesTab.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Shared/Apps/ProcessDetailsParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Apps/ProcessDetailsModel.h"
#include "UI/Shared/Apps/UnreadableNotice.h"

namespace ombrelith::ui {

using namespace process_details;

ProcessFilesTab::ProcessFilesTab(Revealer reveal, QWidget* parent) : QWidget(parent), reveal_(std::move(reveal)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  outer->addWidget(stack_);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  header->setSpacing(static_cast<int>(Tokens::Spacing::m));
  filter_ = new QLineEdit;
  filter_->setPlaceholderText(QString::fromStdString(uiText("Filter by path")));
  filter_->setAccessibleName(QString::fromStdString(uiText("Filter")));
  filter_->setClearButtonEnabled(true);
  // Every edit rebuilds the table from the stored details_, so filtering needs no new read of the
  // process.
  connect(filter_, &QLineEdit::textChanged, this, [this] { fill(); });
  header->addWidget(filter_, 1);
  summary_ = plainLabel({}, Tokens::Typography::subheadline(), true);
  header->addWidget(summary_);
  column->addLayout(header);

  table_ = new QTableWidget(0, 3);
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("FD")), QString::fromStdString(uiText("Mode")),
                                     QString::fromStdString(uiText("Path"))});
  table_->verticalHeader()->hide();
  table_->setAlternatingRowColors(true);
  paintAlternateRows(table_);
  table_->setShowGrid(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->setColumnWidth(0, 44);
  table_->setColumnWidth(1, 120);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  // rowAt() gives -1 below the last row, and rows from rows_.size() on are sockets, pipes and the
  // like, which get no menu. With 10 files and 4 other descriptors, a click on rows 10 to 13 does
  // nothing.
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = table_->rowAt(at.y());
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    auto selected = selectedDescriptors();
    std::vector<std::int32_t> fds;
    // A click inside the selection acts on all selected files, while a click outside it acts on
    // the clicked file alone and leaves the selection as it is. With 3 and 5 selected, a click on
    // 5 gives {3, 5} and a click on 8 gives {8}.
    if (selected.contains(rows_[row].fd)) {
      fds.assign(selected.begin(), selected.end());
    } else {
      fds = {rows_[row].fd};
    }
    auto* shown = menu(fds);
    // popup() returns at once, so the menu cannot be deleted here; it frees itself when it closes.
    // Without this each right-click would leave one more menu alive until the tab goes.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(table_->viewport()->mapToGlobal(at));
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    // The first click of the double-click left only its row selected; a
    // double-click inside a selection acts on all of it, which stays.
    const auto before = selectionBeforeClick_;
    if (before.contains(rows_[row].fd)) {
      // Set for the release that ends this double-click, where eventFilter() picks it up and
      // restores the selection.
      keepAfterRelease_ = before;
      reveal_(ProcessDetailsTexts::paths(details_, {before.begin(), before.end()}));
    } else {
      reveal_(ProcessDetailsTexts::paths(details_, {rows_[row].fd}));
    }
  });
  // Both objects are watched because key presses go to the table itself, while mouse presses and
  // releases go to its viewport.
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  column->addWidget(table_, 1);
  stack_->addWidget(page);

  empty_ = plainLabel({}, Tokens::Typography::body(), true);
  empty_->setAlignment(Qt::AlignCenter);
  // As a child of the viewport the label lies over the row area, outside any layout, so fill() has
  // to size it by hand.
  empty_->setParent(table_->viewport());
  empty_->hide();

  // Must be the second page added: show() and showsNotice() rely on index 0 being the table and
  // index 1 the notice.
  stack_->addWidget(new UnreadableNotice(UnreadableNotice::What::openFiles));
}

void ProcessFilesTab::show(const projects::ProcessDetails& details) {
  details_ = details;
  stack_->setCurrentIndex(details.isReadable ? 0 : 1);
  // Taken from the whole read and not from the filtered rows, so typing in the filter leaves the
  // summary unchanged.
  summary_->setText(QString::fromStdString(ProcessDetailsTexts::descriptorSummary(details)));
  fill();
}

// Goes through the line edit, whose textChanged signal then runs fill(). Setting the text it
// already holds emits nothing and so refills nothing.
void ProcessFilesTab::setQuery(const QString& query) { filter_->setText(query); }

bool ProcessFilesTab::showsNotice() const { return stack_->currentIndex() == 1; }
// isHidden() reports the label's own hidden flag, so the answer also holds while the tab itself is
// not on screen, where isVisible() would be false.
bool ProcessFilesTab::showsEmptyState() const { return !empty_->isHidden(); }
QString ProcessFilesTab::emptyStateText() const { return empty_->text(); }
QString ProcessFilesTab::summaryText() const { return summary_->text(); }

// Maps selected rows to descriptors through rows_, so it is right only while the table and rows_
// belong to the same fill. Selected rows past the files are skipped. The set yields the
// descriptors in ascending order, whatever order the rows were selected in.
std::set<std::int32_t> ProcessFilesTab::selectedDescriptors() const {
  std::set<std::int32_t> fds;
  for (const auto& index : table_->selectionModel()->selectedRows())
    if (index.row() < static_cast<int>(rows_.size())) fds.insert(rows_[index.row()].fd);
  return fds;
}

// Replaces the selection. Descriptors without a row in rows_ are dropped silently, so a file that
// the filter hides is no longer selected when the filter is cleared again.
void ProcessFilesTab::selectDescriptors(const std::set<std::int32_t>& fds) {
  table_->clearSelection();
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
    if (fds.contains(rows_[row].fd))
      table_->selectionModel()->select(table_->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The actions hold their own copy of the paths, so a refill while the menu is open does not change
// what they act on. The menu is a child of the tab and lives as long as it does, unless the caller
// arranges an earlier deletion as the context menu handler does.
QMenu* ProcessFilesTab::menu(const std::vector<std::int32_t>& fds) {
  const auto paths = ProcessDetailsTexts::paths(details_, fds);
  auto* menu = new QMenu(this);
  auto* reveal = menu->addAction(QString::fromStdString(uiText("Show in Files")), [this, paths] { reveal_(paths); });
  // One revealable path is enough to enable the action, and the callback still receives the full
  // list.
  reveal->setEnabled(std::any_of(paths.begin(), paths.end(), ProcessDetailsTexts::isRevealable));
  auto* copy = menu->addAction(QString::fromStdString(paths.size() == 1 ? uiText("Copy Path") : uiText("Copy Paths")),
                               [paths] { ProcessDetailsTexts::copyPaths(paths); });
  copy->setEnabled(!paths.empty());
  return menu;
}

// Mouse events are only observed and passed on, so the table handles them as usual. Return and
// Enter on the table are consumed even with nothing selected.
bool ProcessFilesTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // A double-click arrives as two presses, then the double-click itself.
    selectionBeforeClick_ = std::exchange(selectionAtPress_, selectedDescriptors());
  }
  if (watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease && keepAfterRelease_) {
    // The release ends the click that narrowed the selection to one row:
    // the whole selection comes back once the table has handled it.
    QTimer::singleShot(0, this,
                       [this, fds = *std::exchange(keepAfterRelease_, std::nullopt)] { selectDescriptors(fds); });
  }
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Taken here, before the window's default button could be.
      const auto fds = selectedDescriptors();
      if (!fds.empty()) reveal_(ProcessDetailsTexts::paths(details_, {fds.begin(), fds.end()}));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Rebuilds the table from details_ and the filter text. The old selection has to be read before
// rows_ is replaced, because after that the selected row numbers would point at other descriptors.
void ProcessFilesTab::fill() {
  // The selection follows the descriptors, not the rows.
  const auto selected = selectedDescriptors();
  rows_ = ProcessDetailsTexts::fileRows(details_, filter_->text().toStdString());
  others_ = ProcessDetailsTexts::otherRows(details_, filter_->text().toStdString());
  const std::string home = QDir::homePath().toStdString();
  // Files come first and the others follow: 3 files and 2 sockets fill rows 0 to 2 and 3 to 4.
  // setItem() below takes ownership of each item and deletes the one it replaces.
  table_->setRowCount(static_cast<int>(rows_.size() + others_.size()));
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    const auto& file = rows_[row];
    auto* fd = new QTableWidgetItem(QString::number(file.fd));
    fd->setFont(Tokens::Typography::bodyMonospaced());
    fd->setForeground(secondaryColor());
    table_->setItem(row, 0, fd);
    auto* mode = new QTableWidgetItem(QString::fromStdString(projects::title(file.access)));
    mode->setFont(Tokens::Typography::body());
    table_->setItem(row, 1, mode);
    auto* path = new QTableWidgetItem(QString::fromStdString(core::Formatters::displayPath(file.path, home)));
    path->setFont(Tokens::Typography::bodyMonospaced());
    // The cell may shorten or elide the path, so the tooltip is made from the path as it was read.
    path->setToolTip(plainToolTip(file.path));
    table_->setItem(row, 2, path);
  }
  // The sockets, pipes and events the summary counts, by the kernel's names.
  for (std::size_t at = 0; at < others_.size(); ++at) {
    const int row = static_cast<int>(rows_.size() + at);
    const auto& descriptor = others_[at];
    auto* fd = new QTableWidgetItem(QString::number(descriptor.fd));
    fd->setFont(Tokens::Typography::bodyMonospaced());
    fd->setForeground(secondaryColor());
    table_->setItem(row, 0, fd);
    const auto kind = QString::fromStdString(projects::title(descriptor.kind));
    auto* mode = new QTableWidgetItem(kind);
    mode->setFont(Tokens::Typography::body());
    mode->setForeground(secondaryColor());
    mode->setToolTip(kind);
    table_->setItem(row, 1, mode);
    // A descriptor without a name repeats its kind here, so the last column is not left blank.
    auto* name = new QTableWidgetItem(descriptor.name.empty() ? kind : QString::fromStdString(descriptor.name));
    name->setFont(Tokens::Typography::bodyMonospaced());
    name->setForeground(secondaryColor());
    name->setToolTip(plainToolTip(descriptor.name.empty() ? projects::title(descriptor.kind) : descriptor.name));
    table_->setItem(row, 2, name);
  }
  // Only possible once rows_ and the table agree again. It selects file rows alone, so a selected
  // socket row does not stay selected after a refill.
  selectDescriptors(selected);
  if (rows_.empty() && others_.empty()) {
    // The query as typed, or "files" when there is none.
    const QString query = filter_->text();
    // Typing “lib” without a match gives No Results for “lib”, while an empty filter on a process
    // with no descriptors gives No Results for “files”.
    const std::string subject = query.isEmpty() ? uiText("files") : query.toStdString();
    empty_->setText(QString::fromStdString(uiText("No Results for “%@”", subject)));
    empty_->resize(table_->viewport()->size());
    empty_->show();
  } else {
    empty_->hide();
  }
}

}  // namespace ombrelith::ui
