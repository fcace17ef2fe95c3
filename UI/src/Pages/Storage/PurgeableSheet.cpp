#include "UI/Pages/Storage/PurgeableSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Pages/Storage/SheetParts.h"
#include "Foundation/Texts.h"
#include "Pages/History/HistoryDates.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

std::string PurgeableSheet::subtitle(std::optional<std::uint64_t> purgeable) {
  const auto explanation = uiText("The file system frees this on its own when it needs room: caches marked as "
                                  "purgeable, cloud copies, and old snapshots.");
  if (!purgeable || *purgeable == 0) return explanation;
  return uiText("%@ purgeable. %@", core::Formatters::bytes(*purgeable), explanation);
}

PurgeableSheet::PurgeableSheet(PurgeableModel& model, std::optional<std::uint64_t> purgeable,
                               std::function<void(std::string)> toast, QWidget* parent)
    : QDialog(parent), model_(model), toast_(std::move(toast)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Purgeable Space")));
  setFixedWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  subtitle_ = cardLabel(subtitle(purgeable), Tokens::Typography::body(), true);
  column->addLayout(storage_sheets::sheetHeader("externaldrive.badge.icloud", Tokens::Colors::secondaryLabel(scheme),
                                                uiText("Purgeable Space"), {subtitle_}));

  body_ = new QStackedWidget;
  body_->addWidget(storage_sheets::busyPage(240));
  const auto list = storage_sheets::sectionList(280);
  sections_ = list.frame->widget();
  sectionColumn_ = list.sections;
  body_->addWidget(list.frame);
  column->addWidget(body_, 1);

  const auto buttons = storage_sheets::buttonRow(spinner_, uiText("Remove Downloads…"));
  footer_ = buttons.figures;
  remove_ = buttons.action;
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  connect(remove_, &QPushButton::clicked, this, [this] { model_.setConfirming(true); });
  column->addLayout(buttons.row);

  connect(&model_, &PurgeableModel::changed, this, &PurgeableSheet::refresh);
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });
  refresh();
}

int PurgeableSheet::page() const { return body_->currentIndex(); }

QMessageBox* PurgeableSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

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
      for (auto* label : widget->findChildren<QLabel*>()) out << label->text();
    }
  }
  return out;
}

void PurgeableSheet::refresh() {
  using State = PurgeableModel::State;
  const auto state = model_.state();
  const bool listed = state == State::loaded || state == State::noAccess;
  body_->setCurrentIndex(listed ? 1 : 0);
  discardLayoutItems(*sectionColumn_);
  selectAll_ = nullptr;
  if (listed) {
    // The cloud files kept here.
    auto* heading = new QHBoxLayout;
    heading->addWidget(storage_sheets::sectionTitle(uiText("Cloud files kept on this computer")));
    heading->addStretch();
    if (!model_.downloads().empty()) {
      selectAll_ = new QPushButton(QString::fromStdString(uiText("Select All")));
      selectAll_->setFlat(true);
      selectAll_->setFont(Tokens::Typography::subheadline());
      selectAll_->setCursor(Qt::PointingHandCursor);
      QPalette link = selectAll_->palette();
      link.setColor(QPalette::ButtonText, Tokens::Colors::accent(desktopColorScheme()));
      selectAll_->setPalette(link);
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
      sectionColumn_->addWidget(cardLabel(uiText("Ombrelith can't read the cloud folder."), Tokens::Typography::body(), true));
      auto* again = new QPushButton(QString::fromStdString(uiText("Check Again")));
      again->setAutoDefault(false);
      connect(again, &QPushButton::clicked, this, [this] { model_.load(); });
      auto* row = new QHBoxLayout;
      row->addWidget(again);
      row->addStretch();
      sectionColumn_->addLayout(row);
    } else if (model_.downloads().empty()) {
      sectionColumn_->addWidget(
          cardLabel(uiText("No cloud downloads of 1 MB or more on this computer."), Tokens::Typography::body(), true));
    }
    for (const auto& download : model_.downloads()) {
      auto* row = new QHBoxLayout;
      auto* tick = new QCheckBox;
      tick->setChecked(model_.isSelected(download.path));
      const std::string path = download.path;
      connect(tick, &QCheckBox::toggled, this, [this, path](bool on) { model_.setTicked(path, on); });
      row->addWidget(tick, 0, Qt::AlignTop);
      auto* names = new QVBoxLayout;
      names->setSpacing(2);
      names->addWidget(new CardElidedLabel(std::filesystem::path(download.path).filename().string(),
                                           Tokens::Typography::body(), false, Qt::ElideMiddle));
      names->addWidget(cardLabel(download.place, Tokens::Typography::subheadline(), true));
      row->addLayout(names, 1);
      row->addWidget(cardLabel(core::Formatters::bytes(download.size), cardDigitsFont(Tokens::Typography::body()), true));
      sectionColumn_->addLayout(row);
    }
    auto* note = cardLabel(uiText("Removing a download leaves the file in the cloud."),
                           Tokens::Typography::subheadline(), true);
    note->setWordWrap(true);
    sectionColumn_->addWidget(note);
    sectionColumn_->addSpacing(12);
    // The local backup snapshots, listed only.
    sectionColumn_->addWidget(storage_sheets::sectionTitle(uiText("Local snapshots")));
    if (model_.snapshots().empty())
      sectionColumn_->addWidget(cardLabel(uiText("None on this computer."), Tokens::Typography::body(), true));
    const auto zone = core::LocalCalendar::current();
    for (const auto& date : model_.snapshots())
      sectionColumn_->addWidget(cardLabel(HistoryDates::abbreviatedDateTime(date, zone),
                                          cardDigitsFont(Tokens::Typography::body()), false));
    sectionColumn_->addStretch();
  }
  spinner_->setVisible(model_.isRemoving());
  footer_->setVisible(!model_.isRemoving() && !model_.selected().empty());
  footer_->setText(QString::fromStdString(uiText("Selected: %@", core::Formatters::bytes(model_.selectedBytes()))));
  remove_->setEnabled(!model_.selected().empty() && !model_.isRemoving());
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void PurgeableSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Question);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(
      uiText("Remove %@ of downloads from this computer?", core::Formatters::bytes(model_.selectedBytes()))));
  box->setInformativeText(QString::fromStdString(
      uiText("The files stay in the cloud and on your other devices, and download again when you open them.")));
  auto* confirm = box->addButton(QString::fromStdString(uiText("Remove Downloads")), QMessageBox::AcceptRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    model_.setConfirming(false);
    if (box->clickedButton() == confirm) model_.remove(toast_);
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
