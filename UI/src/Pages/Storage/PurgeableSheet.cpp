/*
 * Fills a cleanup sheet with the cloud downloads kept on this computer, which can be ticked, and
 * the local snapshots, which are only listed. The constructor hands the base sheet a set of
 * callbacks; among them redraw, which lays out the sections anew from the model and returns the
 * status the sheet should show. Ticks, the select-all button and Check Again write to the model
 * alone and leave the widgets as they are.
 */
#include "UI/Pages/Storage/PurgeableSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <set>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

std::string PurgeableSheet::subtitle(std::optional<std::uint64_t> purgeable) {
  const auto explanation = uiText(
      "The file system frees this on its own when it needs room: caches marked as "
      "purgeable, cloud copies, and old snapshots.");
  // An unknown figure and a figure of 0 are treated alike: the explanation stands without a size.
  if (!purgeable || *purgeable == 0) return explanation;
  return uiText("%@ purgeable. %@", core::Formatters::bytes(*purgeable), explanation);
}

// The callbacks hold the model by reference, so it has to outlive the sheet.
PurgeableSheet::PurgeableSheet(PurgeableModel& model, std::optional<std::uint64_t> purgeable,
                               std::function<void(std::string)> toast, QWidget* parent)
    : CleanupSheet(
          {.title = uiText("Purgeable Space"),
           .symbol = "externaldrive.badge.icloud",
           .tint = Tokens::Colors::secondaryLabel(desktopColorScheme()),
           .texts = {{subtitle(purgeable), Tokens::Typography::body()}},
           .actionTitle = uiText("Remove Downloads…"),
           .keepsFiles = true,
           .confirmationTitle =
               [&model] {
                 // Worked out when asked for, because the ticks change while the sheet is open and
                 // a ready-made text would keep the total from its construction.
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
           .act = [&model, toast = std::move(toast)] { model.remove(toast); }},
          parent),
      model_(model) {
  const auto list = storage_sheets::sectionList(280);
  // redraw uses this column without a check, so it has to be set before start.
  sectionColumn_ = list.sections;
  addPage(list.frame);
  start();
}

// Reads the texts in layout order, from widgets placed directly in the column and from those in a
// row one layout deeper. Spacing items have neither a widget nor a layout and are passed over.
QStringList PurgeableSheet::sectionTexts() const {
  QStringList out;
  for (int i = 0; i < sectionColumn_->count(); ++i) {
    auto* item = sectionColumn_->itemAt(i);
    QList<QWidget*> widgets;
    if (item->widget()) widgets << item->widget();
    if (auto* layout = item->layout())
      for (int j = 0; j < layout->count(); ++j)
        if (layout->itemAt(j)->widget()) widgets << layout->itemAt(j)->widget();
    for (auto* widget : widgets) {
      if (auto* label = qobject_cast<QLabel*>(widget)) out << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) out << button->text();
      // findChildren leaves out the widget itself, so a plain label, already taken above, is not
      // listed twice.
      for (auto* label : widget->findChildren<QLabel*>()) out << label->text();
    }
  }
  return out;
}

CleanupSheet::Status PurgeableSheet::redraw() {
  using State = PurgeableModel::State;
  const auto state = model_.state();
  // An unreadable cloud folder still counts as listed, because the snapshots are shown in that
  // case too.
  const bool listed = state == State::loaded || state == State::noAccess;
  discardLayoutItems(*sectionColumn_);
  // The old button went with the discarded rows, and a new one is made only if there are
  // downloads. Without the reset the pointer would dangle.
  selectAll_ = nullptr;
  if (listed) {
    // The cloud files kept here.
    auto* heading = new QHBoxLayout;
    heading->addWidget(storage_sheets::sectionTitle(uiText("Cloud files kept on this computer")));
    heading->addStretch();
    if (!model_.downloads().empty()) {
      selectAll_ = storage_sheets::selectAllButton();
      selectAll_->setCursor(Qt::PointingHandCursor);
      QPalette link = selectAll_->palette();
      link.setColor(QPalette::ButtonText, Tokens::Colors::accent(desktopColorScheme()));
      selectAll_->setPalette(link);
      // The paths are gathered at the click, from the list as it is then, and set in one go, so
      // the model signals once instead of once per file.
      connect(selectAll_, &QPushButton::clicked, this, [this] {
        std::set<std::string> all;
        for (const auto& download : model_.downloads()) all.insert(download.path);
        model_.setSelected(std::move(all));
      });
      heading->addWidget(selectAll_);
    }
    sectionColumn_->addLayout(heading);
    if (state == State::noAccess) {
      // No privacy setting guards the folder here: checking again is all
      // there is to offer.
      sectionColumn_->addWidget(
          cardLabel(uiText("Ombrelith can't read the cloud folder."), Tokens::Typography::body(), true));
      auto* again = new QPushButton(QString::fromStdString(uiText("Check Again")));
      again->setAutoDefault(false);
      // load first sets the loading state, for which redraw returns page 0 until the result
      // arrives.
      connect(again, &QPushButton::clicked, this, [this] { model_.load(); });
      auto* row = new QHBoxLayout;
      row->addWidget(again);
      row->addStretch();
      sectionColumn_->addLayout(row);
    } else if (model_.downloads().empty()) {
      sectionColumn_->addWidget(
          cardLabel(uiText("No cloud downloads of 1 MB or more on this computer."), Tokens::Typography::body(), true));
    }
    // Nothing is added after a failed read, as the model empties the list then. The handler copies
    // the path, because a new load replaces the downloads while the row may still exist.
    for (const auto& download : model_.downloads())
      storage_sheets::addTickRow(*sectionColumn_, this, model_.isSelected(download.path),
                                 std::filesystem::path(download.path).filename().string(), download.place,
                                 download.size, [this, path = download.path](bool on) { model_.setTicked(path, on); });
    auto* note =
        cardLabel(uiText("Removing a download leaves the file in the cloud."), Tokens::Typography::subheadline(), true);
    note->setWordWrap(true);
    sectionColumn_->addWidget(note);
    sectionColumn_->addSpacing(12);
    // The local backup snapshots, listed only.
    sectionColumn_->addWidget(storage_sheets::sectionTitle(uiText("Local snapshots")));
    if (model_.snapshots().empty())
      sectionColumn_->addWidget(cardLabel(uiText("None on this computer."), Tokens::Typography::body(), true));
    // Fetched once, so that the dates below are all written in the same time zone.
    const auto zone = core::LocalCalendar::current();
    for (const auto& date : model_.snapshots())
      sectionColumn_->addWidget(
          cardLabel(HistoryDates::abbreviatedDateTime(date, zone), cardDigitsFont(Tokens::Typography::body()), false));
    sectionColumn_->addStretch();
  }
  // With two files ticked, the figures show and the action is on. Once removal starts, the ticks
  // are still there but isRemoving turns both off; when it ends, the model clears the ticks and
  // both stay off until a new one is set.
  return {.page = listed ? 1 : 0,
          .working = model_.isRemoving(),
          .showsFigures = !model_.isRemoving() && !model_.selected().empty(),
          .figures = storage_sheets::selectedText(model_.selectedBytes()),
          .canAct = !model_.selected().empty() && !model_.isRemoving(),
          .confirming = model_.confirming()};
}

}  // namespace ombrelith::ui
