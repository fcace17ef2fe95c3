/*
 * Lists each cloud folder with its downloads as tick rows and lets the user remove the ticked
 * local copies. The constructor describes the sheet to CleanupSheet, with callbacks that lead into
 * the model, then adds its pages and calls start(). Each changed() from the model reaches
 * redraw(), which rebuilds the list and returns the Status the base applies. A tick goes straight
 * to the model, whose signal brings the next redraw, so the sheet keeps no selection of its own.
 */
#include "UI/Pages/Storage/CloudFoldersSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// Joins the folder names into one sentence, so several unreadable folders take a single line at
// the end of the list.
std::string CloudFoldersSheet::unreadableText(const std::vector<storage::CloudFolder>& folders) {
  std::vector<std::string> names;
  for (const auto& folder : folders) names.push_back(folder.name);
  // No privacy setting guards these folders here: the sentence pointing to
  // one is left out.
  return uiText("Ombrelith can't read %@.", core::Formatters::andList(names));
}

// The redraw callback captures this while the base is still being built. It may only run once
// model_ and sections_ are set, which holds because the base first calls it from start().
// keepsFiles gives the confirmation a question icon and an accept button instead of a warning and
// a destructive one.
CloudFoldersSheet::CloudFoldersSheet(CloudFoldersModel& model, std::function<void(std::string)> toast, QWidget* parent)
    : CleanupSheet(
          {.title = uiText("Cloud Folders"),
           .symbol = "icloud.fill",
           .tint = Tokens::Colors::system(SystemColor::blue, desktopColorScheme()),
           .symbolSize = 40,
           // The sync clients here cannot hand a file back to the cloud: only
           // what each folder keeps is said.
           .texts = {{uiText("What each cloud folder keeps on this computer."), Tokens::Typography::body()}},
           .waitingHeight = 280,
           .actionTitle = uiText("Remove Downloads…"),
           .keepsFiles = true,
           .confirmationTitle =
               [&model] {
                 // Worked out when the box is built, so the question names the size ticked at that
                 // moment.
                 return uiText("Remove %@ of downloads from this computer?",
                               core::Formatters::bytes(model.selectedBytes()));
               },
           .confirmationDetail =
               uiText("The files stay in the cloud and on your other devices, and download again when you open them."),
           .confirmTitle = uiText("Remove Downloads"),
           .model = &model,
           .redraw = [this] { return std::optional(redraw()); },
           .close = [&model] { model.setPresented(false); },
           .setConfirming = [&model](bool on) { model.setConfirming(on); },
           .act = [&model, toast = std::move(toast)] { model.removeSelected(toast); }},
          parent),
      model_(model) {
  // The waiting height above puts the busy page at index 0, so this page is 1 and the list below
  // is 2. redraw() uses these numbers, so the order of the addPage() calls matters.
  addPage(storage_sheets::unavailablePage(
      "icloud.slash", uiText("No cloud folders on this computer"),
      uiText("Nextcloud, ownCloud, Dropbox, MEGA, OneDrive and pCloud folders show up here once they're set up."), 280,
      this));
  const auto list = storage_sheets::sectionList(340);
  sections_ = list.sections;
  addPage(list.frame);
  // Has to come last: it runs redraw() at once, which fills sections_ and picks one of the pages.
  start();
}

CleanupSheet::Status CloudFoldersSheet::redraw() {
  const bool loaded = model_.state() == CloudFoldersModel::State::loaded;
  // Unreadable folders count as content. With no usages but one unreadable folder, the list page
  // appears with the sentence about it, not the page saying there are no cloud folders.
  const bool empty = model_.usages().empty() && model_.unreadable().empty();
  // The list is rebuilt from nothing on every change; without this the old rows would stay above
  // the new ones.
  discardLayoutItems(*sections_);
  if (loaded && !empty) {
    for (const auto& usage : model_.usages()) {
      auto* heading = new QHBoxLayout;
      heading->addWidget(storage_sheets::sectionTitle(usage.folder.name));
      heading->addWidget(cardLabel(uiText("%@ on this computer", core::Formatters::bytes(usage.localBytes)),
                                   cardDigitsFont(Tokens::Typography::subheadline()), true));
      heading->addStretch();
      if (!usage.downloads.empty()) {
        auto* all = storage_sheets::selectAllButton();
        // The handler keeps its own copy of the paths, since it runs long after this loop and a
        // reload may have replaced the usages by then. Each path that was not yet ticked emits
        // changed(), so three new ticks bring three redraws.
        std::vector<std::string> paths;
        for (const auto& download : usage.downloads) paths.push_back(download.path);
        connect(all, &QPushButton::clicked, this, [this, paths] {
          for (const auto& path : paths) model_.setTicked(path, true);
        });
        heading->addWidget(all);
      }
      sections_->addLayout(heading);
      // The Linux sync clients' folders keep a full local copy of every file,
      // and nothing here can hand one back to the cloud: saying there is
      // nothing large to remove would be untrue of them.
      if (usage.downloads.empty())
        sections_->addWidget(cardLabel(usage.folder.isICloud
                                           ? uiText("No downloads of 1 MB or more to remove.")
                                           : uiText("Its sync client keeps every file on this computer, so none can "
                                                    "be removed here and kept in the cloud."),
                                       Tokens::Typography::body(), true));
      for (const auto& download : usage.downloads) {
        // The row shows the file name with its parent folder's name beneath: Cloud/Photos/trip.mov
        // gives trip.mov and Photos.
        const std::filesystem::path file(download.path);
        storage_sheets::addTickRow(*sections_, this, model_.isTicked(download.path), file.filename().string(),
                                   file.parent_path().filename().string(), download.size,
                                   [this, path = download.path](bool on) { model_.setTicked(path, on); });
      }
      sections_->addSpacing(12);
    }
    if (!model_.unreadable().empty())
      sections_->addWidget(cardLabel(unreadableText(model_.unreadable()), Tokens::Typography::body(), true));
    // Takes up the spare height, so a short list stays at the top.
    sections_->addStretch();
  }
  // Page 0 shows only until the first load ends, because a reload leaves the state at loaded.
  // During a removal the figures are hidden and the button is off; with nothing ticked the same
  // holds.
  return {.page = !loaded ? 0 : (empty ? 1 : 2),
          .working = model_.isRemoving(),
          .showsFigures = !model_.isRemoving() && !model_.selected().empty(),
          .figures = storage_sheets::selectedText(model_.selectedBytes()),
          .canAct = !model_.selected().empty() && !model_.isRemoving(),
          .confirming = model_.confirming()};
}

}  // namespace ombrelith::ui
