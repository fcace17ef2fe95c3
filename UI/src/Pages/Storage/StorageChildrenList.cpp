/*
 * Lists the children of the focused folder, with drawn size, share bar and row actions. The
 * storage model owns focus, hover and selection; reload copies the folder's children into a small
 * row model together with their tints and rebuilds the list of accessible parts. The delegate
 * paints from that copy, and the mouse, tooltip and accessibility code finds the drawn buttons
 * through actionRects. Selection travels both ways: a new current row is written to the storage
 * model, and showSelection brings the model's choice back into the view.
 */
#include "UI/Pages/Storage/StorageChildrenList.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Paths.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Storage/StorageItemMenu.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

// Both the delegate's paint and actionRects measure with these, so the drawn buttons and their
// click areas move together.
constexpr int rowSizeWidth = 76, rowBarWidth = 56, rowMinBarWidth = 20, rowSymbolWidth = 20, rowSpacing = 8, rowButtonSize = 20;

// The rows as last loaded. Nodes and tints are parallel: entry i of one belongs to entry i of the
// other, so they are replaced together in reset.
class StorageRowsModel final : public QAbstractListModel {
 public:
  std::vector<storage::NodeRef> nodes;
  std::vector<QColor> tints;
  std::string home;

  void reset(std::vector<storage::NodeRef> n, std::vector<QColor> t, std::string h) {
    // The reset makes the view drop its old indexes and its current row, so the selection has to
    // be shown again afterwards.
    beginResetModel();
    nodes = std::move(n);
    tints = std::move(t);
    home = std::move(h);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat list: a row has no children of its own.
    return parent.isValid() ? 0 : static_cast<int>(nodes.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const auto& node = *nodes[static_cast<std::size_t>(index.row())];
    // The delegate draws name and size itself; this text is what accessiblePart reports for the
    // row.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return QString::fromStdString(StorageStyle::displayName(node) + ", " + core::Formatters::bytes(node.size));
    if (role == Qt::ToolTipRole) return plainToolTip(core::Formatters::displayPath(node.path, home));
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    auto flags = QAbstractListModel::flags(index);
    // Rows that stand for no item on disk have no path to hand over, so they cannot be dragged.
    if (index.isValid() && nodes[static_cast<std::size_t>(index.row())]->isFileSystemItem())
      flags |= Qt::ItemIsDragEnabled;
    return flags;
  }
  QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    QList<QUrl> urls;
    for (const auto& index : indexes) {
      const auto& node = *nodes[static_cast<std::size_t>(index.row())];
      if (node.isFileSystemItem()) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(node.path)));
    }
    // With no data the view starts no drag.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
  }
};

