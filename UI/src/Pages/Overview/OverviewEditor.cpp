/*
 * Builds the dialog that reorders and hides tiles. It keeps no layout of its own: each change
 * reads the current one through read_, derives a new one and hands it to write_ in apply(), which
 * then queues a rebuild of the list from what read_ returns. Drags, the row menu, the checkboxes,
 * the reset button and the screen reader actions all meet in apply(). The constructor must have
 * made reset_ and listHolder_ before the first rebuild().
 */
#include "UI/Pages/Overview/OverviewEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/SidebarItem.h"

namespace ombrelith::ui {

namespace {

constexpr int editorWidth = 420;

// The list's plate: the secondary background in the card shape.
class EditorListPlate : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tokens::Colors::cardBackground(desktopColorScheme()));
    painter.drawPath(Tokens::Shapes::card(QRectF(rect())));
  }
};

QString editorMoveUpText() {
  // Translator: Edit Overview: moves a tile earlier
  return QString::fromStdString(uiText("Move Up"));
}
QString editorMoveDownText() {
  // Translator: Edit Overview: moves a tile later
  return QString::fromStdString(uiText("Move Down"));
}

// Declared ahead because EditorRow's constructor installs this factory, while its body needs
// EditorRowAccessible, which in turn needs EditorRow.
QAccessibleInterface* editorRowAccessible(const QString& className, QObject* object);

// A row that offers its tile's menu, and moving it one place to screen
// readers (the drag needs a pointer).
class EditorRow : public QWidget {
 public:
  EditorRow(std::function<void(QPoint)> menu, std::function<void(int)> moveBy)
      : menu_(std::move(menu)), moveBy_(std::move(moveBy)) {
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first row and not again for later ones. The comma expression gives the void call a value to
    // store.
    static const bool installed = (QAccessible::installFactory(editorRowAccessible), true);
    (void)installed;
  }
  void moveBy(int offset) const { moveBy_(offset); }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override { menu_(event->globalPos()); }

 private:
  std::function<void(QPoint)> menu_;
  std::function<void(int)> moveBy_;
};

// The row as one element with two named actions beside the usual ones.
class EditorRowAccessible : public QAccessibleWidget {
 public:
  explicit EditorRowAccessible(EditorRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

  QStringList actionNames() const override {
    // The translated text serves as both the action's key and its label, so doAction() and
    // localizedActionName() must compare against the same two functions.
    return QAccessibleWidget::actionNames() << editorMoveUpText() << editorMoveDownText();
  }
  QString localizedActionName(const QString& name) const override {
    if (name == editorMoveUpText() || name == editorMoveDownText()) return name;
    return QAccessibleWidget::localizedActionName(name);
  }
  void doAction(const QString& name) override {
    // The cast holds because the factory creates this interface for nothing but an EditorRow.
    auto* row = static_cast<EditorRow*>(widget());
    if (name == editorMoveUpText())
      row->moveBy(-1);
    else if (name == editorMoveDownText())
      row->moveBy(1);
    else
      QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* editorRowAccessible(const QString&, QObject* object) {
  // A null result tells Qt that this factory does not handle the object, so that other widgets
  // keep their usual accessibility interface.
  if (auto* row = dynamic_cast<EditorRow*>(object)) return new EditorRowAccessible(row);
  return nullptr;
}

}  // namespace

OverviewEditor::OverviewEditor(Read read, Write write, bool hasBattery, QWidget* parent)
    : QDialog(parent), read_(std::move(read)), write_(std::move(write)), hasBattery_(hasBattery) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  // Translator: Sheet title: reorder or hide Overview's tiles
  setWindowTitle(QString::fromStdString(uiText("Edit Overview")));
  setFixedWidth(editorWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->setSizeConstraint(QLayout::SetMinAndMaxSize);

  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* title = new QLabel(QString::fromStdString(uiText("Edit Overview")));
  title->setFont(Tokens::Typography::title2Semibold());
  auto* hint = new QLabel(QString::fromStdString(
      uiText("Drag tiles into the order you like, and switch off what you don't need. Tiles on Overview drag the same "
             "way.")));
  hint->setFont(Tokens::Typography::subheadline());
  hint->setWordWrap(true);
  hint->setTextFormat(Qt::PlainText);
  auto hintPalette = hint->palette();
  hintPalette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  hint->setPalette(hintPalette);
  header->addWidget(title);
  header->addWidget(hint);
  column->addLayout(header);

  auto* plate = new EditorListPlate;
  listHolder_ = new QVBoxLayout(plate);
  listHolder_->setContentsMargins(0, 4, 0, 4);
  column->addWidget(plate);

  auto* footer = new QHBoxLayout;
  // Translator: Customize: undoes every choice
  reset_ = new QPushButton(QString::fromStdString(uiText("Back to the Defaults")));
  // Push buttons in a dialog are auto-default, so Return would press this one while it has the
  // focus. Turning that off leaves Return to Done.
  reset_->setAutoDefault(false);
  connect(reset_, &QPushButton::clicked, this, &OverviewEditor::resetToDefaults);
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(reset_);
  footer->addStretch(1);
  footer->addWidget(done);
  column->addLayout(footer);
  rebuild();
}

bool OverviewEditor::canReset() const { return !read_().isStandard(); }

// Stores the layout at once but rebuilds later. Two changes within the same turn of the event loop
// give two writes and one rebuild, which reads the second result.
void OverviewEditor::apply(const OverviewLayout& next) {
  write_(next);
  // A drop arrives from inside the list: build the new one afterwards.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // With this dialog as the timer's context, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    rebuild();
  });
}

