#pragma once

// The Storage page. At its top, in this order: the card explaining missing
// file access (only while the scanner reports it denied, until dismissed),
// the startup volume's card, and the Photos library card. The volume is read
// each time the page comes on screen. The page follows the hub's storage
// model when a new scanner replaces it, and builds its clean-ups anew over
// the new scanner's home.
//
// Below the cards: the latest scan's results whenever the model holds one
// (whatever the phase), else what the phase has to say (an invitation to
// scan, the scan under way, or why it failed). The page also asks before a
// move to the Trash, previews an item and shows the model's toast.
//
// Other pages ask for a clean-up through the navigation: the page opens the
// requested sheet at once, or when it next comes on screen, then clears the
// request so that the same one can be made again. A run for screenshots maps
// the home folder by itself when the page shows without a scan.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Storage/StorageRecords.h"
#include "UI/Foundation/Required.h"

namespace ombrelith::core {
class HistoryStore;
class Preferences;
}  // namespace ombrelith::core

class QVBoxLayout;

namespace ombrelith::ui {

class AppNavigation;
class FileCleanupModel;
class FullDiskAccessExplainer;
class PhotosLibraryCard;
class PhotosLibraryModel;
class PlaceholderSheet;
class ReclaimableCard;
class StorageCleanups;
class StorageModel;
class StorageVolumeCard;
class StoragePreview;
class StorageResults;
class ToastView;

// What the page uses of the app.
struct StorageServices {
  // Where the hub keeps the page's model; the page follows it.
  const std::shared_ptr<StorageModel>& storage;
  // The Photos library card's model; without one the page shows no card.
  PhotosLibraryModel* photos;
  core::Preferences& preferences;
  // The history whose recorded apps the old-apps clean-up consults; none
  // (no store installed) leaves that list empty.
  Required<std::function<std::shared_ptr<core::HistoryStore>()>> history;
  // Where other pages leave their clean-up requests.
  AppNavigation& navigation;
};

class StorageView : public QWidget {
  Q_OBJECT

 public:
  explicit StorageView(StorageServices services, QWidget* parent = nullptr);
  ~StorageView() override;

  // Takes up the hub's current model when it was replaced.
  void followModel();

  // Set from the launch override; tests set it themselves.
  void setScreenshotMode(bool on) { screenshotMode_ = on; }

  StorageModel& model() const { return *model_; }
  StorageCleanups& cleanups() const { return *cleanups_; }
  StorageVolumeCard* volumeCard() const { return volumeCard_; }
  FullDiskAccessExplainer* explainer() const { return explainer_; }
  PhotosLibraryCard* photosCard() const { return photosCard_; }
  QWidget* purgeableSheet() const;
  QWidget* messagesSheet() const { return messagesSheet_; }
  QWidget* uninstallSheet() const { return uninstallSheet_; }
  QWidget* problemAlert() const { return problemAlert_; }
  ReclaimableCard* reclaimableCard() const { return reclaimableCard_; }
  QWidget* cleanupSheet(FileCleanupModel& cleanup) const {
    const auto found = cleanupSheets_.find(&cleanup);
    return found == cleanupSheets_.end() ? nullptr : found->second.data();
  }
  StorageResults* results() const { return results_; }
  // The placeholder shown without a scan; none while results show.
  QWidget* placeholder() const { return placeholder_; }
  ToastView* toast() const { return toast_; }
  QPointer<QWidget> trashBox() const { return trashBox_; }
  QWidget* preview() const { return preview_; }

  // "Mapping your home folder…", or the volume's or folder's name.
  static std::string scanningTitle(const StorageModel& model);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildCleanups();
  void buildHead();
  void showExplainer();
  void presentPurgeable();
  void presentMessages();
  void presentBackups();
  void presentCloud();
  void presentUninstall();
  void presentProblem();
  void serveCleanupRequest();
  void presentCleanup(FileCleanupModel& cleanup);
  void showBody();
  void showTrashBox();
  void showPreview();
  void connectModel();

  StorageServices services_;
  std::shared_ptr<StorageModel> model_;
  std::unique_ptr<StorageCleanups> cleanups_;
  QVBoxLayout* head_;
  FullDiskAccessExplainer* explainer_ = nullptr;
  StorageVolumeCard* volumeCard_ = nullptr;
  PhotosLibraryCard* photosCard_ = nullptr;
  QPointer<QWidget> purgeableSheet_, messagesSheet_, backupsSheet_, cloudSheet_, uninstallSheet_, problemAlert_;
  ReclaimableCard* reclaimableCard_ = nullptr;
  QVBoxLayout* body_;
  StorageResults* results_ = nullptr;
  QWidget* placeholder_ = nullptr;
  ToastView* toast_;
  QPointer<QWidget> trashBox_;
  QPointer<QWidget> preview_;
  std::map<FileCleanupModel*, QPointer<QWidget>> cleanupSheets_;
  bool screenshotMode_;
  QMetaObject::Connection bodyConnection_, phaseConnection_, toastConnection_, trashConnection_, previewConnection_;
};

}  // namespace ombrelith::ui
