#include "UI/Pages/Storage/FileCleanupSheet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupUnavailableView.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "Pages/Storage/SheetParts.h"

namespace ombrelith::ui {

std::string FileCleanupSheet::confirmationTitle(std::uint64_t total) {
  return uiText("Move %@ to the Trash?", core::Formatters::bytes(total));
}

std::string FileCleanupSheet::selectedText(std::uint64_t total) {
  return uiText("Selected: %@", core::Formatters::bytes(total));
}

std::string FileCleanupSheet::rowTitle(const FileCleanupRow& row) {
  if (row.title) return *row.title;
  std::filesystem::path path(row.path);
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

FileCleanupSheet::FileCleanupSheet(FileCleanupModel& model, FileCleanupModel::Trasher trasher,
                                   std::function<void(std::string)> toast,
                                   std::function<void(const std::string&)> reveal, QWidget* parent)
    : QDialog(parent),
      model_(model),
      trasher_(std::move(trasher)),
      toast_(std::move(toast)),
      reveal_(std::move(reveal)) {
  const auto scheme = desktopColorScheme();
  const auto& source = model_.source();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(source.title));
  setFixedWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  column->addLayout(storage_sheets::sheetHeader(source.symbol, source.tint, source.title,
                                                {cardLabel(source.intro, Tokens::Typography::body(), true)}));

  body_ = new QStackedWidget;
  body_->addWidget(storage_sheets::busyPage(240));
  auto* noAccess = new StartupUnavailableView("lock", source.noAccessTitle, source.noAccessDetail,
                                              uiText("Check Again"));
  connect(noAccess->button(), &QPushButton::clicked, this, [this] { model_.load(); });
  noAccess->setMinimumHeight(240);
  body_->addWidget(noAccess);
  auto* empty = new StartupUnavailableView("checkmark.circle", source.emptyTitle, "");
  empty->setMinimumHeight(240);
  body_->addWidget(empty);
  list_ = new QTreeWidget;
  list_->setMinimumHeight(280);
  list_->setRootIsDecorated(false);
  StorageStyle::styleTable(*list_);
  list_->setHeaderHidden(true);
  list_->setColumnCount(2);
  list_->setWordWrap(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->setColumnWidth(1, 90);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = list_->itemAt(at);
    if (!item) return;
    const auto path = item->data(0, Qt::UserRole).toString().toStdString();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(uiText("Show in Files")), [this, path] {
      if (reveal_) reveal_(path);
    });
    menu->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    model_.setTicked(item->data(0, Qt::UserRole).toString().toStdString(), item->checkState(0) == Qt::Checked);
  });
  body_->addWidget(list_);
  column->addWidget(body_, 1);

  const auto buttons = storage_sheets::buttonRow(spinner_, uiText("Move to Trash…"));
  footer_ = buttons.figures;
  move_ = buttons.action;
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  connect(move_, &QPushButton::clicked, this, [this] { model_.setConfirming(true); });
  column->addLayout(buttons.row);

  connect(&model_, &FileCleanupModel::changed, this, &FileCleanupSheet::refresh);
  // Escape and the window's close button are "Done".
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });
  refresh();
}

int FileCleanupSheet::page() const { return body_->currentIndex(); }

QMessageBox* FileCleanupSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void FileCleanupSheet::refresh() {
  using State = FileCleanupModel::State;
  const auto state = model_.state();
  int page = 0;
  if (state == State::noAccess) page = 1;
  if (state == State::loaded) page = model_.rows().empty() ? 2 : 3;
  body_->setCurrentIndex(page);
  if (state == State::loaded && model_.rows() != shownRows_) {
    shownRows_ = model_.rows();
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const auto& row : shownRows_) {
      auto* item = new QTreeWidgetItem(list_);
      item->setData(0, Qt::UserRole, QString::fromStdString(row.path));
      item->setText(0, QString::fromStdString(rowTitle(row) + "\n" + row.detail));
      item->setToolTip(0, plainToolTip(row.path));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setText(1, QString::fromStdString(core::Formatters::bytes(row.size)));
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      const auto lines = 1 + std::count(row.detail.begin(), row.detail.end(), '\n') + (row.detail.empty() ? 0 : 1);
      item->setSizeHint(0, QSize(0, static_cast<int>(lines) * list_->fontMetrics().lineSpacing() + 12));
    }
  }
  {
    const QSignalBlocker quiet(list_);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      auto* item = list_->topLevelItem(i);
      const bool ticked = model_.isTicked(item->data(0, Qt::UserRole).toString().toStdString());
      item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
  }
  spinner_->setVisible(model_.isMoving());
  footer_->setVisible(!model_.isMoving() && state == State::loaded);
  footer_->setText(QString::fromStdString(selectedText(model_.selectedBytes())));
  move_->setEnabled(!model_.selected().empty() && !model_.isMoving());
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void FileCleanupSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(confirmationTitle(model_.selectedBytes())));
  box->setInformativeText(QString::fromStdString(uiText("You can put everything back from the Trash.")));
  auto* confirm = box->addButton(QString::fromStdString(uiText("Move to Trash")), QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    model_.setConfirming(false);
    if (box->clickedButton() == confirm) model_.moveSelected(trasher_, toast_);
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