void OverviewEditor::setShown(OverviewTile tile, bool shown) { apply(read_().setting(tile, shown)); }
void OverviewEditor::move(OverviewTile tile, int offset) { apply(OverviewEditing::move(read_(), tile, offset)); }
void OverviewEditor::moveToTop(OverviewTile tile) { apply(read_().movingToTop(tile)); }
void OverviewEditor::resetToDefaults() { apply(OverviewLayout::standard()); }
// The index is a place in the list without the dragged tile, which is how moving() counts after
// taking the tile out.
void OverviewEditor::dropped(OverviewTile tile, std::size_t index) {
  apply(read_().moving(tile, static_cast<std::ptrdiff_t>(index)));
}

// Replaces the whole list instead of patching rows, so order, title colours and checkboxes come
// from one reading of the layout.
void OverviewEditor::rebuild() {
  const auto layout = read_();
  reset_->setEnabled(!layout.isStandard());
  // There is no list on the first call. Later the old one leaves the screen immediately, while its
  // deletion waits for the event loop in case its own code is still running.
  if (list_) {
    listHolder_->removeWidget(list_);
    list_->hide();
    list_->deleteLater();
  }
  // The list takes the full order, hidden tiles included, since this is where a hidden tile is
  // switched on again.
  auto* stack = new ReorderableStack<OverviewTile>(
      layout.order, 0, 12.0, [this](const OverviewTile& tile, std::size_t index) { dropped(tile, index); },
      [this](const OverviewTile& tile) { return row(tile); });
  stack->setScheme(desktopColorScheme());
  list_ = stack;
  listHolder_->addWidget(list_);
}

QWidget* OverviewEditor::row(OverviewTile tile) {
  const auto scheme = desktopColorScheme();
  const auto layout = read_();
  const bool shown = !layout.hidden.contains(tile);
  auto* row = new EditorRow(
      [this, tile](QPoint at) {
        // Read when the menu opens, not when the row was built, so the enabled state follows the
        // layout as stored at that moment.
        const auto current = read_();
        QMenu menu(this);
        auto* up = menu.addAction(editorMoveUpText(), this, [this, tile] { move(tile, -1); });
        // The first tile has place 0, and 0 - 1 falls outside the order, so Move Up is disabled
        // there. Move Down is disabled on the last tile in the same way.
        up->setEnabled(OverviewEditing::canMove(current, tile, -1));
        auto* down = menu.addAction(editorMoveDownText(), this, [this, tile] { move(tile, 1); });
        down->setEnabled(OverviewEditing::canMove(current, tile, 1));
        // Translator: Overview tile menu
        auto* top =
            menu.addAction(QString::fromStdString(uiText("Move to Top")), this, [this, tile] { moveToTop(tile); });
        // A tile that can go one place up can also go to the top, so both entries share one
        // condition.
        top->setEnabled(OverviewEditing::canMove(current, tile, -1));
        menu.exec(at);
      },
      [this, tile](int offset) {
        // Past either end the action simply has no effect.
        if (OverviewEditing::canMove(read_(), tile, offset)) move(tile, offset);
      });
  row->setObjectName(QString::fromLatin1(OverviewTiles::id(tile)));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(12);
  auto* grip = new RowSymbol("line.3.horizontal", Tokens::Colors::separator(scheme));
  grip->setScheme(scheme);
  line->addWidget(grip);
  // Tiles with a metric tab take that page's tint. The cast relies on the sidebar's metric entries
  // keeping the order of MetricTab two values further on: tab value 0 becomes item value 2.
  // Reordering either enum would mix up the colours.
  std::optional<QColor> tint;
  if (const auto tab = OverviewTiles::metricTab(tile))
    tint = ui::tint(static_cast<SidebarItem>(static_cast<int>(*tab) + 2), scheme);
  else
    tint = Tokens::Colors::secondaryLabel(scheme);
  auto* symbol = new RowSymbol(std::string(OverviewTiles::symbol(tile)), tint);
  symbol->setScheme(scheme);
  symbol->setFixedWidth(20);
  line->addWidget(symbol);
  const auto titleText = QString::fromStdString(OverviewTiles::title(tile, hasBattery_));
  auto* title = new QLabel(titleText);
  title->setTextFormat(Qt::PlainText);
  auto titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText,
                        shown ? Tokens::Colors::label(scheme) : Tokens::Colors::secondaryLabel(scheme));
  title->setPalette(titlePalette);
  line->addWidget(title);
  if (OverviewTiles::isFullWidth(tile)) {
    // Translator: Edit Overview: a tile that spans the page
    auto* wide = new QLabel(QString::fromStdString(uiText("Full width")));
    wide->setFont(Tokens::Typography::caption2());
    auto widePalette = wide->palette();
    widePalette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    wide->setPalette(widePalette);
    line->addWidget(wide);
  }
  line->addStretch(1);
  auto* toggle = new QCheckBox;
  // Set before toggled is connected. The other way round, building the row of a shown tile would
  // itself count as a change, write the layout and queue another rebuild.
  toggle->setChecked(shown);
  toggle->setAccessibleName(titleText);
  connect(toggle, &QCheckBox::toggled, this, [this, tile](bool on) { setShown(tile, on); });
  line->addWidget(toggle);
  row->setAccessibleName(titleText);
  return row;
}

}  // namespace ombrelith::ui