// Paints a row from the outside in. The symbol stands at the left, then `right` moves leftwards
// past the size, the share bar and the actions, and the name gets what is left.
class StorageRowDelegate final : public QStyledItemDelegate {
 public:
  StorageRowDelegate(StorageChildrenList& list, StorageModel& model) : QStyledItemDelegate(&list), list_(list), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, StorageChildrenList::rowHeight};
  }

  // In a wide row from 0 to 399 the padding puts `right` at 391. The size moves it to 307, the bar
  // of 56 to 243 and the actions to 191. The name starts at 36, after the symbol, and so has 155.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto row = static_cast<std::size_t>(index.row());
    const auto& node = *list_.rows()[row];
    const auto scheme = desktopColorScheme();
    const auto contrast = list_.contrast();
    const QColor tint = list_.tint(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect rect = option.rect.adjusted(8, 0, -8, 0);
    // The hovered slice's row, then the selection.
    std::optional<std::string> hoveredPath;
    if (const auto& hovered = model_.hovered())
      if (const auto* hoveredNode = hovered->node()) hoveredPath = hoveredNode->path;
    // Painted before the selection, so the selection colour lies on top when a row is both.
    if (StorageChildrenList::isHighlighted(node, hoveredPath)) {
      QColor wash = tint;
      wash.setAlphaF(contrast == Contrast::increased ? 0.3 : 0.15);
      painter->fillRect(option.rect, wash);
    }
    if (option.state & QStyle::State_Selected)
      painter->fillRect(option.rect, Tokens::Surfaces::selection(scheme, contrast));
    const bool unreadable = node.kind == storage::StorageNode::Kind::unreadable;
    Symbols::paint(*painter, StorageStyle::symbol(node),
                   QRectF(rect.left(), rect.center().y() - 8, rowSymbolWidth, 16),
                   unreadable ? Tokens::Colors::secondaryLabel(scheme) : tint);
    int right = rect.right();
    painter->setFont(Tokens::Typography::body());
    if (unreadable) {
      const QString text = QString::fromStdString(uiText("Not readable"));
      const int width = painter->fontMetrics().horizontalAdvance(text);
      painter->setPen(Tokens::Colors::secondaryLabel(scheme));
      painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter, text);
      right -= width + rowSpacing;
    } else {
      QFont digits = Tokens::Typography::bodyMonospaced();
      painter->setFont(digits);
      painter->setPen(Tokens::Colors::label(scheme));
      painter->drawText(QRect(right - rowSizeWidth, rect.top(), rowSizeWidth, rect.height()),
                        Qt::AlignVCenter | Qt::AlignRight, QString::fromStdString(core::Formatters::bytes(node.size)));
      right -= rowSizeWidth + rowSpacing;
      if (!list_.compact()) {
        // With no focused folder the total is 0, which shareFraction turns into an empty bar.
        const auto total = model_.focusedNode() ? model_.focusedNode()->size : 0;
        // A quarter of the room that is left, kept between 20 and 56: with 120 left the bar is 30
        // wide. actionRects repeats this sum, so change both together.
        const int width = std::clamp((right - rect.left()) / 4, rowMinBarWidth, rowBarWidth);
        StorageChildrenList::paintShareBar(*painter, QRectF(right - width, rect.center().y() - 2, width, 4),
                                           StorageChildrenList::shareFraction(node.size, total), tint, scheme,
                                           contrast);
        right -= width + rowSpacing;
      }
    }
    // The row actions: only on folders and files, only under the pointer;
    // the wide layout keeps their room on every such row.
    if (node.isFileSystemItem()) {
      const bool underPointer = list_.pointerRow() == node.path;
      if (underPointer) {
        const auto [reveal, trash] = list_.actionRects(option.rect);
        Symbols::paint(*painter, "magnifyingglass.circle", reveal, Tokens::Colors::secondaryLabel(scheme));
        Symbols::paint(*painter, "trash", trash, Tokens::Colors::secondaryLabel(scheme));
      }
      // A compact row gives the name this room until the pointer arrives, and then cuts it
      // shorter. In the wide layout the name does not shift.
      if (underPointer || !list_.compact()) right -= 2 * rowButtonSize + 4 + rowSpacing;
    }
    painter->setFont(Tokens::Typography::body());
    painter->setPen(Tokens::Colors::label(scheme));
    const int nameLeft = rect.left() + rowSymbolWidth + rowSpacing;
    // In a very narrow row `right` can fall below the name's start; the width then stays at 0.
    const QRect nameRect(nameLeft, rect.top(), std::max(0, right - nameLeft), rect.height());
    painter->drawText(nameRect, Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(QString::fromStdString(StorageStyle::displayName(node)),
                                                        Qt::ElideMiddle, nameRect.width()));
    painter->restore();
  }

 private:
  StorageChildrenList& list_;
  StorageModel& model_;
};

}  // namespace

// A row lights up for its own path and for what lies below it. The added slash keeps names apart:
// /a/docs matches /a/docs/x but not /a/docs2.
bool StorageChildrenList::isHighlighted(const storage::StorageNode& node,
                                        const std::optional<std::string>& hoveredPath) {
  if (!hoveredPath || node.kind == storage::StorageNode::Kind::smallFiles) return false;
  return *hoveredPath == node.path || hoveredPath->starts_with(node.path + "/");
}

double StorageChildrenList::shareFraction(std::uint64_t size, std::uint64_t total) {
  return total == 0 ? 0 : static_cast<double>(size) / static_cast<double>(total);
}

