#include "UI/Pages/Storage/LargestFilesTab.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageItemMenu.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

std::string largestFileFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

QIcon tintedSymbolIcon(std::string_view symbol, const QColor& tint) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, symbol, QRectF(0, 0, 32, 32), tint);
  return QIcon(pixmap);
}

}  // namespace

LargestFilesTab::LargestFilesTab(StorageModel& model, std::shared_ptr<const storage::StorageScan> scan, QWidget* parent)
    : QTreeWidget(parent), model_(model), scan_(std::move(scan)) {
  const auto scheme = desktopColorScheme();
  setRootIsDecorated(false);
  StorageStyle::styleTable(*this);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setTextElideMode(Qt::ElideMiddle);
  setHeaderLabels({QString::fromStdString(uiText("Name")), QString::fromStdString(uiText("Folder")),
                   QString::fromStdString(uiText("Kind")), QString::fromStdString(uiText("Size"))});
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::Stretch);
  setColumnWidth(2, 120);
  setColumnWidth(3, 76);
  for (const auto& node : scan_->largestFiles) {
    auto* item = new QTreeWidgetItem(this);
    const QColor tint = node->category ? StorageStyle::color(*node->category, scheme, Contrast::standard)
                                       : Tokens::Colors::secondaryLabel(scheme);
    item->setIcon(0, tintedSymbolIcon(StorageStyle::symbol(*node), tint));
    item->setText(0, QString::fromStdString(StorageStyle::displayName(*node)));
    item->setText(1, QString::fromStdString(core::Formatters::displayPath(largestFileFolder(node->path), scan_->home)));
    item->setToolTip(1, plainToolTip(node->path));
    item->setForeground(1, Tokens::Colors::secondaryLabel(scheme));
    item->setText(2, node->category ? QString::fromStdString(storage::title(*node->category)) : QString());
    item->setForeground(2, Tokens::Colors::secondaryLabel(scheme));
    item->setText(3, QString::fromStdString(core::Formatters::bytes(node->size)));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(node->isFileSystemItem() ? item->flags() | Qt::ItemIsDragEnabled
                                            : item->flags() & ~Qt::ItemIsDragEnabled);
  }
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    const auto index = static_cast<std::size_t>(indexOfTopLevelItem(item));
    if (index < scan_->largestFiles.size()) model_.setSelectedID(scan_->largestFiles[index]->id());
  });
  connect(&model_, &StorageModel::selectionChanged, this, &LargestFilesTab::showSelection);
  showSelection();
}

void LargestFilesTab::showSelection() {
  const auto& id = model_.selectedID();
  for (std::size_t i = 0; i < scan_->largestFiles.size(); ++i)
    if (id && scan_->largestFiles[i]->id() == *id) {
      auto* item = topLevelItem(static_cast<int>(i));
      if (currentItem() != item) setCurrentItem(item);
      return;
    }
  clearSelection();
}

void LargestFilesTab::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    model_.toggleQuickLook(scan_->largestFiles, nullptr);
    event->accept();
    return;
  }
  const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  if (erase && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    model_.trashSelection(scan_->largestFiles);
    event->accept();
    return;
  }
  if (erase) {
    event->ignore();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void LargestFilesTab::contextMenuEvent(QContextMenuEvent* event) {
  // A click's menu arrives through the viewport, its position already in the
  // viewport's coordinates; the menu key's arrives on the list itself and
  // is for the current row.
  const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  auto* item = fromKeyboard ? currentItem() : itemAt(event->pos());
  if (!item) return;
  const auto index = static_cast<std::size_t>(indexOfTopLevelItem(item));
  if (index >= scan_->largestFiles.size()) return;
  auto* menu = StorageItemMenu::make(model_, scan_->largestFiles[index], std::nullopt, true, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(fromKeyboard ? viewport()->mapToGlobal(visualItemRect(item).center()) : event->globalPos());
}

QStringList LargestFilesTab::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* LargestFilesTab::mimeData(const QList<QTreeWidgetItem*>& items) const {
  QList<QUrl> urls;
  for (auto* item : items) {
    const auto index = static_cast<std::size_t>(indexOfTopLevelItem(item));
    if (index < scan_->largestFiles.size() && scan_->largestFiles[index]->isFileSystemItem())
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(scan_->largestFiles[index]->path)));
  }
  if (urls.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

}  // namespace ombrelith::ui
