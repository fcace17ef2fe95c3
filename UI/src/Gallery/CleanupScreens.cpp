// The clean-up screens for the gallery: the reclaimable-space card closed
// and open, the Clean Up menu, the folder growth line, and the uninstaller,
// Messages and purgeable sheets over demonstration plans and lists.

#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Storage/CloudFoldersSheet.h"
#include "UI/Pages/Storage/DeviceBackupsSheet.h"
#include "UI/Pages/Storage/FolderGrowthLine.h"
#include "UI/Pages/Storage/MessagesCleanupSheet.h"
#include "UI/Pages/Storage/PurgeableSheet.h"
#include "UI/Pages/Storage/ReclaimableCard.h"
#include "UI/Pages/Storage/StorageCleanUpMenu.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/UninstallSheet.h"

namespace ombrelith::ui {

namespace {

// The invented home folder that the models here are given and that the sample paths are built
// from, so the images show the same paths on every machine.
constexpr const char* cleanupHome = "/home/demo";
// Runs work at once in the calling thread. With this runner, a model's load has done the work it
// hands over by the time it returns, so no screen has to wait for a thread.
const auto cleanupAtOnce = [](std::function<void()> work) { work(); };

// Takes fractions of a day as well: 0.9 days is 77,760 seconds before the reference time.
core::Date cleanupDaysAgo(double days) {
  return core::ReferenceClock::now() - std::chrono::duration<double>(days * 86'400);
}

// Draws the card closed or open. The open state is not passed to the card but travels through the
// stage's preferences, which other screens share.
QImage cleanupCardScreen(ScreenStage& stage, bool open) {
  StorageCleanups cleanups(cleanupHome);
  // Screenshot mode is turned on before the refresh, so the refresh already runs in that mode.
  cleanups.setScreenshotMode(true);
  cleanups.refresh();
  // The preference is written before the card is built, so the card can read it as it is created.
  stage.preferences().setBool(PreferenceKey::reclaimableExpanded, open);
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(new ReclaimableCard(cleanups, stage.preferences(), [](const std::string&) {}));
  // The stretch takes up the height left over, so the card stays at the top and is not pulled to
  // fill the page.
  column->addStretch();
  page.resize(760, open ? 260 : 120);
  auto image = stage.grab(page);
  // The preference is put back to closed whichever state was drawn, so the open card does not
  // carry over to later screens.
  stage.preferences().setBool(PreferenceKey::reclaimableExpanded, false);
  return image;
}

// Draws the menu by itself, without opening it from its button. A menu that has not been shown has
// not been laid out for its content, so its size is adjusted first. The button stays alive until
// the grab because the menu comes from it.
QImage cleanupMenuScreen(ScreenStage& stage) {
  StorageCleanups cleanups(cleanupHome);
  StorageCleanUpMenu button(cleanups);
  auto* menu = button.menu();
  menu->adjustSize();
  return stage.grab(*menu);
}

// Puts three growth lines in one image: one with no growth, one with three folders and one with
// five, which has a long path among them.
QImage cleanupGrowthScreen(ScreenStage& stage) {
  const auto since = cleanupDaysAgo(12);
  const auto grown = [](const std::string& name, std::uint64_t grew) {
    // The size before is fixed at 1 GB and the size after is derived from the growth, so the three
    // figures agree. For Downloads, 640 MB of growth gives 1.64 GB.
    return storage::FolderGrowth{std::string(cleanupHome) + "/" + name, 1'000'000'000, 1'000'000'000 + grew, grew};
  };
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // With no grown folders, the line has just the starting date to go on.
  column->addWidget(new FolderGrowthLine(since, {}, {}));
  column->addWidget(new FolderGrowthLine(
      since, {grown("Videos/Holidays 2026", 9'400'000'000), grown(".cache/pip", 2'100'000'000), grown("Downloads", 640'000'000)},
      {}));
  column->addWidget(new FolderGrowthLine(
      since,
      {grown("Projects/render-farm/output/frames-final-4k", 31'000'000'000), grown(".local/share/Steam", 12'000'000'000),
       grown("Documents", 800'000'000), grown("Music", 700'000'000), grown("Pictures", 600'000'000)},
      {}));
  column->addStretch();
  page.resize(760, 170);
  return stage.grab(page);
}

// A plan for an invented app, with items from 8 KB to 1.83 GB, so the sheet has to format very
// different sizes. The Application Support item has its two flags the other way round from the
// other five, which gives the sheet both kinds of row.
storage::UninstallPlan cleanupDemoPlan() {
  using K = storage::UninstallItem::Kind;
  const std::string library = std::string(cleanupHome) + "/Library";
  return {"Sketchbook Pro",
          "com.example.sketchbook",
          "/Applications/Sketchbook Pro.app",
          {{"/Applications/Sketchbook Pro.app", K::app, 412'000'000, false, true},
           {library + "/Containers/com.example.sketchbook", K::containers, 1'830'000'000, false, true},
           {library + "/Caches/com.example.sketchbook", K::caches, 286'000'000, false, true},
           {library + "/Application Support/Sketchbook Pro", K::applicationSupport, 94'000'000, true, false},
           {library + "/Preferences/com.example.sketchbook.plist", K::preferences, 8'192, false, true},
           {library + "/Saved Application State/com.example.sketchbook.savedState", K::savedState, 40'960, false, true}}};
}

// Draws the uninstaller over the fixed plan. The flag decides whether the app counts as running,
// and it is the sole difference between the two screens.
QImage cleanupUninstallScreen(ScreenStage& stage, bool running) {
  UninstallModel model(cleanupHome);
  model.setRunner(cleanupAtOnce);
  // The planner ignores its arguments and returns the sample, so no files are looked for. It has
  // to be in place before the model is asked to prepare.
  model.setPlanner([](const std::string&, const std::string&) { return cleanupDemoPlan(); });
  model.prepare("/Applications/Sketchbook Pro.app");
  settleScreenEvents();
  // The answer to whether the app runs is fixed by this function and does not come from the
  // processes on the machine.
  UninstallSheet sheet(model, nullptr, {}, nullptr, [running](const storage::UninstallPlan&) { return running; });
  sheet.adjustSize();
  // The sheet is at least 560 high and grows if its hint asks for more, so a longer plan is not
  // cut off.
  sheet.resize(560, std::max(sheet.sizeHint().height(), 560));
  return stage.grab(sheet);
}

// Draws the Messages sheet with 340 made-up attachments or, when a failure is given, with that
// error in place of the list.
QImage cleanupMessagesScreen(ScreenStage& stage, std::optional<storage::MessagesAttachmentsError> failure) {
  using K = storage::MessageAttachment::Kind;
  MessagesCleanupModel model(cleanupHome);
  model.setRunner(cleanupAtOnce);
  std::vector<storage::MessageAttachment> all;
  const std::string folder = std::string(cleanupHome) + "/Library/Messages/Attachments/";
  // Each pattern takes exactly one integer, because the same snprintf call below formats whichever
  // is chosen.
  const std::array<std::pair<const char*, K>, 5> names{{{"IMG_%04d.HEIC", K::photo},
                                                         {"Trip video %d.MOV", K::video},
                                                         {"Voice memo %d.m4a", K::audio},
                                                         {"Lease agreement %d.pdf", K::document},
                                                         {"archive-%d.zip", K::other}}};
  for (int i = 0; i < 340; ++i) {
    // The tests run in order, so the first match wins. Number 1 is a video, 3 a document, 4 a
    // voice memo and 0 a photo; 31 passes both the first and the second test and is a video.
    const auto& [pattern, kind] = names[static_cast<std::size_t>(i % 5 == 1 ? 1 : (i % 7 == 3 ? 3 : (i % 11 == 4 ? 2 : 0)))];
    char name[64];
    std::snprintf(name, sizeof name, pattern, 1000 + i);
    // Sizes fall as the number rises, and the count keeps the unsigned subtraction above zero: the
    // last number, 339, would still leave about 78 MB for a video and 2.9 MB for another kind.
    // Raising the count far enough would wrap the result to a huge size.
    const std::uint64_t size = kind == K::video ? 180'000'000 - static_cast<std::uint64_t>(i) * 300'000
                                                : 6'000'000 - static_cast<std::uint64_t>(i) * 9'000;
    // The files are spread over 40 folders, and their ages run from 380 days for the first to
    // 1,058 for the last.
    all.push_back({folder + std::to_string(i % 40) + "/" + name, size, cleanupDaysAgo(380 + i * 2), kind});
  }
  // The largest come first. The smallest video is about 79 MB and the other kinds stay at or below
  // 6 MB, so the videos lead the list.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
  // The list and the failure are captured by value, so the finder does not depend on these locals.
  // A failure takes precedence over the list.
  model.setFinder([all, failure](const std::filesystem::path&)
                      -> std::expected<std::vector<storage::MessageAttachment>, storage::MessagesAttachmentsError> {
    if (failure) return std::unexpected(*failure);
    return all;
  });
  // The sheet is built before the load, so it goes through the change from nothing loaded to the
  // result, as it would in use.
  MessagesCleanupSheet sheet(model, nullptr, {}, {});
  model.load();
  settleScreenEvents();
  sheet.adjustSize();
  sheet.resize(640, std::max(sheet.sizeHint().height(), 640));
  return stage.grab(sheet);
}

// Draws the purgeable sheet with snapshots and cloud downloads. In the form without access, the
// downloads fail while the snapshots are still listed.
QImage cleanupPurgeableScreen(ScreenStage& stage, bool noAccess) {
  PurgeableModel model(cleanupHome);
  model.setRunner(cleanupAtOnce);
  model.setSnapshotLister([] { return std::vector<core::Date>{cleanupDaysAgo(0.9), cleanupDaysAgo(0.2)}; });
  // The same prefix is used for the finder's results and for the selection below, so the selected
  // paths match the listed ones exactly.
  const std::string drive = std::string(cleanupHome) + "/Library/Mobile Documents/com~apple~CloudDocs/";
  model.setFinder([noAccess, drive](const std::string&, const std::string&)
                      -> std::expected<std::vector<storage::ICloudDownload>, storage::ProtectedFolderError> {
    if (noAccess) return std::unexpected(storage::ProtectedFolderError::noAccess);
    // The sizes run from 3.1 MB to 7.4 GB. The Pages document is in a folder beside the drive's
    // own, which is why its path goes up one level.
    return std::vector<storage::ICloudDownload>{
        {drive + "Film school/Final cut — director's version, uncompressed master.mov", "Cloud Drive", 7'400'000'000},
        {drive + "Backups/photos-2024.zip", "Cloud Drive", 2'250'000'000},
        {drive + "../com~apple~Pages/Documents/Thesis.pages", "Pages", 184'000'000},
        {drive + "Scans/passport.pdf", "Cloud Drive", 3'100'000}};
  });
  model.load();
  settleScreenEvents();
  // The selection follows the load, because the paths it names come from the loaded list. The two
  // files add up to 9.65 GB. Without access there is nothing to select.
  if (!noAccess)
    model.setSelected({drive + "Film school/Final cut — director's version, uncompressed master.mov",
                       drive + "Backups/photos-2024.zip"});
  // The size is optional, and the form without access passes none, so the sheet is also drawn
  // without that figure.
  PurgeableSheet sheet(model, noAccess ? std::nullopt : std::optional<std::uint64_t>(3'800'000'000), {});
  sheet.adjustSize();
  sheet.resize(640, std::max(sheet.sizeHint().height(), 560));
  return stage.grab(sheet);
}

// Chooses what the sample finders of the backups and cloud sheets return. The cloud finder tests
// only for empty and gives its full list for any other value.
enum class CleanupLook { listed, empty, noAccess };

// Draws the device backups sheet over a scan that lists backups, finds nothing or is refused.
QImage cleanupBackupsScreen(ScreenStage& stage, CleanupLook look) {
  DeviceBackupsModel model(cleanupHome);
  model.setRunner(cleanupAtOnce);
  const std::string backups = std::string(cleanupHome) + "/Library/Application Support/MobileSync/Backup/";
  const std::string updates = std::string(cleanupHome) + "/Library/iTunes/iPhone Software Updates/";
  model.setScanner([look, backups, updates](const std::string&)
                       -> std::expected<storage::DeviceBackupsScan, storage::ProtectedFolderError> {
    if (look == CleanupLook::noAccess) return std::unexpected(storage::ProtectedFolderError::noAccess);
    // An empty scan is a success with nothing in it, which is distinct from the error returned
    // above.
    if (look == CleanupLook::empty) return storage::DeviceBackupsScan{};
    // The three backups differ on purpose in what is known: the third has no model, version or
    // date, so the sheet must manage with a name and a size. One update file fills the second
    // list.
    return storage::DeviceBackupsScan{
        {{backups + "00008110-001A", "Ana's iPhone", "iPhone 15", "18.2", cleanupDaysAgo(3), 61'000'000'000, true},
         {backups + "00008027-0C2E", "iPad", "iPad Air", "17.6", cleanupDaysAgo(410), 23'400'000'000, false},
         {backups + "5d1f0b3c", "Old phone", std::nullopt, std::nullopt, std::nullopt, 8'100'000'000, false}},
        {{updates + "iPhone15,2_18.2_22C152_Restore.ipsw", 7'800'000'000, cleanupDaysAgo(30)}}};
  });
  DeviceBackupsSheet sheet(model, nullptr, {});
  model.load();
  settleScreenEvents();
  sheet.adjustSize();
  sheet.resize(640, std::max(sheet.sizeHint().height(), 520));
  return stage.grab(sheet);
}

// Draws the cloud folders sheet. This finder has no error to return: a folder that can't be read
// is reported in the result, next to those that can.
QImage cleanupCloudScreen(ScreenStage& stage, CleanupLook look) {
  CloudFoldersModel model(cleanupHome);
  model.setRunner(cleanupAtOnce);
  model.setFinder([look](const std::string&, const std::string&) {
    CloudFoldersModel::Found found;
    if (look == CleanupLook::empty) return found;
    const std::string home = cleanupHome;
    found.usages = {{{"Nextcloud", home + "/Nextcloud", false}, 48'200'000'000, {}},
                    {{"Dropbox", home + "/Dropbox", false}, 3'900'000'000, {}}};
    // This folder has no size, unlike the two above, because it stands for one that could not be
    // measured.
    found.unreadable = {{"MEGA", home + "/MEGA", false}};
    return found;
  });
  CloudFoldersSheet sheet(model, {});
  model.load();
  settleScreenEvents();
  sheet.adjustSize();
  // The minimum height of 520 gives the empty sheet the same room as a short list.
  sheet.resize(640, std::max(sheet.sizeHint().height(), 520));
  return stage.grab(sheet);
}

}  // namespace

// Adds the storage screens to the list. The sheets with several states have one entry per state,
// and the entry's arguments are what tells those images apart, so a new state needs its own entry
// and a name not yet used.
void addCleanupScreens(ScreenList& list) {
  list.push_back({"storage", "backups", {1}, [](ScreenStage& stage) {
                    return cleanupBackupsScreen(stage, CleanupLook::listed);
                  }});
  list.push_back({"storage", "backups-empty", {1}, [](ScreenStage& stage) {
                    return cleanupBackupsScreen(stage, CleanupLook::empty);
                  }});
  list.push_back({"storage", "backups-no-access", {1}, [](ScreenStage& stage) {
                    return cleanupBackupsScreen(stage, CleanupLook::noAccess);
                  }});
  list.push_back(
      {"storage", "cloud", {1}, [](ScreenStage& stage) { return cleanupCloudScreen(stage, CleanupLook::listed); }});
  list.push_back({"storage", "cloud-empty", {1}, [](ScreenStage& stage) {
                    return cleanupCloudScreen(stage, CleanupLook::empty);
                  }});
  list.push_back({"storage", "reclaimable-closed", {1}, [](ScreenStage& stage) { return cleanupCardScreen(stage, false); }});
  list.push_back({"storage", "reclaimable-open", {1}, [](ScreenStage& stage) { return cleanupCardScreen(stage, true); }});
  list.push_back({"storage", "cleanup-menu", {1}, [](ScreenStage& stage) { return cleanupMenuScreen(stage); }});
  list.push_back({"storage", "growth-line", {1}, [](ScreenStage& stage) { return cleanupGrowthScreen(stage); }});
  list.push_back({"storage", "uninstall", {1}, [](ScreenStage& stage) { return cleanupUninstallScreen(stage, false); }});
  list.push_back(
      {"storage", "uninstall-running", {1}, [](ScreenStage& stage) { return cleanupUninstallScreen(stage, true); }});
  list.push_back(
      {"storage", "messages", {1}, [](ScreenStage& stage) { return cleanupMessagesScreen(stage, std::nullopt); }});
  list.push_back({"storage", "messages-no-access", {1}, [](ScreenStage& stage) {
                    return cleanupMessagesScreen(stage, storage::MessagesAttachmentsError::noAccess);
                  }});
  list.push_back({"storage", "messages-not-found", {1}, [](ScreenStage& stage) {
                    return cleanupMessagesScreen(stage, storage::MessagesAttachmentsError::notFound);
                  }});
  list.push_back({"storage", "purgeable", {1}, [](ScreenStage& stage) { return cleanupPurgeableScreen(stage, false); }});
  list.push_back(
      {"storage", "purgeable-no-access", {1}, [](ScreenStage& stage) { return cleanupPurgeableScreen(stage, true); }});
}

}  // namespace ombrelith::ui
