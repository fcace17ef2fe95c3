#include "UI/Pages/Storage/StorageView.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlaceholderSheet.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/FullDiskAccessExplainer.h"
#include "UI/Pages/Storage/PhotosLibraryCard.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StorageModel.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"

namespace ombrelith::ui {

StorageView::StorageView(Models models, QWidget* parent)
    : QWidget(parent), models_(models), model_(models.storage), cleanups_(std::make_unique<StorageCleanups>()) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page scrolls up and down, never sideways: the cards fit its width.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  head_ = new QVBoxLayout;
  head_->setContentsMargins(0, 0, 0, 0);
  head_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  column->addLayout(head_);
  if (models_.photos) {
    photosCard_ = new PhotosLibraryCard(*models_.photos, models_.preferences, content);
    column->addWidget(photosCard_);
  }
  // The rest of the page goes below.
  column->addStretch();
  scroll->setWidget(content);
  outer->addWidget(scroll);
  connect(&cleanups_->purgeable(), &PurgeableModel::presentedChanged, this, &StorageView::presentPurgeable);
  buildHead();
}

StorageView::~StorageView() = default;

PlaceholderSheet* StorageView::purgeableSheet() const { return purgeableSheet_; }

void StorageView::buildHead() {
  discardLayoutItems(*head_);
  explainer_ = new FullDiskAccessExplainer(*model_, models_.preferences);
  head_->addWidget(explainer_);
  volumeCard_ = new StorageVolumeCard(*model_, *cleanups_);
  head_->addWidget(volumeCard_);
  connect(model_.get(), &StorageModel::changed, explainer_, [this] { showExplainer(); });
  showExplainer();
}

void StorageView::followModel() {
  if (models_.storage == model_ || !models_.storage) return;
  model_ = models_.storage;
  buildHead();
  if (isVisible()) model_->readVolume();
}

void StorageView::showExplainer() {
  explainer_->setVisible(model_->access() == storage::FullDiskAccessStatus::denied && !explainer_->dismissed());
}

void StorageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followModel();
  model_->readVolume();
}

void StorageView::presentPurgeable() {
  auto& purgeable = cleanups_->purgeable();
  if (!purgeable.isPresented() || purgeableSheet_) return;
  auto* sheet = new PlaceholderSheet(
      "internaldrive", uiText("Purgeable Space"),
      uiText("What the system can remove on its own when it needs the space, and how to make room now."), this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet, &QDialog::finished, this, [this] { cleanups_->purgeable().setPresented(false); });
  purgeableSheet_ = sheet;
  sheet->open();
}

}  // namespace ombrelith::ui
