#include "UI/Pages/Storage/CloudFoldersSheet.h"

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
#include "Foundation/CardParts.h"
#include "Pages/Storage/SheetParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupUnavailableView.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

std::string CloudFoldersSheet::unreadableText(const std::vector<storage::CloudFolder>& folders) {
  std::vector<std::string> names;
  for (const auto& folder : folders) names.push_back(folder.name);
  // No privacy setting guards these folders here: the sentence pointing to
  // one is left out.
  return uiText("Ombrelith can't read %@.", core::Formatters::andList(names));
}

CloudFoldersSheet::CloudFoldersSheet(CloudFoldersModel& model, std::function<void(std::string)> toast, QWidget* parent)
    : QDialog(parent), model_(model), toast_(std::move(toast)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Cloud Folders")));
  setFixedWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  // The sync clients here cannot hand a file back to the cloud: only what
  // each folder keeps is said.
  column->addLayout(storage_sheets::sheetHeader(
      "icloud.fill", Tokens::Colors::system(SystemColor::blue, scheme), uiText("Cloud Folders"),
      {cardLabel(uiText("What each cloud folder keeps on this computer."), Tokens::Typography::body(), true)}, 40));

  body_ = new QStackedWidget;
  body_->addWidget(storage_sheets::busyPage(280));
  auto* none = new StartupUnavailableView(
      "icloud.slash", uiText("No cloud folders on this computer"),
      uiText("Nextcloud, ownCloud, Dropbox, MEGA, OneDrive and pCloud folders show up here once they're set up."));
  none->setMinimumHeight(280);
  body_->addWidget(none);
  const auto list = storage_sheets::sectionList(340);
  sections_ = list.sections;
  body_->addWidget(list.frame);
  column->addWidget(body_, 1);

  const auto buttons = storage_sheets::buttonRow(spinner_, uiText("Remove Downloads…"));
  footer_ = buttons.figures;
  remove_ = buttons.action;
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  connect(remove_, &QPushButton::clicked, this, [this] { model_.setConfirming(true); });
  column->addLayout(buttons.row);

  connect(&model_, &CloudFoldersModel::changed, this, &CloudFoldersSheet::refresh);
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });
  refresh();
}

int CloudFoldersSheet::page() const { return body_->currentIndex(); }

QMessageBox* CloudFoldersSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void CloudFoldersSheet::refresh() {
  using State = CloudFoldersModel::State;
  const bool loaded = model_.state() == State::loaded;
  const bool empty = model_.usages().empty() && model_.unreadable().empty();
  body_->setCurrentIndex(!loaded ? 0 : (empty ? 1 : 2));
  discardLayoutItems(*sections_);
  if (loaded && !empty) {
    for (const auto& usage : model_.usages()) {
      auto* heading = new QHBoxLayout;
      heading->addWidget(storage_sheets::sectionTitle(usage.folder.name));
      heading->addWidget(cardLabel(uiText("%@ on this computer", core::Formatters::bytes(usage.localBytes)),
                                   cardDigitsFont(Tokens::Typography::subheadline()), true));
      heading->addStretch();
      if (!usage.downloads.empty()) {
        auto* all = new QPushButton(QString::fromStdString(uiText("Select All")));
        all->setFlat(true);
        all->setFont(Tokens::Typography::subheadline());
        std::vector<std::string> paths;
        for (const auto& download : usage.downloads) paths.push_back(download.path);
        connect(all, &QPushButton::clicked, this, [this, paths] {
          for (const auto& path : paths) model_.setTicked(path, true);
        });
        heading->addWidget(all);
      }
      sections_->addLayout(heading);
      if (usage.downloads.empty())
        sections_->addWidget(
            cardLabel(uiText("No downloads of 1 MB or more to remove."), Tokens::Typography::body(), true));
      for (const auto& download : usage.downloads) {
        auto* row = new QHBoxLayout;
        auto* tick = new QCheckBox;
        tick->setChecked(model_.isTicked(download.path));
        const std::string path = download.path;
        connect(tick, &QCheckBox::toggled, this, [this, path](bool on) { model_.setTicked(path, on); });
        row->addWidget(tick, 0, Qt::AlignTop);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        const std::filesystem::path file(download.path);
        names->addWidget(new CardElidedLabel(file.filename().string(), Tokens::Typography::body(), false,
                                             Qt::ElideMiddle));
        names->addWidget(
            cardLabel(file.parent_path().filename().string(), Tokens::Typography::subheadline(), true));
        row->addLayout(names, 1);
        row->addWidget(
            cardLabel(core::Formatters::bytes(download.size), cardDigitsFont(Tokens::Typography::body()), true));
        sections_->addLayout(row);
      }
      sections_->addSpacing(12);
    }
    if (!model_.unreadable().empty())
      sections_->addWidget(cardLabel(unreadableText(model_.unreadable()), Tokens::Typography::body(), true));
    sections_->addStretch();
  }
  spinner_->setVisible(model_.isRemoving());
  footer_->setVisible(!model_.isRemoving() && !model_.selected().empty());
  footer_->setText(QString::fromStdString(uiText("Selected: %@", core::Formatters::bytes(model_.selectedBytes()))));
  remove_->setEnabled(!model_.selected().empty() && !model_.isRemoving());
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void CloudFoldersSheet::showConfirmation() {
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
    if (box->clickedButton() == confirm) model_.removeSelected(toast_);
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
