// The Storage page's screens for the gallery: the page's head with the
// volume card idle, scanning and after a scan, the file-access card above it
// (access forced off), the drive cards with drives of every health and
// shares answering and not, and the Photos library card opened on a
// measured, a private and a not-measured library.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedStorageScanner.h"
#include "Storage/SimulatedStorage.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Storage/FileCleanupSheet.h"
#include "UI/Pages/Storage/FileCleanupSources.h"
#include "UI/Pages/Storage/NotReadableFooter.h"
#include "UI/Pages/Storage/PhotosLibraryCard.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"
#include "UI/Pages/Storage/StorageMapTab.h"
#include "UI/Pages/Storage/StorageResults.h"
#include "UI/Pages/Storage/StorageSunburst.h"
#include "UI/Pages/Storage/StorageView.h"
#include "UI/Shared/Storage/ExternalDrivesCard.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shared/Storage/NetworkDrivesCard.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

using namespace std::chrono_literals;

// A scan that keeps reporting the same place until it is stopped, so the
// progress row can be drawn mid-scan.
class EndlessScanStream final : public storage::StorageScanStream {
 public:
  // The home folder is copied in, so the stream does not depend on the scanner that made it.
  explicit EndlessScanStream(std::string home) : home_(std::move(home)) {}
  // Yields the same progress on each call and ends only after cancel(). The end shows at the call
  // that follows, so a call already waiting still returns one more event, about 10 milliseconds
  // later at most under normal load.
  std::optional<storage::StorageScanEvent> next() override {
    if (cancelled_) return std::nullopt;
    // Keeps the reading thread from spinning and holds the events to about a hundred a second, so
    // they do not flood the event loop of the page being drawn.
    std::this_thread::sleep_for(10ms);
    return storage::StorageScanProgress{48'210, 3'902, 61'400'000'000, home_ + "/Videos/Holidays 2025/raw", 12s};
  }
  // Stopping is not a failure: the stream ends without an error, cancelled or not.
  std::optional<storage::StorageScanError> error() const override { return std::nullopt; }
  void cancel() override { cancelled_ = true; }

 private:
  std::string home_;
  // Atomic because next() runs on the scan's thread while cancel() can be called from the one that
  // draws.
  std::atomic<bool> cancelled_ = false;
};

// Wraps the demonstration scanner and changes only what the mid-scan picture needs. The volume,
// the access state, the developer items and the trash come from the inner scanner, so the rest of
// the page looks as it does in the other screens.
class EndlessScanner final : public storage::StorageScanning {
 public:
  explicit EndlessScanner(std::shared_ptr<storage::SimulatedStorageScanner> inner) : inner_(std::move(inner)) {}
  std::filesystem::path home() const override { return inner_->home(); }
  std::optional<storage::VolumeSummary> volume(const std::filesystem::path& path) const override {
    return inner_->volume(path);
  }
  storage::FullDiskAccessStatus fullDiskAccess() const override { return inner_->fullDiskAccess(); }
  // Ignores the folder asked for; the progress names a place under the inner scanner's home
  // whatever the target was.
  std::unique_ptr<storage::StorageScanStream> scan(const std::filesystem::path&) const override {
    return std::make_unique<EndlessScanStream>(inner_->home().string());
  }
  std::vector<storage::DeveloperItem> developerLens(const storage::StorageScan* scan) const override {
    return inner_->developerLens(scan);
  }
  // The reference points into the inner scanner, which the shared pointer keeps alive for as long
  // as this object exists.
  const storage::StorageTrashing& trasher() const override { return inner_->trasher(); }
  // Answers none without asking the inner scanner, so a scan that never finishes has no file of
  // sizes to work with.
  std::optional<std::filesystem::path> sizesFile() const override { return std::nullopt; }
  std::optional<core::TimeMachineStatus> timeMachine() const override { return inner_->timeMachine(); }

