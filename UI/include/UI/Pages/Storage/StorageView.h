#pragma once

// The Storage page. At its top, in this order: the card explaining missing
// file access (only while the scanner reports it denied, until dismissed),
// the startup volume's card, and the Photos library card. The volume is read
// each time the page comes on screen. The page follows the hub's storage
// model when a new scanner replaces it.

#include <QPointer>
#include <QWidget>
#include <memory>

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

class QVBoxLayout;

namespace ombrelith::ui {

class FullDiskAccessExplainer;
class PhotosLibraryCard;
class PhotosLibraryModel;
class PlaceholderSheet;
class StorageCleanups;
class StorageModel;
class StorageVolumeCard;

class StorageView : public QWidget {
  Q_OBJECT

 public:
  struct Models {
    // Where the hub keeps the page's model; the page follows it.
    const std::shared_ptr<StorageModel>& storage;
    // The Photos library card's model; without one the page shows no card.
    PhotosLibraryModel* photos;
    core::Preferences& preferences;
  };

  explicit StorageView(Models models, QWidget* parent = nullptr);
  ~StorageView() override;

  // Takes up the hub's current model when it was replaced.
  void followModel();

  StorageModel& model() const { return *model_; }
  StorageCleanups& cleanups() const { return *cleanups_; }
  StorageVolumeCard* volumeCard() const { return volumeCard_; }
  FullDiskAccessExplainer* explainer() const { return explainer_; }
  PhotosLibraryCard* photosCard() const { return photosCard_; }
  PlaceholderSheet* purgeableSheet() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildHead();
  void showExplainer();
  void presentPurgeable();

  Models models_;
  std::shared_ptr<StorageModel> model_;
  std::unique_ptr<StorageCleanups> cleanups_;
  QVBoxLayout* head_;
  FullDiskAccessExplainer* explainer_ = nullptr;
  StorageVolumeCard* volumeCard_ = nullptr;
  PhotosLibraryCard* photosCard_ = nullptr;
  QPointer<PlaceholderSheet> purgeableSheet_;
};

}  // namespace ombrelith::ui
