#include "UI/Pages/Storage/DeviceBackupsSheet.h"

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

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Pages/Storage/SheetParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupUnavailableView.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

DeviceBackupsSheet::DeviceBackupsSheet(DeviceBackupsModel& model, DeviceBackupsModel::Trasher trasher,
                                       std::function<void(std::string)> toast, QWidget* parent)
    : QDialog(parent), model_(model), trasher_(std::move(trasher)), toast_(std::move(toast)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("iPhone and iPad Backups")));
  setFixedWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  // No file manager here makes device backups: the sentence naming it is
  // left out.
  column->addLayout(storage_sheets::sheetHeader(
      "iphone.gen3", Tokens::Colors::secondaryLabel(scheme), uiText("iPhone and iPad Backups"),
      {cardLabel(
          uiText("A backup may be the only copy of a device you no longer have, so none is ticked until you tick it."),
          Tokens::Typography::body(), true)}));

  body_ = new QStackedWidget;
  body_->addWidget(storage_sheets::busyPage(240));
  auto* noAccess = new StartupUnavailableView("lock", uiText("Ombrelith can't read the backups folder"), "",
                                              uiText("Check Again"));
  connect(noAccess->button(), &QPushButton::clicked, this, [this] { model_.load(); });
  noAccess->setMinimumHeight(240);
  body_->addWidget(noAccess);
  const auto list = storage_sheets::sectionList(280);
  sections_ = list.sections;
  body_->addWidget(list.frame);
  column->addWidget(body_, 1);

  const auto buttons = storage_sheets::buttonRow(spinner_, uiText("Move to Trash…"));
  footer_ = buttons.figures;
  move_ = buttons.action;
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  connect(move_, &QPushButton::clicked, this, [this] { model_.setConfirming(true); });
  column->addLayout(buttons.row);

  connect(&model_, &DeviceBackupsModel::changed, this, &DeviceBackupsSheet::refresh);
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });
  refresh();
}

int DeviceBackupsSheet::page() const { return body_->currentIndex(); }

QMessageBox* DeviceBackupsSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void DeviceBackupsSheet::refresh() {
  using State = DeviceBackupsModel::State;
  const auto state = model_.state();
  body_->setCurrentIndex(state == State::loaded ? 2 : (state == State::noAccess ? 1 : 0));
  discardLayoutItems(*sections_);
  if (state == State::loaded) {
    const auto addRow = [this](const std::string& path, const std::string& title, const std::string& detail,
                               std::uint64_t size) {
      auto* row = new QHBoxLayout;
      auto* tick = new QCheckBox;
      tick->setChecked(model_.isTicked(path));
      connect(tick, &QCheckBox::toggled, this, [this, path](bool on) { model_.setTicked(path, on); });
      row->addWidget(tick, 0, Qt::AlignTop);
      auto* names = new QVBoxLayout;
      names->setSpacing(2);
      names->addWidget(new CardElidedLabel(title, Tokens::Typography::body(), false, Qt::ElideMiddle));
      if (!detail.empty()) names->addWidget(cardLabel(detail, Tokens::Typography::subheadline(), true));
      row->addLayout(names, 1);
      row->addWidget(cardLabel(core::Formatters::bytes(size), cardDigitsFont(Tokens::Typography::body()), true));
      sections_->addLayout(row);
    };
    const auto& scan = model_.scan();
    sections_->addWidget(storage_sheets::sectionTitle(uiText("Backups")));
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
  spinner_->setVisible(model_.isMoving());
  footer_->setVisible(!model_.isMoving() && state == State::loaded);
  footer_->setText(QString::fromStdString(uiText("Selected: %@", core::Formatters::bytes(model_.selectedBytes()))));
  move_->setEnabled(!model_.selected().empty() && !model_.isMoving());
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void DeviceBackupsSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(
      QString::fromStdString(uiText("Move %@ to the Trash?", core::Formatters::bytes(model_.selectedBytes()))));
  box->setInformativeText(QString::fromStdString(
      uiText("A backup in the Trash can still be put back. Once the Trash is emptied, it's gone.")));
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