 private:
  std::shared_ptr<storage::SimulatedStorageScanner> inner_;
};

// A scan of a folder that cannot be opened.
class FailedScanStream final : public storage::StorageScanStream {
 public:
  // Ends before giving a single event. The reason is then found through error(), so a reader has
  // to ask for it after the end to tell this from an empty scan.
  std::optional<storage::StorageScanEvent> next() override { return std::nullopt; }
  std::optional<storage::StorageScanError> error() const override {
    // EACCES is the system's error number for permission denied. The folder is the one the
    // "page-failed" screen asks to scan, so the message and the target agree.
    return storage::StorageScanError::unreadableRoot("/home/demo/Shared with Ana", EACCES);
  }
  void cancel() override {}
};

// Fails at each scan but still reports the volume and the access state of the inner scanner, so
// only the scan itself goes wrong on the page.
class FailingScanner final : public storage::StorageScanning {
 public:
  explicit FailingScanner(std::shared_ptr<storage::SimulatedStorageScanner> inner) : inner_(std::move(inner)) {}
  std::filesystem::path home() const override { return inner_->home(); }
  std::optional<storage::VolumeSummary> volume(const std::filesystem::path& path) const override {
    return inner_->volume(path);
  }
  storage::FullDiskAccessStatus fullDiskAccess() const override { return inner_->fullDiskAccess(); }
  std::unique_ptr<storage::StorageScanStream> scan(const std::filesystem::path&) const override {
    return std::make_unique<FailedScanStream>();
  }
  // With no finished scan there is nothing to look through, so the list is empty and the argument
  // unused.
  std::vector<storage::DeveloperItem> developerLens(const storage::StorageScan*) const override { return {}; }
  const storage::StorageTrashing& trasher() const override { return inner_->trasher(); }
  std::optional<std::filesystem::path> sizesFile() const override { return std::nullopt; }
  std::optional<core::TimeMachineStatus> timeMachine() const override { return std::nullopt; }

 private:
  std::shared_ptr<storage::SimulatedStorageScanner> inner_;
};

// Every screen here that needs a scanner gets it from this function, either directly or wrapped in
// one of the two classes above. Only the access state differs between them.
std::shared_ptr<storage::SimulatedStorageScanner> demoScanner(storage::FullDiskAccessStatus access) {
  return simulated::makeSimulatedStorageScanner(access, AppServices::simulatedScanStep);
}

// Lets queued answers land until `done` holds or two seconds pass.
template <class Done>
void settleUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  // Gives up after 2,000 milliseconds without telling the caller, so a condition that never holds
  // costs two seconds and the screen is drawn as it stands then.
  while (!done() && clock.elapsed() < 2'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() returns early when the queue is empty, so this short sleep keeps the loop
    // from using a full core while another thread works.
    QThread::msleep(5);
  }
  // One last round for what the awaited answer set off in turn, such as a new layout. It also runs
  // after a timeout.
  settleScreenEvents();
}

// The page as the gallery shows it: no Photos card and no recorded history
// (the old-apps list stays empty).
StorageServices storageScreenServices(ScreenStage& stage, const std::shared_ptr<StorageModel>& model) {
  // The history function exists but returns a null pointer, so callers can call it and find no
  // store. The model is shared with the caller, which goes on driving it after the page is built.
  return {model, nullptr, stage.preferences(), [] { return std::shared_ptr<core::HistoryStore>(); },
          stage.services().navigation()};
}

// Draws only the top of the page by keeping the widget low. Callers with more to show above the
// volume card pass a larger height.
QImage headScreen(ScreenStage& stage, const std::shared_ptr<StorageModel>& model, int height = 420) {
  // The page reads the volume as it comes on screen.
  model->setRunner(stage.services().runner());
  StorageView page(storageScreenServices(stage, model));
  page.resize(1000, height);
  return stage.grab(page);
}

