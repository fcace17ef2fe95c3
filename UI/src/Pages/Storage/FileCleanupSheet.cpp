/*
 * Puts a clean-up model on screen as a sheet with a page for each result: no access, nothing
 * found, or a list with ticks. The base sheet gets callbacks that lead to the model, so ticks,
 * confirming and moving change the model only, and redraw() reads everything shown back from it.
 * The model is held by reference and must outlive the sheet.
 */
#include "UI/Pages/Storage/FileCleanupSheet.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

std::string FileCleanupSheet::confirmationTitle(std::uint64_t total) {
  return uiText("Move %@ to the Trash?", core::Formatters::bytes(total));
}

std::string FileCleanupSheet::selectedText(std::uint64_t total) { return storage_sheets::selectedText(total); }

// The given title wins; otherwise the path's last part is used. A trailing slash leaves the file
// name empty, so "/data/Old/" first becomes "/data/Old" and then gives "Old".
std::string FileCleanupSheet::rowTitle(const FileCleanupRow& row) {
  if (row.title) return *row.title;
  std::filesystem::path path(row.path);
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

FileCleanupSheet::FileCleanupSheet(FileCleanupModel& model, FileCleanupModel::Trasher trasher,
                                   std::function<void(std::string)> toast,
                                   std::function<void(const std::string&)> reveal, QWidget* parent)
    : CleanupSheet({.title = model.source().title,
                    .symbol = model.source().symbol,
                    .tint = model.source().tint,
                    .texts = {{model.source().intro, Tokens::Typography::body()}},
                    .actionTitle = uiText("Move to Trash…"),
                    .confirmationTitle = [&model] { return confirmationTitle(model.selectedBytes()); },
                    .confirmationDetail = uiText("You can put everything back from the Trash."),
                    .confirmTitle = uiText("Move to Trash"),
                    .model = &model,
                    .redraw = [this] { return std::optional(redraw()); },
                    .close = [&model] { model.setPresented(false); },
                    .setConfirming = [&model](bool on) { model.setConfirming(on); },
                    .act = [&model, trasher = std::move(trasher),
                            toast = std::move(toast)] { model.moveSelected(trasher, toast); }},
                   parent),
      model_(model),
      reveal_(std::move(reveal)) {
  const auto& source = model_.source();
  // The pages added in this constructor are the ones redraw() picks as 1, 2 and 3, so their order
  // must match the numbers there.
  addPage(storage_sheets::unavailablePage("lock", source.noAccessTitle, source.noAccessDetail, 240, this,
                                          [this] { model_.load(); }));
  addPage(storage_sheets::unavailablePage("checkmark.circle", source.emptyTitle, "", 240, this));
  list_ = storage_sheets::tickList(280, 2);
  list_->setWordWrap(true);
  // With the last column not stretched, the titles take all spare width and the sizes keep their
  // 90 pixels.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->setColumnWidth(1, 90);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = list_->itemAt(at);
    if (!item) return;
    // The path is copied out of the item because popup() returns at once, and a redraw may delete
    // the item while the menu is still open.
    const auto path = item->data(0, Qt::UserRole).toString().toStdString();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(uiText("Show in Files")), [this, path] {
      if (reveal_) reveal_(path);
    });
    menu->popup(list_->viewport()->mapToGlobal(at));
  });
  storage_sheets::connectTicks(*list_, this,
                               [this](const std::string& path, bool ticked) { model_.setTicked(path, ticked); });
  addPage(list_);
  // Comes last because redraw() needs the list and the pages to exist.
  start();
}

CleanupSheet::Status FileCleanupSheet::redraw() {
  using State = FileCleanupModel::State;
  const auto state = model_.state();
  int page = 0;
  if (state == State::noAccess) page = 1;
  if (state == State::loaded) page = model_.rows().empty() ? 2 : 3;
  // Items are rebuilt only when the rows differ from those shown, so a mere tick doesn't clear the
  // list and lose the scroll position.
  if (state == State::loaded && model_.rows() != shownRows_) {
    shownRows_ = model_.rows();
    // Mutes the list while it is filled, so setting texts and flags can't be taken for the user's
    // ticks.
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
      // One line for the title, one for a detail that isn't empty, and one for each line break in
      // it. A detail of "a\nb" gives 1 + 1 + 1 = 3 lines; an empty one leaves 1.
      const auto lines = 1 + std::count(row.detail.begin(), row.detail.end(), '\n') + (row.detail.empty() ? 0 : 1);
      item->setSizeHint(0, QSize(0, static_cast<int>(lines) * list_->fontMetrics().lineSpacing() + 12));
    }
  }
  // Done on every redraw, outside the rebuild, because ticks change while the rows stay the same.
  storage_sheets::showTicks(*list_, [this](const std::string& path) { return model_.isTicked(path); });
  return {.page = page,
          .working = model_.isMoving(),
          .showsFigures = !model_.isMoving() && state == State::loaded,
          .figures = selectedText(model_.selectedBytes()),
          .canAct = !model_.selected().empty() && !model_.isMoving(),
          .confirming = model_.confirming()};
}

}  // namespace ombrelith::ui
