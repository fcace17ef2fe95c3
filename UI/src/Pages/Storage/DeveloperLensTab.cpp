/*
 * Shows the developer data that StorageModel found as a table under a summary card, or a
 * placeholder when there is none. The constructor builds the lasting widgets and connects
 * lensChanged to reload(), which rewrites the headline and rebuilds the rows from
 * developerItems(). Row buttons and the context menu offer the same two actions, and both hand
 * them to the model. The menu finds its entry by row position, so the table must keep the model's
 * order.
 */
#include "UI/Pages/Storage/DeveloperLensTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

// Draws the card's plate beneath its child widgets. The color scheme is read at each paint, so a
// repaint picks up a change of scheme.
class DeveloperCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// A path ending in a slash has no file name, so its parent is taken first: /work/app/target/
// becomes /work/app/target and gives target. The root folder gives an empty name.
std::string developerItemName(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// The note's Markdown (commands in backticks show as code); a note that
// does not read as Markdown shows as it is.
QString noteHtml(const std::string& note) {
  QTextDocument document;
  document.setMarkdown(QString::fromStdString(note), QTextDocument::MarkdownDialectGitHub);
  const auto html = document.toHtml();
  // The label that shows this reads rich text, so a note used as it is must be escaped, or its
  // angle brackets would be taken for tags.
  return html.isEmpty() ? QString::fromStdString(note).toHtmlEscaped() : html;
}

}  // namespace

// Returns early during a measurement, so no partial total is shown. Otherwise it adds up the
// sizes: items of 2 GB and 500 MB make 2.5 GB in 2 places.
std::string DeveloperLensTab::headline(const StorageModel& model) {
  if (model.isLoadingLens()) return uiText("Measuring developer folders…");
  std::uint64_t total = 0;
  for (const auto& item : model.developerItems()) total += item.size;
  // The count is cast to a signed 64-bit integer to match the %lld in the text.
  return uiText("%@ of developer data in %lld places", core::Formatters::bytes(total),
                static_cast<std::int64_t>(model.developerItems().size()));
}

DeveloperLensTab::DeveloperLensTab(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const auto scheme = desktopColorScheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  auto* card = new DeveloperCard;
  auto* row = new QHBoxLayout(card);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  headline_ = new QLabel;
  headline_->setFont(Tokens::Typography::headline());
  texts->addWidget(headline_);
  auto* about = new QLabel(QString::fromStdString(StorageStyle::developerText()));
  about->setWordWrap(true);
  about->setFont(Tokens::Typography::subheadline());
  QPalette secondary = about->palette();
  secondary.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  about->setPalette(secondary);
  texts->addWidget(about);
  // The stretch gives the texts all spare width, while the spinner keeps its 60 pixels.
  row->addLayout(texts, 1);
  auto* spinner = new QProgressBar;
  // A range of 0 to 0 makes the bar an endless busy animation, which suits a measurement with no
  // known length.
  spinner->setRange(0, 0);
  spinner->setFixedWidth(60);
  spinner->setTextVisible(false);
  spinner_ = spinner;
  row->addWidget(spinner_, 0, Qt::AlignTop);
  column->addWidget(card);

  table_ = new QTreeWidget;
  table_->setRootIsDecorated(false);
  StorageStyle::styleTable(*table_);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setHeaderLabels({QString::fromStdString(uiText("Location")), QString::fromStdString(uiText("Size")),
                           QString::fromStdString(uiText("Rebuilding")), QString()});
  table_->header()->setSectionsClickable(false);
  // The last column holds only the row buttons and must not grow. Columns 0 and 2 share the spare
  // width, while 1 and 3 keep the widths set below.
  table_->header()->setStretchLastSection(false);
  table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->setColumnWidth(1, 76);
  table_->setColumnWidth(3, 56);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = table_->itemAt(at);
    if (!item) return;
    // A row that is not found gives -1, which becomes a huge number in the unsigned cast, so the
    // range check below turns it away too. That check also covers a model whose list has become
    // shorter than the table.
    const auto index = static_cast<std::size_t>(table_->indexOfTopLevelItem(item));
    if (index >= model_.developerItems().size()) return;
    // A copy, because the menu stays open after this handler returns and the model may replace its
    // items before an action is chosen.
    const auto entry = model_.developerItems()[index];
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(uiText("Show in Files")), [this, entry] { model_.revealInFiles(entry.path); });
    menu->addSeparator();
    menu->addAction(QString::fromStdString(uiText("Move to Trash…")), [this, entry] {
      model_.askToTrash(entry.path, developerItemName(entry.path), entry.size, entry.note);
    });
    // A scroll area reports this point in viewport coordinates. Mapping it through the table
    // itself would shift the menu by the header's height.
    menu->popup(table_->viewport()->mapToGlobal(at));
  });
  column->addWidget(table_, 1);
  placeholder_ = new StartupUnavailableView(
      "hammer", uiText("No developer data found"),
      uiText("Build products, emulators, node_modules, and package caches show up here when they exist."));
  // Shares the column's stretch with the table; reload() shows one of the two at a time.
  column->addWidget(placeholder_, 1);
  connect(&model_, &StorageModel::lensChanged, this, &DeveloperLensTab::reload);
  // The signal covers only later changes, so the first fill is done here.
  reload();
}