// Between them the four drives cover each case the card tells apart: health not reported, good,
// wearing and failing, a model name and connection given or left out, and dates of now and of days
// ago.
std::vector<core::ExternalDrive> demoDrives() {
  using H = core::ExternalDrive::Health;
  const auto now = core::ReferenceClock::now();
  // Goes through a duration in double seconds, so parts of a day would work too. Twelve days are
  // 12 × 86,400 = 1,036,800 seconds before the reference time.
  const auto daysAgo = [now](double days) { return now - std::chrono::duration<double>(days * 86'400); };
  // The fields go by position. The two drives dated now end in true and the two with older dates
  // in false, and the date and the flag should be kept in step when a drive is added.
  return {
      {"demo-t7",
       "Backup",
       "ext4",
       "Samsung PSSD T7",
       "USB",
       {2'000'000'000'000, 812'000'000'000},
       H::notReported,
       std::nullopt,
       now,
       true},
      {"demo-nvme",
       "Fast",
       "btrfs",
       "WD_BLACK SN850X",
       "USB",
       {1'000'000'000'000, 420'000'000'000},
       H::good,
       7,
       now,
       true},
      {"demo-passport",
       "Archive",
       "exfat",
       "WD My Passport",
       "USB",
       {4'000'000'000'000, 1'250'000'000'000},
       H::wearing,
       std::nullopt,
       daysAgo(12),
       false},
      {"demo-stick",
       "STICK",
       "vfat",
       std::nullopt,
       std::nullopt,
       {64'000'000'000, 3'100'000'000},
       H::failing,
       std::nullopt,
       daysAgo(40),
       false},
  };
}

// Two shares answer and two do not. Of the silent ones, the first still carries a space figure and
// the second has neither a figure nor a host, so the card is drawn with both the fullest and the
// barest row.
std::vector<core::NetworkDrive> demoShares() {
  using K = core::NetworkDrive::Kind;
  return {
      {"/mnt/media", "media", "nas.local", K::smb,
       core::NetworkDrive::Responding{{8'000'000'000'000, 2'100'000'000'000}}},
      {"/mnt/projects", "projects", "fileserver.local", K::nfs,
       core::NetworkDrive::Responding{{2'000'000'000'000, 500'000'000'000}}},
      {"/mnt/scratch", "scratch", "build01.local", K::nfs,
       core::NetworkDrive::NotResponding{core::DriveSpace{500'000'000'000, 120'000'000'000}}},
      {"/home/demo/remote", "remote", std::nullopt, K::other, core::NetworkDrive::NotResponding{}},
  };
}

QImage driveCardsScreen(ScreenStage& stage, bool withRate) {
  // Moves only when told to, so the time between two samples is exact. It comes before the model
  // because the model's clock function refers to it and must not outlive it.
  core::ManualClock clock(core::ReferenceClock::now());
  MountedDrivesModel model(std::make_shared<simulated::SimulatedMountedDrives>(demoDrives(), demoShares()));
  // The runner and the clock are in place before the cards exist, so the first read already goes
  // through them.
  model.setRunner(stage.services().runner());
  model.setClock([&clock] { return clock.now(); });
  model.useSource(model.source(), false);
  // Declared after the model, so it is destroyed first and takes the cards, which hold on to the
  // model, with it. The layout makes the added cards children of this widget.
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(new ExternalDrivesCard(model));
  column->addWidget(new NetworkDrivesCard(model));
  column->addStretch();
  page.resize(760, 720);
  page.show();
  settleScreenEvents();
  // The cards have settled at the starting time by now. The clock then goes ten seconds on before
  // the second sample: without that step no time would lie between the two, and a rate needs a
  // span to divide by.
  if (withRate) {
    clock.advance(10s);
    model.sampleNFS();
    settleScreenEvents();
  }
  return stage.grab(page);
}

// The whole page after the demonstration scan, on a tab, optionally with
// something done to it before it is drawn.
QImage pageScreen(ScreenStage& stage, storage::FullDiskAccessStatus access, StorageModel::Tab tab,
                  const std::function<void(StorageModel&, StorageView&)>& before = {}) {
  auto model = std::make_shared<StorageModel>(demoScanner(access));
  // Set before the scan starts, since the scan is handed to it.
  model->setRunner(stage.services().runner());
  // Does nothing, so no action on the page can open a file manager on the machine that draws the
  // gallery.
  model->setRevealer([](const std::string&) {});
  model->scan(StorageModel::Target::home());
  // Two conditions, because the developer items are loaded apart from the scan: with the first
  // alone, the developer tab could be drawn while they were still loading.
  settleUntil([&] { return model->lastScan() != nullptr && !model->isLoadingLens(); });
  model->setTab(tab);
  StorageView page(storageScreenServices(stage, model));
  page.resize(1100, 980);
  page.show();
  settleScreenEvents();
  // Runs on a page that is visible and settled, so the callback can look up child widgets and
  // press keys in them. The round of events after it lets its changes reach the picture.
  if (before) before(*model, page);
  settleScreenEvents();
  auto image = stage.grab(page);
  page.hide();
  return image;
}

// A placeholder of the page without a scan.
QImage placeholderScreen(ScreenStage& stage, const std::function<void(StorageModel&)>& setUp) {
  auto model = std::make_shared<StorageModel>(demoScanner(storage::FullDiskAccessStatus::granted));
  // Comes before the callback so that the callback can put another runner in its place, as the
  // "page-scanning" screen does to keep its scan from ever running.
  model->setRunner(stage.services().runner());
  setUp(*model);
  // Built once the model is in its state, so the page opens straight on the placeholder that
  // belongs to it.
  StorageView page(storageScreenServices(stage, model));
  page.resize(1000, 640);
  return stage.grab(page);
}

// A clean-up sheet over a finder that answers at once.
QImage cleanupScreen(ScreenStage& stage, FileCleanupSource source,
                     std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> rows) {
  // Replaces the source's own search with the given result, so no folder on the machine is read;
  // titles and texts still come from the real source. The closure holds a copy, since the sheet
  // may ask more than once.
  source.rows = [rows] { return rows; };
  FileCleanupModel model(std::move(source));
  // Runs the search at once on this thread, so its result is there when open() returns.
  model.setRunner([](std::function<void()> work) { work(); });
  FileCleanupSheet sheet(model, nullptr, [](std::string) {}, [](const std::string&) {});
  model.open();
  settleScreenEvents();
  sheet.adjustSize();
  // The height is at least 520: a sheet that asks for 400 is drawn at 520, and one that asks for
  // 700 keeps its 700.
  sheet.resize(640, std::max(sheet.sizeHint().height(), 520));
  return stage.grab(sheet);
}

// Passes four made-up files through the real downloadRows(), so the rows look as they do in use.
// There is one each of a disk image, an archive, an installer and an unfinished download.
std::vector<FileCleanupRow> demoDownloadRows() {
  using K = storage::DownloadLeftover::Kind;
  const auto now = core::ReferenceClock::now();
  const auto daysAgo = [now](double days) { return now - std::chrono::duration<double>(days * 86'400); };
  // The same now is used for the files' dates and for the rows, so the ages come out exact: 64,
  // 12, 140 and 3 days.
  return FileCleanupSources::downloadRows({{"/home/demo/Downloads/debian-13-amd64-DVD-1.iso", K::diskImage,
                                            18'400'000'000, daysAgo(64)},
                                           {"/home/demo/Downloads/android-studio-2026.1-linux.tar.gz", K::archive,
                                            11'200'000'000, daysAgo(12)},
                                           {"/home/demo/Downloads/steam_latest.deb", K::installer, 4'100'000,
                                            daysAgo(140)},
                                           {"/home/demo/Downloads/dataset-part3.zip.part", K::unfinished,
                                            730'000'000, daysAgo(3)}},
                                          now);
}

}  // namespace

// Stands outside the unnamed namespace on purpose: declared inside, it would name a separate
// function local to this source, and the call below would not reach the shared one.
void addCleanupScreens(ScreenList& list);

// Registers the clean-up sheets, the page in each state, the head, the drive cards and the Photos
// card, in that order. As with the other screens, the closures run later and build their own
// models, so one screen's scan does not carry over to the next.
void addStorageScreens(ScreenList& list) {
  addCleanupScreens(list);
  // The clock is passed as a function and not called here. Only the rows given as the last
  // argument are drawn.
  list.push_back({"storage", "cleanup-downloads", {1}, [](ScreenStage& stage) {
                    return cleanupScreen(stage, FileCleanupSources::downloads("/home/demo", core::ReferenceClock::now),
                                         demoDownloadRows());
                  }});
  // An empty list counts as a successful search that found nothing, which the sheet shows
  // differently from the refusal in the next screen.
  list.push_back({"storage", "cleanup-empty", {1}, [](ScreenStage& stage) {
                    return cleanupScreen(stage, FileCleanupSources::duplicates("/home/demo"),
                                         std::vector<FileCleanupRow>{});
                  }});
  list.push_back({"storage", "cleanup-no-access", {1}, [](ScreenStage& stage) {
                    return cleanupScreen(stage, FileCleanupSources::mail("/home/demo", core::ReferenceClock::now),
                                         std::unexpected(storage::ProtectedFolderError::noAccess));
                  }});
  using Tab = StorageModel::Tab;
  // A local, so the closures below capture it by value; a reference would point to nothing once
  // this function has returned.
  const auto granted = storage::FullDiskAccessStatus::granted;
  // Only the volume is read, so the page has its figures but no scan has been asked for.
  list.push_back({"storage", "page-idle", {1}, [](ScreenStage& stage) {
                    return placeholderScreen(stage, [](StorageModel& model) { model.readVolume(); });
                  }});
  list.push_back({"storage", "page-scanning", {1}, [](ScreenStage& stage) {
                    return placeholderScreen(stage, [](StorageModel& model) {
                      model.setRunner([](std::function<void()>) {});  // the scan never answers
                      model.scan(StorageModel::Target::startupDisk());
                    });
                  }});
  list.push_back({"storage", "page-failed", {1}, [](ScreenStage& stage) {
                    auto model = std::make_shared<StorageModel>(std::make_shared<FailingScanner>(
                        demoScanner(storage::FullDiskAccessStatus::granted)));
                    model->setRunner(stage.services().runner());
                    // The target must be the folder named in the scanner's error, so that the page
                    // and the reason speak of the same place.
                    model->scan(StorageModel::Target::of("/home/demo/Shared with Ana"));
                    // The page is built only after the model has reached its failed phase; after
                    // two seconds the wait ends regardless.
                    settleUntil([&] { return model->phase() == StorageModel::Phase::failed; });
                    StorageView page(storageScreenServices(stage, model));
                    page.resize(1000, 640);
                    return stage.grab(page);
                  }});
  list.push_back({"storage", "page-map", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::map);
                  }});
  list.push_back({"storage", "page-map-hovered", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::map, [](StorageModel& model, StorageView& page) {
                      auto* tab = page.findChild<StorageMapTab*>();
                      if (!tab) return;
                      // The second slice of the first ring, as the right arrow picks it.
                      tab->sunburst().press(Qt::Key_Right);
                      tab->sunburst().press(Qt::Key_Right);
                      (void)model;
                    });
                  }});
  list.push_back({"storage", "page-map-zoomed", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::map, [](StorageModel& model, StorageView&) {
                      // Right after the scan the focus is on its root. The pointer is kept in a
                      // local so that the loop still walks the root's children when the focus
                      // moves.
                      const auto root = model.focusedNode();
                      for (const auto& child : root->children())
                        if (child->isDirectory() && !child->children().empty()) {
                          // Takes the first folder that has something in it, since an empty one
                          // would leave no rings to draw, and stops there so that the page goes
                          // down a single level.
                          model.focus(child);
                          break;
                        }
                    });
                  }});
  // Access is denied for the whole scan, which is what brings out the footer. Its list starts
  // closed, so it is opened for the picture; if the footer is absent, the page is drawn as it is.
  list.push_back({"storage", "page-unreadable", {1}, [](ScreenStage& stage) {
                    return pageScreen(stage, storage::FullDiskAccessStatus::denied, Tab::map,
                                      [](StorageModel&, StorageView& page) {
                                        if (auto* footer = page.findChild<NotReadableFooter*>()) footer->toggleList();
                                      });
                  }});
  list.push_back({"storage", "page-categories", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::categories);
                  }});
  // Relies on pageScreen waiting for the developer items as well as for the scan.
  list.push_back({"storage", "page-developer", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::developer);
                  }});
  list.push_back({"storage", "page-largest", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::largest);
                  }});
  list.push_back({"storage", "page-toast", {1}, [granted](ScreenStage& stage) {
                    return pageScreen(stage, granted, Tab::map, [](StorageModel& model, StorageView& page) {
                      // Off screen the toast comes without its fade, as drawn at rest.
                      page.hide();
                      model.showToast("Moved “Old Renders” to the Trash. Empty the Trash to get the space back.");
                    });
                  }});
  list.push_back({"storage", "trash-dialog", {1}, [granted](ScreenStage& stage) {
                    auto model = std::make_shared<StorageModel>(demoScanner(granted));
                    model->setRunner(stage.services().runner());
                    StorageView page(storageScreenServices(stage, model));
                    page.resize(1000, 640);
                    // The page is shown before the question is put, because it is the page that
                    // brings up the box when the model asks.
                    page.show();
                    model->askToTrash("/home/demo/Videos/Old Renders", "Old Renders", 18'400'000'000,
                                      std::string("Render caches come back the next time you export."));
                    settleScreenEvents();
                    QImage image;
                    // The pointer may be null, as the box exists only while the question is open;
                    // the screen is then a null image.
                    if (auto* box = page.trashBox().data()) {
                      box->adjustSize();
                      image = stage.grab(*box);
                      // Closed without pressing a button, so the question is only drawn and never
                      // confirmed.
                      box->close();
                    }
                    page.hide();
                    return image;
                  }});
  list.push_back({"storage", "head", {1}, [](ScreenStage& stage) {
                    return headScreen(
                        stage, std::make_shared<StorageModel>(demoScanner(storage::FullDiskAccessStatus::granted)));
                  }});
  list.push_back({"storage", "head-scanning", {1}, [](ScreenStage& stage) {
                    auto inner = demoScanner(storage::FullDiskAccessStatus::granted);
                    auto model = std::make_shared<StorageModel>(std::make_shared<EndlessScanner>(inner));
                    model->setRunner(stage.services().runner());
                    // The volume is read with the ordinary runner and settled first, so the card
                    // has its figures before the endless scan starts.
                    model->readVolume();
                    settleScreenEvents();
                    // The scan runs on a thread of its own, so it can be drawn while it runs.
                    model->setRunner([](std::function<void()> work) { std::thread(std::move(work)).detach(); });
                    model->scan();
                    // Waits for the first progress event, without which the progress row would
                    // have nothing to show.
                    settleUntil([&] { return model->progress().has_value(); });
                    StorageView page(storageScreenServices(stage, model));
                    page.resize(1000, 420);
                    auto image = stage.grab(page);
                    // Has to come after the picture and before the closure returns: it is what
                    // ends the stream, and without it the detached thread would go on reporting
                    // forever.
                    model->stop();
                    return image;
                  }});
  list.push_back({"storage", "head-scanned", {1}, [](ScreenStage& stage) {
                    auto model = std::make_shared<StorageModel>(demoScanner(storage::FullDiskAccessStatus::granted));
                    model->setRunner(stage.services().runner());
                    model->scan(StorageModel::Target::of("/home/demo/Projects"));
                    // Lets the result of the scan land before headScreen builds the page around
                    // this model.
                    settleScreenEvents();
                    return headScreen(stage, model);
                  }});
  list.push_back({"storage", "head-no-access", {1}, [](ScreenStage& stage) {
                    // Makes sure the explanation counts as not yet dismissed, as the card would
                    // stay away otherwise. The greater height below makes room for it above the
                    // volume card.
                    stage.preferences().setBool(PreferenceKey::fullDiskAccessExplainerDismissed, false);
                    auto model = std::make_shared<StorageModel>(demoScanner(storage::FullDiskAccessStatus::denied));
                    model->setRunner(stage.services().runner());
                    return headScreen(stage, model, 560);
                  }});
  list.push_back({"storage", "drive-cards", {1}, [](ScreenStage& stage) { return driveCardsScreen(stage, false); }});
  list.push_back(
      {"storage", "drive-cards-rate", {1}, [](ScreenStage& stage) { return driveCardsScreen(stage, true); }});
  list.push_back({"storage", "photos", {1}, [](ScreenStage& stage) {
                    using R = core::PhotosLibraryReport;
                    const std::string home = std::string(simulated::SimulatedNames::home);
                    // Three libraries, one for each outcome the card knows: measured, no access
                    // and not measured. The sizes of the measured one go by position, and one of
                    // them is zero, so the card is also drawn with an empty part.
                    PhotosLibraryModel model(std::make_shared<simulated::SimulatedPhotosLibrary>(std::vector<R>{
                        {home + "/Pictures/Photos Library.photoslibrary",
                         R::Measured{{58'100'000'000, 4'200'000'000, 6'900'000'000, 0, 1'300'000'000, 2'400'000'000}}},
                        {home + "/Pictures/Family.photoslibrary", R::NoAccess{}},
                        {"/media/demo/Archive/Old Photos.photoslibrary", R::NotMeasured{}}}));
                    model.setRunner(stage.services().runner());
                    // Set before the card is built, so that it opens expanded at once, and put
                    // back after the picture so that other screens find it closed.
                    stage.preferences().setBool(PreferenceKey::photosLibraryExpanded, true);
                    QWidget page;
                    auto* column = new QVBoxLayout(&page);
                    column->setContentsMargins(24, 24, 24, 24);
                    column->addWidget(new PhotosLibraryCard(model, stage.preferences()));
                    // The stretch takes up the height that is left, so the card keeps its natural
                    // size at the top of the page.
                    column->addStretch();
                    page.resize(760, 520);
                    page.show();
                    settleScreenEvents();
                    auto image = stage.grab(page);
                    stage.preferences().setBool(PreferenceKey::photosLibraryExpanded, false);
                    return image;
                  }});
}

}  // namespace ombrelith::ui
