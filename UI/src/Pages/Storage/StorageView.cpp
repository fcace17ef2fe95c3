/*
 * Puts the storage page together and keeps it in step with one StorageModel and one
 * StorageCleanups hub. The head holds cards made for that pair, the body shows either the results
 * or a placeholder, and the sheets open and close as the models' signals tell. When
 * services_.storage points to another model, followModel replaces the hub first, then the head,
 * and buildHead ends by connecting the page to the new model. An open sheet or box is remembered,
 * so a repeated signal doesn't open a second one.
 */
#include "UI/Pages/Storage/StorageView.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>

#include "Core/Records/Stores.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlaceholderSheet.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/CloudFoldersSheet.h"
#include "UI/Pages/Storage/DeviceBackupsSheet.h"
#include "UI/Pages/Storage/FileCleanupSheet.h"
#include "UI/Pages/Storage/FullDiskAccessExplainer.h"
#include "UI/Pages/Storage/MessagesCleanupSheet.h"
#include "UI/Pages/Storage/PhotosLibraryCard.h"
#include "UI/Pages/Storage/PurgeableSheet.h"
#include "UI/Pages/Storage/ReclaimableCard.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StoragePreview.h"
#include "UI/Pages/Storage/StorageResults.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"
#include "UI/Pages/Storage/UninstallSheet.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