// Draws the full track first and the filled part over it. A fraction of 0.25 fills 14 of 56, one
// above 1 fills the track and no more, and 0 or less leaves it bare. The categories table uses
// this bar too.
void StorageChildrenList::paintShareBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& tint,
                                        ColorScheme scheme, Contrast) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Tokens::Colors::quaternaryFill(scheme));
  painter.drawPath(Tokens::Shapes::capsule(rect));
  if (fraction > 0 && !std::isnan(fraction)) {
    painter.setBrush(tint);
    painter.drawPath(Tokens::Shapes::capsule(QRectF(rect.left(), rect.top(), rect.width() * std::min(fraction, 1.0),
                                                    rect.height())));
  }
  painter.restore();
}

StorageChildrenList::StorageChildrenList(StorageModel& model, QWidget* parent)
    : QListView(parent), model_(model), rows_(new StorageRowsModel) {
  rows_->setParent(this);
  // Comes before the connection to selectionModel() below, because setModel gives the view a new
  // selection model.
  setModel(rows_);
  setItemDelegate(new StorageRowDelegate(*this, model_));
  // Without tracking, mouse moves arrive only while a button is held, and the row actions would
  // not appear on hover.
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  // Holds because the delegate's sizeHint gives the same size for each row.
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(&model_, &StorageModel::mapChanged, this, &StorageChildrenList::reload);
  // Rows are painted on the viewport, so that is the widget to update; qOverload picks the update
  // without arguments.
  connect(&model_, &StorageModel::hoveredChanged, viewport(), qOverload<>(&QWidget::update));
  connect(&model_, &StorageModel::selectionChanged, this, &StorageChildrenList::showSelection);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    // An invalid index is not passed on, so losing the current row leaves the storage model's
    // selection as it was.
    if (index.isValid()) model_.setSelectedID(rows()[static_cast<std::size_t>(index.row())]->id());
  });
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) model_.focus(rows()[static_cast<std::size_t>(index.row())]);
  });
  reload();
  followContrast(this, [this](Contrast contrast) {
    if (contrast != contrast_) setContrast(contrast);
  });
}

// The reference points into the row model and its contents change with the next reload. Copy the
// node if it must outlive that.
const std::vector<storage::NodeRef>& StorageChildrenList::rows() const {
  return static_cast<StorageRowsModel*>(rows_)->nodes;
}

// A row beyond the tints gives an invalid colour.
QColor StorageChildrenList::tint(std::size_t row) const {
  const auto& tints = static_cast<StorageRowsModel*>(rows_)->tints;
  return row < tints.size() ? tints[row] : QColor();
}

// Tints are worked out for one contrast while loading, so a repaint alone would keep the old ones.
void StorageChildrenList::setContrast(Contrast contrast) {
  contrast_ = contrast;
  reload();
}

// Runs for a new map and for a new contrast. With no focused folder it leaves the list empty.
void StorageChildrenList::reload() {
  std::vector<storage::NodeRef> nodes;
  std::vector<QColor> tints;
  if (const auto folder = model_.focusedNode()) {
    nodes = folder->children();
    // The branch map is read once per update, not once per row.
    const auto branches = model_.branches();
    const auto scheme = desktopColorScheme();
    for (const auto& node : nodes) {
      const auto branch = branches.find(node->id());
      // A node without an entry in the branch map gets the dimmed colour, so the tints stay as
      // long as the nodes.
      tints.push_back(branch == branches.end() ? StorageStyle::dimmed(scheme, contrast_)
                                               : StorageStyle::branchColor(branch->second, scheme, contrast_));
    }
  }
  parts_.clear();
  // Has to run before the nodes are moved into the row model. A file system row followed by a row
  // of another kind gives the parts row 0, reveal 0, trash 0, row 1.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    parts_.emplace_back(i, PartKind::row);
    if (nodes[i]->isFileSystemItem()) {
      parts_.emplace_back(i, PartKind::reveal);
      parts_.emplace_back(i, PartKind::trash);
    }
  }
  std::string home = model_.scanner() ? model_.scanner()->home().string() : core::homeDirectory().string();
  static_cast<StorageRowsModel*>(rows_)->reset(std::move(nodes), std::move(tints), std::move(home));
  showSelection();
  // Tells assistive technology that the parts have changed, and skips the work when none is
  // listening.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
}

