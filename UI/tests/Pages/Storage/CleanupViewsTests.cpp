#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/FolderGrowthLine.h"
#include "UI/Pages/Storage/MessagesCleanupSheet.h"
#include "UI/Pages/Storage/PurgeableSheet.h"
#include "UI/Pages/Storage/ReclaimableCard.h"
#include "UI/Pages/Storage/StorageCleanUpMenu.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/UninstallSheet.h"

namespace ombrelith::ui {
namespace cleanup_views_tests {

using ombrelith::testing::TestFolder;
using K = ReclaimableCard::Kind;

void drain() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

const auto sync = [](std::function<void()> work) { work(); };

Reclaimable figures(std::initializer_list<std::pair<K, std::uint64_t>> kinds, std::optional<std::uint64_t> trash = {}) {
  Reclaimable r;
  for (const auto& [kind, bytes] : kinds) switch (kind) {
      case K::messages:
        r.messages = bytes;
        break;
      case K::backups:
        r.backups = Reclaimable::Backups{bytes, core::dateFromReference(0)};
        break;
      case K::downloads:
        r.downloads = bytes;
        break;
      case K::mail:
        r.mail = bytes;
        break;
      case K::developer:
        r.developer = bytes;
        break;
      case K::screenshots:
        r.screenshots = bytes;
        break;
    }
  r.trash = trash;
  return r;
}

std::vector<K> kinds(const std::vector<ReclaimableCard::Line>& lines) {
  std::vector<K> out;
  for (const auto& line : lines) out.push_back(line.kind);
  return out;
}

std::string b(double bytes) { return core::Formatters::bytes(bytes); }

TEST(ReclaimableCardTest, WorkedCases) {
  struct Case {
    const char* name;
    std::optional<Reclaimable> figures;
    std::uint64_t cloud;
    bool shown;
    std::vector<K> lines;
    std::string header;
    int rows;
    bool divider;
  };
  const std::vector<Case> cases{
      {"before the first refresh", std::nullopt, 0, false, {}, "", 0, false},
      {"nothing", Reclaimable{}, 49'999'999, false, {}, "", 0, false},
      {"the Trash alone", figures({}, 14'000'000'000), 0, true, {}, "In the Trash: " + b(14e9), 1, false},
      {"a line below the threshold still counts in the header",
       figures({{K::messages, 897'000'000}, {K::mail, 30'000'000}}), 0, true, {K::messages},
       "Space you can get back: " + b(927e6), 1, false},
      {"49,999,999 bytes are dropped", figures({{K::mail, 49'999'999}, {K::developer, 50'000'000}}), 0, true,
       {K::developer}, "Space you can get back: " + b(99'999'999), 1, false},
      {"equal sizes in kind order", figures({{K::developer, 70'000'000}, {K::backups, 70'000'000}}), 0, true,
       {K::backups, K::developer}, "Space you can get back: " + b(140e6), 2, false},
      {"the cloud row from 50,000,000 bytes", Reclaimable{}, 50'000'000, true, {},
       "Space you can get back: " + b(50e6), 1, false},
      {"four lines and the Trash make five rows",
       figures({{K::messages, 1'000'000'000}, {K::mail, 2'000'000'000}, {K::downloads, 3'000'000'000}, {K::developer, 4'000'000'000}}, 1'000), 0, true,
       {K::developer, K::downloads, K::mail, K::messages}, "Space you can get back: " + b(10e9) + " · In the Trash: " + b(1'000),
       5, true},
      {"three lines and the Trash make four", figures({{K::messages, 1'000'000'000}, {K::mail, 2'000'000'000}, {K::downloads, 3'000'000'000}}, 1'000), 0,
       true, {K::downloads, K::mail, K::messages}, "Space you can get back: " + b(6e9) + " · In the Trash: " + b(1'000), 4,
       true},
      {"the screenshot-mode sample", StorageCleanups::sampleReclaimable(), 0, true,
       {K::backups, K::downloads, K::developer, K::screenshots, K::messages, K::mail},
       "Space you can get back: " + b(46'055e6) + " · In the Trash: " + b(14e9), 7, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReclaimableCard::isShown(c.figures, c.cloud), c.shown) << c.name;
    if (!c.figures) continue;
    EXPECT_EQ(kinds(ReclaimableCard::lines(*c.figures)), c.lines) << c.name;
    if (!c.shown) continue;
    EXPECT_EQ(ReclaimableCard::headerText(*c.figures, c.cloud), c.header) << c.name;
    EXPECT_EQ(ReclaimableCard::rowCount(*c.figures, c.cloud), c.rows) << c.name;
    EXPECT_EQ(ReclaimableCard::showsDivider(*c.figures, c.cloud), c.divider) << c.name;
  }
  // A cloud figure below the threshold is left out of the header.
  EXPECT_EQ(ReclaimableCard::headerText(figures({{K::mail, 60'000'000}}), 49'999'999),
            "Space you can get back: " + b(60e6));
}

struct ReclaimableCardViewTest : ::testing::Test {
  TestFolder t;
  core::Preferences preferences{t / "preferences.json"};
  StorageCleanups cleanups{(t / "home").string()};

  void SetUp() override {
    cleanups.setScreenshotMode(true);
    cleanups.cloud().setRunner(sync);
    cleanups.cloud().setFinder([](const std::string&, const std::string&) { return CloudFoldersModel::Found{}; });
  }
};

TEST_F(ReclaimableCardViewTest, TheCardFollowsTheHubKeepsItsOpennessAndScrollsFromFiveRows) {
  ReclaimableCard card(cleanups, preferences);
  EXPECT_TRUE(card.summaryText().isEmpty());
  cleanups.refresh();
  drain();
  EXPECT_EQ(card.summaryText().toStdString(), ReclaimableCard::headerText(StorageCleanups::sampleReclaimable(), 0));
  EXPECT_TRUE(card.rowTitles().isEmpty());
  card.setExpanded(true);
  EXPECT_EQ(preferences.boolean("storage.reclaimableExpanded"), true);
  const QStringList rows = card.rowTitles();
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows.front().toStdString(), ReclaimableCard::title(K::backups));
  EXPECT_EQ(rows.back().toStdString(), "Still using the space until the Trash is emptied.");
  EXPECT_TRUE(card.isScrolling());
  // A new card opens as the user left it.
  ReclaimableCard again(cleanups, preferences);
  EXPECT_EQ(again.rowTitles().size(), 7);
  // Review opens the matching clean-up.
  bool opened = false;
  cleanups.messages().setRunner([](std::function<void()>) {});
  QObject::connect(&cleanups.messages(), &MessagesCleanupModel::presentedChanged, [&] { opened = true; });
  card.open(K::messages);
  EXPECT_TRUE(opened);
}

TEST(FolderGrowthLineTest, NamesAtMostThreeFolders) {
  const auto since = core::dateFromReference(788'000'000);
  const auto folder = [](const std::string& path, std::uint64_t grew) {
    return storage::FolderGrowth{path, 1, 1 + grew, grew};
  };
  std::vector<storage::FolderGrowth> five{folder("/home/u/Videos", 9e9), folder("/home/u/.cache", 4e9),
                                          folder("/home/u/Downloads", 2e9), folder("/home/u/src", 1e9),
                                          folder("/home/u/Music", 6e8)};
  for (const std::size_t count : {0u, 3u, 5u}) {
    std::vector<storage::FolderGrowth> folders(five.begin(), five.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<std::string> shown;
    FolderGrowthLine line(since, folders, [&](const storage::FolderGrowth& entry) { shown.push_back(entry.path); });
    ASSERT_EQ(line.links().size(), std::min<std::size_t>(count, 3)) << count;
    for (auto* link : line.links()) link->click();
    EXPECT_EQ(shown.size(), std::min<std::size_t>(count, 3));
    if (count) {
      EXPECT_EQ(line.links()[0]->text().toStdString(), "Videos +" + b(9e9));
      EXPECT_NE(line.links()[2]->toolTip().toStdString().find("/home/u/Downloads"), std::string::npos);
    }
  }
  const auto day = FolderGrowthLine::dateText(since);
  EXPECT_EQ(day.find(':'), std::string::npos) << "a day only, never a time: " << day;
  EXPECT_EQ(FolderGrowthLine::text(since, true), "Grew since " + day + ":");
  EXPECT_EQ(FolderGrowthLine::text(since, false),
            "Nothing grew by more than half a gigabyte since the last scan, on " + day + ".");
}

TEST(StorageCleanUpMenuTest, ThirteenEntriesInThreeGroupsAndTheUninstallerFollowsPreparing) {
  TestFolder t;
  StorageCleanups cleanups((t / "home").string());
  StorageCleanUpMenu menu(cleanups);
  QStringList titles;
  for (auto* action : menu.menu()->actions()) titles << (action->isSeparator() ? "—" : action->text());
  EXPECT_EQ(titles, (QStringList{"Uninstall App…", "Old App Versions and Leftovers…", "Big Files You Forgot…",
                                 "Duplicate Files…", "Downloads You Never Opened…", "—", "Messages Attachments…",
                                 "iPhone and iPad Backups…", "Installers and Archives in Downloads…",
                                 "Screenshots and Screen Recordings…", "Mail Downloads…", "Developer Caches…", "—",
                                 "Cloud Folders…", "Purgeable Space…"}));
  for (auto* action : menu.menu()->actions()) EXPECT_TRUE(action->shortcut().isEmpty());

  // The chosen app goes to the uninstaller; while it prepares, its entry is greyed.
  std::vector<std::function<void()>> waiting;
  cleanups.uninstall().setRunner([&](std::function<void()> work) { waiting.push_back(std::move(work)); });
  std::function<void(std::optional<std::string>)> answer;
  menu.setAppChooser([&](QWidget*, std::function<void(std::optional<std::string>)> chosen) { answer = chosen; });
  menu.uninstallAction()->trigger();
  EXPECT_TRUE(menu.choosingApp());
  answer(std::nullopt);  // cancelled
  EXPECT_FALSE(menu.choosingApp());
  EXPECT_TRUE(menu.uninstallAction()->isEnabled());
  menu.uninstallAction()->trigger();
  answer(std::string("/home/u/notes.txt"));
  EXPECT_FALSE(menu.uninstallAction()->isEnabled());
  bool opened = false;
  cleanups.mail().setRunner([](std::function<void()>) {});
  QObject::connect(&cleanups.mail(), &FileCleanupModel::presentedChanged, [&] { opened = true; });
  menu.menu()->actions()[10]->trigger();
  EXPECT_TRUE(opened);
  for (auto& work : waiting) work();
  drain();
  EXPECT_TRUE(menu.uninstallAction()->isEnabled());
  EXPECT_EQ(cleanups.uninstall().problem(), "That isn't an app.");
}

TEST(UninstallSheetTest, ARunningAppBlocksTheMoveOnlyWhileTicked) {
  using IK = storage::UninstallItem::Kind;
  UninstallModel model("/home/u");
  model.setRunner(sync);
  model.setPlanner([](const std::string&, const std::string&) {
    return storage::UninstallPlan{"Sketchy", "com.example.sketchy", "/Applications/Sketchy.app",
                                  {{"/Applications/Sketchy.app", IK::app, 3'000, false, true},
                                   {"/home/u/Library/Caches/com.example.sketchy", IK::caches, 2'000, false, true},
                                   {"/home/u/Library/Logs/Sketchy", IK::logs, 1'000, true, false}}};
  });
  model.prepare("/Applications/Sketchy.app");
  drain();
  UninstallSheet sheet(model, nullptr, {}, nullptr, [](const storage::UninstallPlan&) { return true; });
  EXPECT_EQ(sheet.list().topLevelItemCount(), 3);
  EXPECT_EQ(sheet.list().topLevelItem(2)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(sheet.warning().isHidden());
  EXPECT_NE(sheet.warning().text().toStdString().find("Quit Sketchy first."), std::string::npos);
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  sheet.list().topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(sheet.warning().isHidden());
  EXPECT_TRUE(sheet.moveButton().isEnabled());
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(2'000));
  sheet.list().topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(0));
}

TEST(MessagesCleanupSheetTest, ShowsTheLargestThreeHundredAndMovesThemAll) {
  MessagesCleanupModel model("/home/u");
  model.setRunner(sync);
  std::vector<storage::MessageAttachment> all;
  for (int i = 0; i < 301; ++i)
    all.push_back({"/home/u/Library/Messages/Attachments/" + std::to_string(i) + ".jpg",
                   static_cast<std::uint64_t>(10'000 - i), storage::cleanupDistantPast,
                   storage::MessageAttachment::Kind::photo});
  model.setFinder([&all](const std::filesystem::path&) { return all; });
  MessagesCleanupSheet sheet(model, nullptr, {}, {});
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_EQ(sheet.table().topLevelItemCount(), 300);
  EXPECT_FALSE(sheet.caption().isHidden());
  EXPECT_EQ(sheet.caption().text().toStdString(), "Showing the largest 300. All 301 that match are moved.");
  EXPECT_EQ(sheet.footer().text().toStdString(), MessagesCleanupSheet::matchingText(301, model.matchingBytes()));
  all.pop_back();
  model.load();
  drain();
  EXPECT_EQ(sheet.table().topLevelItemCount(), 300);
  EXPECT_TRUE(sheet.caption().isHidden());
  // A picker re-filters without a new scan.
  sheet.kindPicker().setCurrentIndex(2);  // Videos
  emit sheet.kindPicker().activated(2);
  EXPECT_EQ(sheet.table().topLevelItemCount(), 0);
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  model.setFinder([](const std::filesystem::path&) {
    return std::unexpected(storage::MessagesAttachmentsError::notFound);
  });
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 3);
  EXPECT_TRUE(sheet.footer().isHidden());
}

TEST(PurgeableSheetTest, SubtitleAndSections) {
  EXPECT_EQ(PurgeableSheet::subtitle(std::nullopt), PurgeableSheet::subtitle(0));
  EXPECT_EQ(PurgeableSheet::subtitle(2'000'000'000), b(2e9) + " purgeable. " + PurgeableSheet::subtitle(0));
  PurgeableModel model("/home/u");
  model.setRunner(sync);
  model.setSnapshotLister([] { return std::vector<core::Date>{}; });
  model.setFinder([](const std::string&, const std::string&) {
    return std::expected<std::vector<storage::ICloudDownload>, storage::ProtectedFolderError>(
        std::vector<storage::ICloudDownload>{{"/h/a.mov", "iCloud Drive", 5'000'000}, {"/h/b.zip", "Pages", 2'000'000}});
  });
  PurgeableSheet sheet(model, std::nullopt, {});
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_FALSE(sheet.removeButton().isEnabled());
  ASSERT_NE(sheet.selectAllButton(), nullptr);
  sheet.selectAllButton()->click();
  drain();
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(7e6));
  EXPECT_TRUE(sheet.removeButton().isEnabled());
  EXPECT_TRUE(sheet.sectionTexts().contains("None on this computer."));
}

}  // namespace cleanup_views_tests
}  // namespace ombrelith::ui