namespace ombrelith::ui {

// model_ is copied from services_ after the argument has been moved into it, so the class has to
// declare services_ before model_.
StorageView::StorageView(StorageServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      model_(services_.storage),
      screenshotMode_(LaunchOverrides::shared().screenshotMode()) {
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
  // The head has a layout of its own, so that buildHead can empty and refill it without touching
  // the photos card or the body.
  head_ = new QVBoxLayout;
  head_->setContentsMargins(0, 0, 0, 0);
  head_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  column->addLayout(head_);
  if (services_.photos) {
    photosCard_ = new PhotosLibraryCard(*services_.photos, services_.preferences, content);
    column->addWidget(photosCard_);
  }
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(body_, 1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  toast_ = new ToastView(this);
  connect(&services_.navigation, &AppNavigation::storageCleanupChanged, this, &StorageView::serveCleanupRequest);
  // The hub has to exist before the head, whose cards take a reference to it.
  buildCleanups();
  buildHead();
}

// Replaces the clean-up hub with one for the current model. The order matters: close the old
// sheets, cut the old hub's links to this page, hand it over for deletion, then build and connect
// the new one.
void StorageView::buildCleanups() {
  // The sheets of the old hub go with it: they list its home's files and
  // would move them with the new model's trasher.
  for (QPointer<QWidget>* sheet :
       {&purgeableSheet_, &messagesSheet_, &backupsSheet_, &cloudSheet_, &uninstallSheet_, &problemAlert_}) {
    if (*sheet) (*sheet)->close();
    *sheet = nullptr;
  }
  // The map's keys are addresses of the old hub's clean-ups, so it is emptied before they go.
  for (auto& [cleanup, sheet] : cleanupSheets_)
    if (sheet) sheet->close();
  cleanupSheets_.clear();
  if (cleanups_) {
    // Closed sheets and the hub's own completions may still reach it until
    // the event loop has run.
    disconnect(cleanups_.get(), nullptr, this, nullptr);
    // Cuts only the connections that lead to this page. Those between a model and its own sheet
    // stay until the objects are gone.
    for (QObject* model :
         std::initializer_list<QObject*>{&cleanups_->purgeable(), &cleanups_->messages(), &cleanups_->backups(),
                                         &cleanups_->cloud(), &cleanups_->uninstall()})
      disconnect(model, nullptr, this, nullptr);
    for (auto* cleanup : cleanups_->fileCleanups()) disconnect(cleanup, nullptr, this, nullptr);
    // Released first, because assigning a new hub to the pointer would delete the old one at once,
    // not after pending events.
    cleanups_.release()->deleteLater();
  }
  // The clean-ups look in the scanner's home: the demonstration's is not the
  // user's, and its trasher moves nothing.
  cleanups_ = std::make_unique<StorageCleanups>(model_ && model_->scanner() ? model_->scanner()->home().string()
                                                                            : std::string());
  // One signal covers both directions: each handler reads the current state and opens or closes
  // its sheet to match.
  connect(&cleanups_->purgeable(), &PurgeableModel::presentedChanged, this, &StorageView::presentPurgeable);
  connect(&cleanups_->messages(), &MessagesCleanupModel::presentedChanged, this, &StorageView::presentMessages);
  connect(&cleanups_->backups(), &DeviceBackupsModel::presentedChanged, this, &StorageView::presentBackups);
  connect(&cleanups_->cloud(), &CloudFoldersModel::presentedChanged, this, &StorageView::presentCloud);
  connect(&cleanups_->uninstall(), &UninstallModel::planChanged, this, &StorageView::presentUninstall);
  connect(&cleanups_->uninstall(), &UninstallModel::problemChanged, this, &StorageView::presentProblem);
  // The page is the context of these lambdas, which is what lets the disconnect by receiver above
  // remove them at the next rebuild.
  for (auto* cleanup : cleanups_->fileCleanups())
    connect(cleanup, &FileCleanupModel::presentedChanged, this, [this, cleanup] { presentCleanup(*cleanup); });
}

// Names what is being scanned. A startup disk without a usable name gets a general phrase, and a
// folder is named by its last part.
std::string StorageView::scanningTitle(const StorageModel& model) {
  const auto& target = model.target();
  switch (target.kind) {
    case StorageModel::Target::Kind::home:
      return uiText("Mapping your home folder…");
    case StorageModel::Target::Kind::startupDisk:
      if (const auto label = StorageStyle::startupDiskLabel(model.volume())) return uiText("Mapping %@…", *label);
      return uiText("Mapping the startup disk…");
    case StorageModel::Target::Kind::folder:
      break;
  }
  std::filesystem::path folder = target.folder;
  // A trailing slash leaves the file name empty: "/data/Music/" becomes "/data/Music", which gives
  // "Music". "/" has no name even then, so the whole path is shown.
  if (!folder.has_filename()) folder = folder.parent_path();
  return uiText("Mapping %@…", folder.filename().empty() ? folder.string() : folder.filename().string());
}

// Ties the page to model_. It can run again for another model, so it first drops the earlier
// links; on the first run the handles are empty and disconnecting them does nothing.
void StorageView::connectModel() {
  for (auto* connection :
       {&bodyConnection_, &phaseConnection_, &toastConnection_, &trashConnection_, &previewConnection_})
    disconnect(*connection);
  bodyConnection_ = connect(model_.get(), &StorageModel::changed, this, &StorageView::showBody);
  phaseConnection_ = connect(model_.get(), &StorageModel::phaseChanged, this, &StorageView::showBody);
  toastConnection_ =
      connect(model_.get(), &StorageModel::toastChanged, this, [this] { toast_->setText(model_->toast()); });
  trashConnection_ =
      connect(&model_->trashStep(), &StorageTrashConfirmation::pendingChanged, this, &StorageView::showTrashBox);
  previewConnection_ = connect(model_.get(), &StorageModel::quickLookChanged, this, &StorageView::showPreview);
  // The results hold a reference to the model they were made with, so they can't be carried over.
  // showBody makes new ones if this model already has a scan.
  if (results_) {
    results_->deleteLater();
    results_ = nullptr;
  }
  // The new model may already hold a toast from before the connection, or none, which replaces the
  // old model's text.
  toast_->setText(model_->toast());
  showBody();
}

// Runs on both changed and phaseChanged. A scan takes precedence over the phase, so during a
// rescan the earlier results stay on screen for as long as the model keeps them.
void StorageView::showBody() {
  const bool hasScan = model_->lastScan() && model_->lastScan()->root;
  if (hasScan) {
    if (placeholder_) {
      // Not deleted directly: the click that started the scan may have come from this
      // placeholder's own button and still be on the stack.
      placeholder_->deleteLater();
      placeholder_ = nullptr;
    }
    // Made once per model. After that the results follow the model's signals themselves.
    if (!results_) {
      results_ = new StorageResults(*model_);
      results_->setMinimumHeight(520);
      body_->addWidget(results_, 1);
    }
    return;
  }
  if (results_) {
    results_->deleteLater();
    results_ = nullptr;
  }
  // The placeholder is always rebuilt, since its text and button depend on the phase and the
  // target.
  if (placeholder_) {
    placeholder_->deleteLater();
    placeholder_ = nullptr;
  }
  // Each phase has to set this, because it is used without a check after the switch.
  StartupUnavailableView* view = nullptr;
  switch (model_->phase()) {
    case StorageModel::Phase::idle:
      view = new StartupUnavailableView(
          "chart.pie", uiText("See what's using your disk"),
          uiText("Scan your home folder to map every folder by size, see what's safe to rebuild, and find the "
                 "largest files."),
          uiText("Scan Home Folder"));
      connect(view->button(), &QPushButton::clicked, this, [this] { model_->scan(StorageModel::Target::home()); });
      break;
    case StorageModel::Phase::scanning:
      view = new StartupUnavailableView("chart.pie", scanningTitle(*model_),
                                        uiText("Folders appear here as soon as the scan finishes."));
      break;
    case StorageModel::Phase::failed:
      view = new StartupUnavailableView("exclamationmark.triangle", uiText("Couldn't scan"), model_->failure(),
                                        uiText("Try Again"));
      connect(view->button(), &QPushButton::clicked, this, [this] { model_->scan(); });
      break;
  }
  view->setMinimumHeight(260);
  placeholder_ = view;
  body_->addWidget(view, 1);
}

void StorageView::showTrashBox() {
  // pendingChanged also arrives when the question has been settled, and then there is nothing to
  // open. While a box is up, no second one is added.
  if (!model_->trashStep().pending() || trashBox_) return;
  trashBox_ = openTrashConfirmationBox(model_->trashStep(), model_->trasher(), *this);
}

void StorageView::showPreview() {
  const auto& path = model_->quickLookPath();
  if (preview_) {
    // The old preview goes without speaking for the model.
    auto* old = preview_.data();
    // Has to be cleared before close(), which emits finished: the handler below would otherwise
    // still recognise its dialog and reset the path that has just been set.
    preview_ = nullptr;
    old->close();
  }
  if (!path) return;
  auto* preview = new StoragePreview(*path, this);
  preview->setAttribute(Qt::WA_DeleteOnClose);
  // Closing the preview hides it in the model too.
  connect(preview, &QDialog::finished, this, [this, preview] {
    // True only when the user closed the dialog that is current; one replaced above no longer
    // matches.
    if (preview_ == preview) model_->setQuickLookPath(std::nullopt);
  });
  preview_ = preview;
  preview->open();
}

// Defined here, where StorageCleanups is a complete type, as unique_ptr needs in order to delete
// it.
StorageView::~StorageView() = default;

QWidget* StorageView::purgeableSheet() const { return purgeableSheet_; }

// Fills the head with cards for the current model and hub. They hold on to both, so a change of
// model needs new cards, built after buildCleanups.
void StorageView::buildHead() {
  discardLayoutItems(*head_);
  explainer_ = new FullDiskAccessExplainer(*model_, services_.preferences);
  head_->addWidget(explainer_);
  volumeCard_ = new StorageVolumeCard(*model_, *cleanups_);
  head_->addWidget(volumeCard_);
  // The lambda has its own copy of the shared pointer, so the model lives at least as long as the
  // card that reports to it.
  reclaimableCard_ = new ReclaimableCard(*cleanups_, services_.preferences,
                                         [model = model_](const std::string& text) { model->showToast(text); });
  head_->addWidget(reclaimableCard_);
  // With the explainer as context, this connection ends when the card is deleted, so connectModel
  // needs no handle for it.
  connect(model_.get(), &StorageModel::changed, explainer_, [this] { showExplainer(); });
  showExplainer();
  connectModel();
}

void StorageView::followModel() {
  // Does nothing when the model is the same, or when there is none to change to.
  if (services_.storage == model_ || !services_.storage) return;
  model_ = services_.storage;
  buildCleanups();
  buildHead();
  // A hidden page reads nothing yet; showEvent does it when the page comes up.
  if (!isVisible()) return;
  model_->readVolume();
  cleanups_->refresh();
}

void StorageView::showExplainer() {
  // Shown only when access is known to be denied and the user hasn't dismissed the card. It is
  // checked again on each change of the model.
  explainer_->setVisible(model_->access() == storage::FullDiskAccessStatus::denied && !explainer_->dismissed());
}

void StorageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Comes first, so that the reads, the scan and the clean-up request below go to the current
  // model and hub.
  followModel();
  model_->readVolume();
  // Screenshots want a map: the home folder's, unless one is held or under way.
  if (screenshotMode_ && !model_->lastScan() && model_->phase() == StorageModel::Phase::idle)
    model_->scan(StorageModel::Target::home());
  // A request made while another page showed is served now.
  serveCleanupRequest();
  // The figures (at most ten minutes old) and the cloud folders. The old-apps
  // clean-up has no menu that opens it here, so the apps the history
  // recorded are not read for it on every visit.
  cleanups_->refresh();
}

// Called both by the navigation's signal and when the page is shown, so it often finds no request
// and returns.
void StorageView::serveCleanupRequest() {
  const auto target = services_.navigation.storageCleanup();
  if (!target) return;
  switch (*target) {
    case StorageCleanupTarget::messages:
      // Opens no sheet itself: the model announces that it is presented, and presentMessages then
      // builds the sheet.
      cleanups_->messages().open();
      break;
    case StorageCleanupTarget::backups:
      cleanups_->backups().open();
      break;
  }
  // Cleared, so that the same request made again opens the sheet again.
  services_.navigation.setStorageCleanup(std::nullopt);
}

void StorageView::presentCleanup(FileCleanupModel& cleanup) {
  // The first lookup adds an empty entry. It is a reference, so the assignment further down stores
  // the sheet in the map.
  auto& open = cleanupSheets_[&cleanup];
  if (!cleanup.isPresented()) {
    if (open) open->close();
    return;
  }
  if (open) return;
  // Every outcome lands in the page's one toast; moves go through the
  // model's trasher, within each clean-up's own folders.
  auto* sheet = new FileCleanupSheet(
      cleanup, model_->trasher(), [model = model_](std::string text) { model->showToast(std::move(text)); },
      [model = model_](const std::string& path) { model->revealInFiles(path); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  open = sheet;
  sheet->open();
}

void StorageView::presentPurgeable() {
  auto& purgeable = cleanups_->purgeable();
  if (!purgeable.isPresented()) {
    // The sheet deletes itself on closing, and the QPointer then becomes null, so the next request
    // can open a fresh one. The handlers below rely on the same.
    if (purgeableSheet_) purgeableSheet_->close();
    return;
  }
  if (purgeableSheet_) return;
  // Stays empty while no volume has been read, which is different from a figure of zero.
  std::optional<std::uint64_t> figure;
  if (model_->volume()) figure = model_->volume()->purgeable();
  auto* sheet = new PurgeableSheet(
      purgeable, figure, [model = model_](std::string text) { model->showToast(std::move(text)); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  purgeableSheet_ = sheet;
  sheet->open();
}

void StorageView::presentMessages() {
  auto& messages = cleanups_->messages();
  if (!messages.isPresented()) {
    if (messagesSheet_) messagesSheet_->close();
    return;
  }
  if (messagesSheet_) return;
  // The sheet works with the trasher of the model it was opened under. That is why buildCleanups
  // closes it when the model changes.
  auto* sheet = new MessagesCleanupSheet(
      messages, model_->trasher(), [model = model_](std::string text) { model->showToast(std::move(text)); },
      [model = model_](const std::string& path) { model->revealInFiles(path); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  messagesSheet_ = sheet;
  sheet->open();
}

void StorageView::presentBackups() {
  auto& backups = cleanups_->backups();
  if (!backups.isPresented()) {
    if (backupsSheet_) backupsSheet_->close();
    return;
  }
  if (backupsSheet_) return;
  // The captured model pointer keeps the toast going to the model the sheet was opened with, even
  // if model_ has changed meanwhile.
  auto* sheet = new DeviceBackupsSheet(
      backups, model_->trasher(), [model = model_](std::string text) { model->showToast(std::move(text)); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  backupsSheet_ = sheet;
  sheet->open();
}

void StorageView::presentCloud() {
  auto& cloud = cleanups_->cloud();
  if (!cloud.isPresented()) {
    if (cloudSheet_) cloudSheet_->close();
    return;
  }
  if (cloudSheet_) return;
  // This sheet gets no trasher, unlike those for messages and backups.
  auto* sheet = new CloudFoldersSheet(
      cloud, [model = model_](std::string text) { model->showToast(std::move(text)); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  cloudSheet_ = sheet;
  sheet->open();
}

void StorageView::presentUninstall() {
  auto& uninstall = cleanups_->uninstall();
  // Here the plan stands in for a presented flag: a plan opens the sheet, and its absence closes
  // it.
  if (!uninstall.plan()) {
    if (uninstallSheet_) uninstallSheet_->close();
    return;
  }
  if (uninstallSheet_) return;
  auto* sheet = new UninstallSheet(
      uninstall, model_->trasher(), [model = model_](std::string text) { model->showToast(std::move(text)); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  uninstallSheet_ = sheet;
  sheet->open();
}

void StorageView::presentProblem() {
  const auto& problem = cleanups_->uninstall().problem();
  // Clearing the problem signals as well, and that call ends here. A problem raised while an alert
  // is up doesn't open a second one.
  if (!problem || problemAlert_) return;
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The message may contain names from the disk, so anything in it that looks like markup is shown
  // as typed.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(*problem));
  box->addButton(QString::fromStdString(uiText("OK")), QMessageBox::AcceptRole);
  // Cleared once the alert is closed, so the problem isn't left standing. buildCleanups closes the
  // alert before it releases the hub, so this still reaches the hub that raised it.
  connect(box, &QMessageBox::finished, this, [this] { cleanups_->uninstall().setProblem(std::nullopt); });
  problemAlert_ = box;
  box->open();
}

}  // namespace ombrelith::ui