namespace {

const QString& revealText() {
  static const QString text = QString::fromStdString(uiText("Show in Files"));
  return text;
}

const QString& trashText() {
  static const QString text = QString::fromStdString(uiText("Move to Trash…"));
  return text;
}

}  // namespace

// The index counts parts, not rows, because one row can contribute up to three. An index out of
// range gives nothing. Rectangles are moved by the viewport's position, from its coordinates into
// those of the list.
std::optional<AccessiblePart> StorageChildrenList::accessiblePart(int index) const {
  if (index < 0 || index >= static_cast<int>(parts_.size())) return std::nullopt;
  const auto [row, kind] = parts_[static_cast<std::size_t>(index)];
  if (row >= rows().size()) return std::nullopt;
  const auto node = rows()[row];
  const auto modelIndex = rows_->index(static_cast<int>(row));
  const QRect rowRect = visualRect(modelIndex).translated(viewport()->pos());
  if (kind == PartKind::row)
    return AccessiblePart{
        QAccessible::ListItem,
        rows_->data(modelIndex, Qt::DisplayRole).toString(),
        {},
        rowRect,
        QString::fromStdString(core::Formatters::displayPath(node->path, static_cast<StorageRowsModel*>(rows_)->home)),
        nullptr};
  // Works from the untranslated row, so each button is shifted to list coordinates just once,
  // below.
  const auto [reveal, trash] = actionRects(visualRect(modelIndex));
  if (kind == PartKind::reveal)
    return AccessiblePart{
        // The lambda holds the node itself, so it still acts on the same item when the rows have
        // been reloaded since.
        QAccessible::Button, revealText(), {}, reveal.translated(viewport()->pos()), {}, [this, node] {
          model_.revealInFiles(node->path);
        }};
  return AccessiblePart{QAccessible::Button, trashText(), {}, trash.translated(viewport()->pos()), {}, [this, node] {
                          model_.askToTrash(node->path, node->name, node->size);
                        }};
}

bool StorageChildrenList::viewportEvent(QEvent* event) {
  // Over a row's drawn buttons the tooltip names the button; elsewhere the
  // row's own tooltip, its path, shows.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto index = indexAt(help->pos());
    if (index.isValid()) {
      const auto& node = rows()[static_cast<std::size_t>(index.row())];
      // The buttons are drawn only on the pointer's row, so elsewhere their places must not
      // answer.
      if (node->isFileSystemItem() && pointerRow_ == node->path) {
        const auto [reveal, trash] = actionRects(visualRect(index));
        if (reveal.contains(help->pos()) || trash.contains(help->pos())) {
          // The rectangle makes the tooltip go away once the pointer leaves that button, so the
          // two texts do not get mixed up.
          QToolTip::showText(help->globalPos(), reveal.contains(help->pos()) ? revealText() : trashText(), viewport(),
                             reveal.contains(help->pos()) ? reveal : trash);
          return true;
        }
      }
    }
  }
  return QListView::viewportEvent(event);
}

// Clearing the selection at the end leaves the current index alone, so nothing is written back to
// the storage model.
void StorageChildrenList::showSelection() {
  const auto& id = model_.selectedID();
  const auto& nodes = rows();
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (id && nodes[i]->id() == *id) {
      const auto index = rows_->index(static_cast<int>(i));
      // Skips a row that is already current, since this also runs in answer to the view's own
      // change.
      if (currentIndex() != index) setCurrentIndex(index);
      return;
    }
  // A selection that names no row of this folder selects nothing.
  selectionModel()->clearSelection();
}