// Asks for the widget's own hidden flag. isVisible() would also be false whenever the tab itself
// is not on screen.
bool DeveloperLensTab::showsPlaceholder() const { return !placeholder_->isHidden(); }

void DeveloperLensTab::reload() {
  const auto scheme = desktopColorScheme();
  headline_->setText(QString::fromStdString(headline(model_)));
  spinner_->setVisible(model_.isLoadingLens());
  // Nothing counts as empty during a measurement: the table stays up, even without rows, until the
  // result is known.
  const bool empty = !model_.isLoadingLens() && model_.developerItems().empty();
  placeholder_->setVisible(empty);
  table_->setVisible(!empty);
  table_->clear();
  // The model may have no scanner; the paths are then formatted with an empty home.
  const auto home = model_.scanner() ? model_.scanner()->home().string() : std::string();
  for (const auto& entry : model_.developerItems()) {
    // Creating the item with the table as parent appends it, so row n stands for entry n, as the
    // context menu expects.
    auto* item = new QTreeWidgetItem(table_);
    auto* location = new QWidget;
    auto* row = new QHBoxLayout(location);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(StorageStyle::symbolPixmap(entry.symbol, Tokens::Colors::accent(scheme), 16));
    symbol->setFixedWidth(20);
    row->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = new QLabel(QString::fromStdString(entry.title));
    // Left to itself a QLabel guesses the format, and a name with angle brackets could be shown as
    // rich text. The path below is set to plain text for the same reason.
    title->setTextFormat(Qt::PlainText);
    title->setFont(Tokens::Typography::headline());
    names->addWidget(title);
    auto* path = new QLabel(QString::fromStdString(core::Formatters::displayPath(entry.path, home)));
    path->setTextFormat(Qt::PlainText);
    path->setFont(Tokens::Typography::subheadline());
    QPalette secondary = path->palette();
    secondary.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    path->setPalette(secondary);
    names->addWidget(path);
    row->addLayout(names, 1);
    location->setToolTip(plainToolTip(entry.path));
    table_->setItemWidget(item, 0, location);
    item->setText(1, QString::fromStdString(core::Formatters::bytes(entry.size)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    auto* note = new QLabel(noteHtml(entry.note));
    // The note is HTML by now, so the format is stated instead of guessed.
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setFont(Tokens::Typography::subheadline());
    note->setPalette(secondary);
    note->setToolTip(plainToolTip(entry.note));
    table_->setItemWidget(item, 2, note);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    auto* reveal = new QToolButton;
    reveal->setAutoRaise(true);
    reveal->setIcon(QIcon(StorageStyle::symbolPixmap("magnifyingglass.circle", Tokens::Colors::secondaryLabel(scheme), 16)));
    reveal->setToolTip(QString::fromStdString(uiText("Show in Files")));
    // The button has only an icon, so the tooltip's text also serves as its name for screen
    // readers.
    reveal->setAccessibleName(reveal->toolTip());
    // The path is captured by value, as the loop's entry is only a reference into the model's
    // list.
    connect(reveal, &QToolButton::clicked, this, [this, p = entry.path] { model_.revealInFiles(p); });
    auto* trash = new QToolButton;
    trash->setAutoRaise(true);
    trash->setIcon(QIcon(StorageStyle::symbolPixmap("trash", Tokens::Colors::secondaryLabel(scheme), 16)));
    trash->setToolTip(QString::fromStdString(uiText("Move to Trash…")));
    trash->setAccessibleName(trash->toolTip());
    // Passes the same values as the menu's trash action; keep the two alike.
    connect(trash, &QToolButton::clicked, this, [this, entry] {
      model_.askToTrash(entry.path, developerItemName(entry.path), entry.size, entry.note);
    });
    buttonRow->addWidget(reveal);
    buttonRow->addWidget(trash);
    table_->setItemWidget(item, 3, buttons);
    // A tree row takes the largest height its columns ask for, so this makes it at least 48 pixels
    // tall. The width of 200 has no effect, since column 0 stretches.
    item->setSizeHint(0, QSize(200, 48));
  }
}

}  // namespace ombrelith::ui
