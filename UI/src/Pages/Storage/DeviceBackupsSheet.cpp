/*
 * Lists device backups and downloaded updates as tick rows and moves the ticked ones to the Trash.
 * The constructor hands CleanupSheet the texts and the callbacks into the model, adds a page for
 * an unreadable folder and one for the list, and calls start(). Each changed() from the model then
 * runs redraw(), which rebuilds the rows and returns the Status the base applies. The ticks live
 * in the model, which also decides what starts ticked.
 */
#include "UI/Pages/Storage/DeviceBackupsSheet.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

DeviceBackupsSheet::DeviceBackupsSheet(DeviceBackupsModel& model, DeviceBackupsModel::Trasher trasher,
                                       std::function<void(std::string)> toast, QWidget* parent)
    : CleanupSheet(
          {.title = uiText("iPhone and iPad Backups"),
           .symbol = "iphone.gen3",
           .tint = Tokens::Colors::secondaryLabel(desktopColorScheme()),
           // No file manager here makes device backups: the sentence naming
           // it is left out.
           .texts = {{uiText("A backup may be the only copy of a device you no longer have, so none is ticked "
                             "until you tick it."),
                      Tokens::Typography::body()}},
           .actionTitle = uiText("Move to Trash…"),
           .confirmationTitle =
               [&model] { return uiText("Move %@ to the Trash?", core::Formatters::bytes(model.selectedBytes())); },
           .confirmationDetail =
               uiText("A backup in the Trash can still be put back. Once the Trash is emptied, it's gone."),
           .confirmTitle = uiText("Move to Trash"),
           .model = &model,
           .redraw = [this] { return std::optional(redraw()); },
           .close = [&model] { model.setPresented(false); },
           .setConfirming = [&model](bool on) { model.setConfirming(on); },
           .act = [&model, trasher = std::move(trasher),
                   toast = std::move(toast)] { model.moveSelected(trasher, toast); }},
          parent),
      model_(model) {
  // redraw() counts this page as 1 and the list as 2, after the base's waiting page at 0, so the
  // order must stay. The callback loads again: the state returns to loading, which shows the
  // waiting page until the new scan succeeds or fails.
  addPage(storage_sheets::unavailablePage("lock", uiText("Ombrelith can't read the backups folder"), "", 240, this,
                                          [this] { model_.load(); }));
  const auto list = storage_sheets::sectionList(280);
  sections_ = list.sections;
  addPage(list.frame);
  // Has to follow the pages and sections_, since it runs redraw() at once.
  start();
}

CleanupSheet::Status DeviceBackupsSheet::redraw() {
  using State = DeviceBackupsModel::State;
  const auto state = model_.state();
  // Done in every state, so rows of an earlier scan are gone during a reload and never double when
  // the list is filled again.
  discardLayoutItems(*sections_);
  if (state == State::loaded) {
    // Both kinds of row go through here, with the path as the key for ticking. It is copied into
    // the callback because the scan it comes from may be replaced. An empty detail is passed on as
    // no detail: updates have none, and a backup has none when secondLine() finds nothing to say.
    const auto addRow = [this](const std::string& path, const std::string& title, const std::string& detail,
                               std::uint64_t size) {
      storage_sheets::addTickRow(*sections_, this, model_.isTicked(path), title,
                                 detail.empty() ? std::nullopt : std::optional(detail), size,
                                 [this, path](bool on) { model_.setTicked(path, on); });
    };
    const auto& scan = model_.scan();
    sections_->addWidget(storage_sheets::sectionTitle(uiText("Backups")));
    // The Backups heading stays even without backups and gets a sentence beneath it. The updates
    // section below appears only when there are updates.
    if (scan.backups.empty())
      sections_->addWidget(
          cardLabel(uiText("No iPhone or iPad backups on this computer."), Tokens::Typography::body(), true));
    for (const auto& backup : scan.backups)
      addRow(backup.path, backup.deviceName, DeviceBackupsModel::secondLine(backup), backup.size);
    if (!scan.updates.empty()) {
      sections_->addSpacing(12);
      sections_->addWidget(storage_sheets::sectionTitle(uiText("Downloaded software updates")));
      for (const auto& update : scan.updates) addRow(update.path, update.name(), "", update.size);
    }
    sections_->addStretch();
  }
  // The figures show for any loaded list, even with nothing ticked, while the button also needs a
  // tick. Straight after a scan that found one 6 GB update and two backups, only the update is
  // ticked, so the size is 6 GB and the button is on.
  return {.page = state == State::loaded ? 2 : (state == State::noAccess ? 1 : 0),
          .working = model_.isMoving(),
          .showsFigures = !model_.isMoving() && state == State::loaded,
          .figures = storage_sheets::selectedText(model_.selectedBytes()),
          .canAct = !model_.selected().empty() && !model_.isMoving(),
          .confirming = model_.confirming()};
}

}  // namespace ombrelith::ui