// Takes the full row, so it subtracts the padding of 8 that paint has already removed. For a wide
// row from 0 to 399: 399 - 8 - 76 - 8 = 307, less 64 for bar and spacing is 243. Trash then starts
// at 223 and reveal at 199, with 4 between them.
std::pair<QRect, QRect> StorageChildrenList::actionRects(const QRect& row) const {
  int right = row.right() - 8 - rowSizeWidth - rowSpacing;
  if (!compact()) right -= std::clamp((right - row.left() - 8) / 4, rowMinBarWidth, rowBarWidth) + rowSpacing;
  const int top = row.center().y() - rowButtonSize / 2;
  const QRect trash(right - rowButtonSize, top, rowButtonSize, rowButtonSize);
  const QRect reveal(right - 2 * rowButtonSize - 4, top, rowButtonSize, rowButtonSize);
  return {reveal, trash};
}

// Moves within one row change nothing and cause no repaint. A path is kept instead of a row
// number, so a reload cannot make it point at a different item.
void StorageChildrenList::setPointerRow(std::optional<std::string> path) {
  if (path == pointerRow_) return;
  pointerRow_ = std::move(path);
  viewport()->update();
}

// Null when the pointer is on no row, when the kept path is no longer listed, or when it belongs
// to a small-files row.
storage::NodeRef StorageChildrenList::pointerNode() const {
  if (!pointerRow_) return nullptr;
  for (const auto& node : rows())
    if (node->path == *pointerRow_ && node->kind != storage::StorageNode::Kind::smallFiles) return node;
  return nullptr;
}

void StorageChildrenList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Passes the row under the pointer along with the rows, or null when there is none.
    model_.toggleQuickLook(rows(), pointerNode());
    event->accept();
    return;
  }
  // Return opens the current row's folder, as a double click does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    model_.focus(rows()[static_cast<std::size_t>(currentIndex().row())]);
    event->accept();
    return;
  }
  const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  // The keypad flag is masked out so that the keypad's Delete counts too. The comparison is exact:
  // with Shift held as well, nothing is trashed.
  if (erase && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    model_.trashSelection(rows());
    event->accept();
    return;
  }
  if (erase) {
    // Ignoring the event lets the parent widget have it.
    event->ignore();
    return;
  }
  QListView::keyPressEvent(event);
}

void StorageChildrenList::mouseMoveEvent(QMouseEvent* event) {
  const auto index = indexAt(event->position().toPoint());
  setPointerRow(index.isValid() ? std::optional(rows()[static_cast<std::size_t>(index.row())]->path) : std::nullopt);
  QListView::mouseMoveEvent(event);
}

// A release on a drawn button runs its action and returns, so QListView does not also treat it as
// a release on the row.
void StorageChildrenList::mouseReleaseEvent(QMouseEvent* event) {
  const auto index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const auto& node = rows()[static_cast<std::size_t>(index.row())];
    // Stops a release from triggering a button that is not drawn on this row.
    if (node->isFileSystemItem() && pointerRow_ == node->path) {
      const auto [reveal, trash] = actionRects(visualRect(index));
      if (reveal.contains(event->position().toPoint())) {
        model_.revealInFiles(node->path);
        return;
      }
      if (trash.contains(event->position().toPoint())) {
        model_.askToTrash(node->path, node->name, node->size);
        return;
      }
    }
  }
  QListView::mouseReleaseEvent(event);
}

void StorageChildrenList::leaveEvent(QEvent* event) {
  // No further move event comes once the pointer has left, so the actions would otherwise stay
  // drawn on the last row.
  setPointerRow(std::nullopt);
  QListView::leaveEvent(event);
}

void StorageChildrenList::contextMenuEvent(QContextMenuEvent* event) {
  const auto index = indexAt(event->pos());
  if (!index.isValid()) return;
  auto* menu = StorageItemMenu::make(model_, rows()[static_cast<std::size_t>(index.row())], std::nullopt, true, this);
  // popup returns at once, so the menu has to delete itself when it closes; without this each menu
  // would live as long as the list.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void StorageChildrenList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // The bar's width, the actions and the cut of the name depend on the row's width, so the whole
  // viewport is drawn again.
  viewport()->update();
}

}  // namespace ombrelith::ui
