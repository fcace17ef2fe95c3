/*
 * Checks what the clean-up card, menu, app chooser and sheets show, and what their controls do to
 * the models behind them. Most models get the inline runner sync, so their work is done when the
 * call returns, but the tests still turn the event loop with drain() before they read the widgets.
 * Where replaced rows or closed dialogs must be gone first, flush() does that as well. The sheets
 * are followed through page(), footer(), their buttons and confirmation(), while the static text
 * functions are compared directly with worked values.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/CloudFoldersSheet.h"
#include "UI/Pages/Storage/DeviceBackupsSheet.h"
#include "UI/Pages/Storage/FolderGrowthLine.h"
#include "UI/Pages/Storage/MessagesCleanupSheet.h"
#include "UI/Pages/Storage/PurgeableSheet.h"
#include "UI/Pages/Storage/ReclaimableCard.h"
#include "UI/Pages/Storage/StorageCleanUpMenu.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/UninstallAppPanel.h"
#include "UI/Pages/Storage/UninstallSheet.h"

namespace ombrelith::ui {
namespace cleanup_views_tests {

using ombrelith::testing::TestFolder;
using K = ReclaimableCard::Kind;

// Several passes instead of one, because an event handled in one pass can post the next, such as
// an answer whose change signal leads to a rebuild.
void drain() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// Runs the work at once on the calling thread, so a test needs no waiting. Tests that must look at
// the time in between use a runner that stores the work or drops it.
const auto sync = [](std::function<void()> work) { work(); };

// Sets just the kinds that are named and leaves the rest without a value, which is different from
// zero bytes. The Trash is a separate argument because it is not one of the card's kinds.
Reclaimable figures(std::initializer_list<std::pair<K, std::uint64_t>> kinds, std::optional<std::uint64_t> trash = {}) {
  Reclaimable r;
  for (const auto& [kind, bytes] : kinds) switch (kind) {
      case K::messages:
        r.messages = bytes;
        break;
      case K::backups:
        // Backups carry a date beside their size, so a fixed one is filled in.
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

// Reduces the lines to their kinds, so that a case can state which lines appear and in which order
// in one short list.
std::vector<K> kinds(const std::vector<ReclaimableCard::Line>& lines) {
  std::vector<K> out;
  for (const auto& line : lines) out.push_back(line.kind);
  return out;
}

// Expected texts use the program's own formatter, so they do not depend on how it writes a size.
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
  // A line needs at least 50,000,000 bytes, but smaller figures still count in the header: 897 and
  // 30 million give one line and a header of 927 million. The row count is the lines, plus one for
  // the cloud and one for the Trash where they appear, so four lines and the Trash make five. The
  // divider needs both something to get back and a Trash row, so the Trash alone has none.
  const std::vector<Case> cases{
      {"before the first refresh", std::nullopt, 0, false, {}, "", 0, false},
      {"nothing", Reclaimable{}, 49'999'999, false, {}, "", 0, false},
      {"the Trash alone", figures({}, 14'000'000'000), 0, true, {}, "In the Trash: " + b(14e9), 1, false},
      {"a line below the threshold still counts in the header",
       figures({{K::messages, 897'000'000}, {K::mail, 30'000'000}}),
       0,
       true,
       {K::messages},
       "Space you can get back: " + b(927e6),
       1,
       false},
      {"49,999,999 bytes are dropped",
       figures({{K::mail, 49'999'999}, {K::developer, 50'000'000}}),
       0,
       true,
       {K::developer},
       "Space you can get back: " + b(99'999'999),
       1,
       false},
      {"equal sizes in kind order",
       figures({{K::developer, 70'000'000}, {K::backups, 70'000'000}}),
       0,
       true,
       {K::backups, K::developer},
       "Space you can get back: " + b(140e6),
       2,
       false},
      {"the cloud row from 50,000,000 bytes",
       Reclaimable{},
       50'000'000,
       true,
       {},
       "Space you can get back: " + b(50e6),
       1,
       false},
      {"four lines and the Trash make five rows",
       figures({{K::messages, 1'000'000'000},
                {K::mail, 2'000'000'000},
                {K::downloads, 3'000'000'000},
                {K::developer, 4'000'000'000}},
               1'000),
       0,
       true,
       {K::developer, K::downloads, K::mail, K::messages},
       "Space you can get back: " + b(10e9) + " · In the Trash: " + b(1'000),
       5,
       true},
      {"three lines and the Trash make four",
       figures({{K::messages, 1'000'000'000}, {K::mail, 2'000'000'000}, {K::downloads, 3'000'000'000}}, 1'000),
       0,
       true,
       {K::downloads, K::mail, K::messages},
       "Space you can get back: " + b(6e9) + " · In the Trash: " + b(1'000),
       4,
       true},
      // Only the clean-ups a Linux home folder can hold.
      {"the screenshot-mode sample",
       StorageCleanups::sampleReclaimable(),
       0,
       true,
       {K::downloads, K::developer, K::screenshots},
       "Space you can get back: " + b(21'700e6) + " · In the Trash: " + b(14e9),
       4,
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReclaimableCard::isShown(c.figures, c.cloud), c.shown) << c.name;
    // Without figures there is nothing to pass to the remaining functions, which take the value
    // itself.
    if (!c.figures) continue;
    EXPECT_EQ(kinds(ReclaimableCard::lines(*c.figures)), c.lines) << c.name;
    // A hidden card has no header or rows to compare, so the empty values in those cases are just
    // fillers.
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
  // Kept in the test's own folder and shared by both cards below, which is how the second can find
  // what the first one stored.
  core::Preferences preferences{t / "preferences.json"};
  StorageCleanups cleanups{(t / "home").string()};

  void SetUp() override {
    // Gives the hub fixed sample figures, so the card's content does not depend on the files of
    // the machine.
    cleanups.setScreenshotMode(true);
    cleanups.cloud().setRunner(sync);
    // No cloud folders at first, so the card starts without a cloud row and the test can add it
    // later.
    cleanups.cloud().setFinder([](const std::string&, const std::string&) { return CloudFoldersModel::Found{}; });
  }
};

// Follows one card from empty to filled, opened and scrolling, then builds a second one on the
// same preferences to see that it opens the same way.
TEST_F(ReclaimableCardViewTest, TheCardFollowsTheHubKeepsItsOpennessAndScrollsFromFiveRows) {
  ReclaimableCard card(cleanups, preferences, [](const std::string&) {});
  EXPECT_TRUE(card.summaryText().isEmpty());
  cleanups.refresh();
  drain();
  EXPECT_EQ(card.summaryText().toStdString(), ReclaimableCard::headerText(StorageCleanups::sampleReclaimable(), 0));
  // The card starts closed: the header already has its text while no row exists.
  EXPECT_TRUE(card.rowTitles().isEmpty());
  card.setExpanded(true);
  EXPECT_EQ(preferences.boolean("storage.reclaimableExpanded"), true);
  QStringList rows = card.rowTitles();
  // Three lines from the sample and the Trash, which comes last. Four rows still fit without
  // scrolling.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.front().toStdString(), ReclaimableCard::title(K::downloads));
  EXPECT_EQ(rows.back().toStdString(), "Still using the space until the Trash is emptied.");
  EXPECT_FALSE(card.isScrolling());
  // Downloads in a cloud folder make the fifth row, from which the rows scroll.
  cleanups.cloud().setFinder([](const std::string&, const std::string&) {
    // 800,000,000 bytes, well over the 50,000,000 that a cloud row needs.
    storage::CloudFolderUsage usage{{"Nextcloud", "/home/u/Nextcloud", false}, 0, {}};
    usage.downloads.push_back({"/home/u/Nextcloud/talk.mkv", "Nextcloud", 800'000'000});
    return CloudFoldersModel::Found{{usage}, {}};
  });
  cleanups.cloud().load();
  drain();
  // The rows the rebuild replaced go at the next deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Read again, because the earlier list is a copy of the titles from before the rebuild.
  rows = card.rowTitles();
  ASSERT_EQ(rows.size(), 5);
  // The cloud row stands after the three kinds and before the Trash.
  EXPECT_EQ(rows[3].toStdString(), "Downloads in cloud folders, kept in the cloud");
  EXPECT_TRUE(card.isScrolling());
  // A new card opens as the user left it.
  ReclaimableCard again(cleanups, preferences, [](const std::string&) {});
  EXPECT_EQ(again.rowTitles().size(), 5);
  // Review opens the matching clean-up.
  bool opened = false;
  // Drops the work, so opening the clean-up starts no scan. The signal alone shows that the right
  // model was opened.
  cleanups.messages().setRunner([](std::function<void()>) {});
  QObject::connect(&cleanups.messages(), &MessagesCleanupModel::presentedChanged, [&] { opened = true; });
  card.open(K::messages);
  EXPECT_TRUE(opened);
}

// Tries no folder, exactly three and five, to cover the empty text, the limit itself and the cut
// beyond it.
TEST(FolderGrowthLineTest, NamesAtMostThreeFolders) {
  const auto since = core::dateFromReference(788'000'000);
  const auto folder = [](const std::string& path, std::uint64_t grew) {
    // The size before is 1 byte and the size now is 1 + grew, so the three numbers agree with each
    // other.
    return storage::FolderGrowth{path, 1, 1 + grew, grew};
  };
  // Already sorted by growth, largest first, so the first three links must be the first three
  // entries.
  std::vector<storage::FolderGrowth> five{folder("/home/u/Videos", 9e9), folder("/home/u/.cache", 4e9),
                                          folder("/home/u/Downloads", 2e9), folder("/home/u/src", 1e9),
                                          folder("/home/u/Music", 6e8)};
  for (const std::size_t count : {0u, 3u, 5u}) {
    std::vector<storage::FolderGrowth> folders(five.begin(), five.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<std::string> shown;
    FolderGrowthLine line(since, folders, [&](const storage::FolderGrowth& entry) { shown.push_back(entry.path); });
    ASSERT_EQ(line.links().size(), std::min<std::size_t>(count, 3)) << count;
    // Each link must report its own folder, so the number of paths collected has to match the
    // number of links.
    for (auto* link : line.links()) link->click();
    EXPECT_EQ(shown.size(), std::min<std::size_t>(count, 3));
    if (count) {
      EXPECT_EQ(line.links()[0]->text().toStdString(), "Videos +" + b(9e9));
      // The link's text holds just the folder's name, so the full path has to be found in the
      // tooltip. The third entry is Downloads.
      EXPECT_NE(line.links()[2]->toolTip().toStdString().find("/home/u/Downloads"), std::string::npos);
    }
  }
  const auto day = FolderGrowthLine::dateText(since);
  EXPECT_EQ(day.find(':'), std::string::npos) << "a day only, never a time: " << day;
  EXPECT_EQ(FolderGrowthLine::text(since, true), "Grew since " + day + ":");
  EXPECT_EQ(FolderGrowthLine::text(since, false),
            "Nothing grew by more than half a gigabyte since the last scan, on " + day + ".");
}

// The uninstaller's panel opens where apps live, lists desktop entries and
// folders, says what to pick, and takes an app's folder in /opt as well as a
// desktop entry, both typed as a person would.
TEST(UninstallAppPanelTest, OpensWhereAppsLiveAndTakesAnEntryOrAnAppFolder) {
  TestFolder t;
  const auto root = QString::fromStdString(t.path().string());
  const auto home = root + "/home/u";
  t.write("usr/share/applications/org.gimp.GIMP.desktop", "[Desktop Entry]\n");
  t.write("opt/Zotero/zotero", "");
  t.write("usr/lib/readme", "");
  // The user's own applications folder does not exist yet and is left out. /usr/lib exists but is
  // no place for apps, so it is not offered either.
  EXPECT_EQ(UninstallAppPanel::places(home, root), (QStringList{root + "/usr/share/applications", root + "/opt"}));
  // Now the user's folder exists, and it must come before the system's.
  t.write("home/u/.local/share/applications/krita.desktop", "[Desktop Entry]\n");
  const QStringList places{home + "/.local/share/applications", root + "/usr/share/applications", root + "/opt"};
  EXPECT_EQ(UninstallAppPanel::places(home, root), places);

  // Opens a new panel, checks its starting state, types a name into the file field and presses
  // Return. It gives back the chosen file, if there was one, and the folder the panel ended in, so
  // a caller can tell a choice from a step into a folder.
  const auto chooseBy = [&](const QString& folder, const QString& typed) {
    // The test folder takes the place of the file system's root, so the result does not depend on
    // what the machine has installed.
    UninstallAppPanel panel(home, nullptr, root);
    std::optional<QString> chosen;
    QObject::connect(&panel, &QFileDialog::fileSelected, [&](const QString& file) { chosen = file; });
    panel.show();
    // The first of the places that exist, here the user's own applications folder.
    EXPECT_EQ(QDir(panel.directory()).absolutePath(), places.front());
    EXPECT_TRUE(panel.guidanceLabel()->isVisible());
    EXPECT_EQ(panel.guidanceLabel()->text(), UninstallAppPanel::guidance());
    EXPECT_TRUE(panel.nameFilters().front().endsWith("(*.desktop)"));
    QStringList sidebar;
    for (const auto& url : panel.sidebarUrls()) sidebar << url.toLocalFile();
    // The sidebar adds the home folder after the places, although apps are not looked for there.
    EXPECT_EQ(sidebar, places + QStringList{home});
    panel.setDirectory(folder);
    auto* name = panel.findChild<QLineEdit*>("fileNameEdit");
    EXPECT_TRUE(name);
    // An ASSERT can't be used here, because it returns without a value and this lambda has one to
    // give. The failure is noted above, and this return avoids using a null pointer.
    if (!name) return std::pair{chosen, QString()};
    QTest::keyClicks(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
    drain();
    return std::pair{chosen, QDir(panel.directory()).absolutePath()};
  };
  // A folder directly inside /opt is taken as an app, although the name filter lists desktop
  // entries only.
  EXPECT_EQ(chooseBy(root + "/opt", "Zotero").first, root + "/opt/Zotero");
  EXPECT_EQ(chooseBy(root + "/usr/share/applications", "org.gimp.GIMP.desktop").first,
            root + "/usr/share/applications/org.gimp.GIMP.desktop");
  // Another folder opens instead.
  const auto [nothing, shown] = chooseBy(root + "/usr", "lib");
  // A folder that is not an app must not end the dialog: nothing is chosen, and the panel moves
  // into it.
  EXPECT_FALSE(nothing);
  EXPECT_EQ(shown, root + "/usr/lib");

  // The menu's live chooser is this panel.
  std::optional<std::optional<std::string>> answered;
  // The outer optional tells whether the callback came at all, the inner one whether it brought an
  // app. Cancelling must call back with an empty inner value, and one optional could not tell that
  // from silence.
  StorageCleanUpMenu::chooseApp(nullptr, [&](std::optional<std::string> app) { answered = app; });
  UninstallAppPanel* live = nullptr;
  // The chooser hands back no pointer to its dialog, so the panel is looked for among the open
  // windows. The visibility check passes over a panel that is closed but not yet deleted.
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* panel = qobject_cast<UninstallAppPanel*>(widget); panel && panel->isVisible()) live = panel;
  ASSERT_TRUE(live);
  EXPECT_EQ(live->windowTitle(), "Choose an App to Uninstall");
  // Rejecting is what cancelling does, so the callback must arrive with no app.
  live->reject();
  drain();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*answered);
}

// Only clean-ups whose files can exist on Linux are offered: no Messages,
// no phone backups of iTunes' making, no Mail downloads, no purgeable space,
// no old app bundles.
TEST(StorageCleanUpMenuTest, EightEntriesInThreeGroupsAndTheUninstallerFollowsPreparing) {
  TestFolder t;
  StorageCleanups cleanups((t / "home").string());
  StorageCleanUpMenu menu(cleanups);
  QStringList titles;
  for (auto* action : menu.menu()->actions()) titles << (action->isSeparator() ? "—" : action->text());
  EXPECT_EQ(titles, (QStringList{"Uninstall App…", "Big Files You Forgot…", "Duplicate Files…",
                                 "Downloads You Never Opened…", "—", "Installers and Archives in Downloads…",
                                 "Screenshots and Screen Recordings…", "Developer Caches…", "—", "Cloud Folders…"}));
  // Shortcuts are checked on the separators too, which are actions like the others and have none.
  for (auto* action : menu.menu()->actions()) EXPECT_TRUE(action->shortcut().isEmpty());

  // The chosen app goes to the uninstaller; while it prepares, its entry is greyed.
  std::vector<std::function<void()>> waiting;
  // Holds the preparation back, so the menu can be looked at while it is still going on.
  cleanups.uninstall().setRunner([&](std::function<void()> work) { waiting.push_back(std::move(work)); });
  std::function<void(std::optional<std::string>)> answer;
  // Keeps the callback instead of opening a dialog, and the test plays the user's answer when it
  // wants to.
  menu.setAppChooser([&](QWidget*, std::function<void(std::optional<std::string>)> chosen) { answer = chosen; });
  menu.uninstallAction()->trigger();
  EXPECT_TRUE(menu.choosingApp());
  // A cancelled choice must end the choosing state without starting a preparation, so the entry is
  // usable again at once.
  answer(std::nullopt);  // cancelled
  EXPECT_FALSE(menu.choosingApp());
  EXPECT_TRUE(menu.uninstallAction()->isEnabled());
  menu.uninstallAction()->trigger();
  answer(std::string("/home/u/notes.txt"));
  // The planner's work is still in the waiting list, so the model is preparing and its entry must
  // be disabled.
  EXPECT_FALSE(menu.uninstallAction()->isEnabled());
  bool opened = false;
  cleanups.developer().setRunner([](std::function<void()>) {});
  QObject::connect(&cleanups.developer(), &FileCleanupModel::presentedChanged, [&] { opened = true; });
  // Another entry still opens its own clean-up while the uninstaller prepares.
  auto* developer = menu.menu()->actions()[7];
  // The index counts separators: four entries, a separator at 4, then installers at 5, screenshots
  // at 6 and developer caches at 7. The text is checked first, so a changed order fails here and
  // not at the trigger.
  ASSERT_EQ(developer->text(), "Developer Caches…");
  developer->trigger();
  EXPECT_TRUE(opened);
  // Lets the preparation finish. It ends in an error, and the entry has to become available after
  // a failure as well.
  for (auto& work : waiting) work();
  drain();
  EXPECT_TRUE(menu.uninstallAction()->isEnabled());
  EXPECT_EQ(cleanups.uninstall().problem(), "That isn't an app.");
}

TEST(UninstallSheetTest, ARunningAppBlocksTheMoveOnlyWhileTicked) {
  using IK = storage::UninstallItem::Kind;
  UninstallModel model("/home/u");
  model.setRunner(sync);
  // The planner answers with this plan whatever path it is asked about, so nothing needs to be
  // installed.
  model.setPlanner([](const std::string&, const std::string&) {
    return storage::UninstallPlan{"Sketchy",
                                  "com.example.sketchy",
                                  "/Applications/Sketchy.app",
                                  {{"/Applications/Sketchy.app", IK::app, 3'000, false, true},
                                   {"/home/u/Library/Caches/com.example.sketchy", IK::caches, 2'000, false, true},
                                   {"/home/u/Library/Logs/Sketchy", IK::logs, 1'000, true, false}}};
  });
  model.prepare("/Applications/Sketchy.app");
  drain();
  // The last argument answers whether the plan's app is running. Here it says yes each time, so
  // only the ticks can lift the block.
  UninstallSheet sheet(model, nullptr, {}, nullptr, [](const storage::UninstallPlan&) { return true; });
  EXPECT_EQ(sheet.list().topLevelItemCount(), 3);
  // The logs were found by name and start unticked, so the user has to choose them.
  EXPECT_EQ(sheet.list().topLevelItem(2)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(sheet.warning().isHidden());
  EXPECT_NE(sheet.warning().text().toStdString().find("Quit Sketchy first."), std::string::npos);
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  // Leftovers can go while the app runs. Without the app's tick the warning disappears and the
  // move is allowed.
  sheet.list().topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(sheet.warning().isHidden());
  EXPECT_TRUE(sheet.moveButton().isEnabled());
  // Only the caches with 2,000 bytes are left, as the logs were never ticked.
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(2'000));
  sheet.list().topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  // The warning stays away here, so this is the other reason for a disabled button: nothing is
  // selected.
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(0));
}

TEST(MessagesCleanupSheetTest, ShowsTheLargestThreeHundredAndMovesThemAll) {
  MessagesCleanupModel model("/home/u");
  model.setRunner(sync);
  std::vector<storage::MessageAttachment> all;
  // 301 photos, one more than the table shows, with sizes falling from 10,000 to 9,700 so that the
  // largest are well defined. The distant past makes each of them match the default age filter.
  for (int i = 0; i < 301; ++i)
    all.push_back({"/home/u/Library/Messages/Attachments/" + std::to_string(i) + ".jpg",
                   static_cast<std::uint64_t>(10'000 - i), storage::cleanupDistantPast,
                   storage::MessageAttachment::Kind::photo});
  // Refers to the vector itself, so a later change to it shows up at the next load.
  model.setFinder([&all](const std::filesystem::path&) { return all; });
  MessagesCleanupSheet sheet(model, nullptr, {}, {});
  // Page 0 stands before the first load, page 1 holds the list, and page 3 says that no folder was
  // found.
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 1);
  // The table stops at 300, but the caption and the footer speak of all 301, since the move takes
  // every match and not just the rows on show.
  EXPECT_EQ(sheet.table().topLevelItemCount(), 300);
  EXPECT_FALSE(sheet.caption().isHidden());
  EXPECT_EQ(sheet.caption().text().toStdString(), "Showing the largest 300. All 301 that match are moved.");
  EXPECT_EQ(sheet.footer().text().toStdString(), MessagesCleanupSheet::matchingText(301, model.matchingBytes()));
  // With exactly 300 matches each one has a row, so the caption has nothing to explain and must
  // go.
  all.pop_back();
  model.load();
  drain();
  EXPECT_EQ(sheet.table().topLevelItemCount(), 300);
  EXPECT_TRUE(sheet.caption().isHidden());
  // A picker re-filters without a new scan.
  sheet.kindPicker().setCurrentIndex(2);  // Videos
  // Qt emits activated only when the user picks an entry, not when code sets the index, so the
  // test sends it.
  emit sheet.kindPicker().activated(2);
  EXPECT_EQ(sheet.table().topLevelItemCount(), 0);
  // No match means nothing to move, although the model still holds 300 attachments.
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  model.setFinder(
      [](const std::filesystem::path&) { return std::unexpected(storage::MessagesAttachmentsError::notFound); });
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 3);
  EXPECT_TRUE(sheet.footer().isHidden());
}

TEST(PurgeableSheetTest, SubtitleAndSections) {
  // An unknown amount reads the same as zero. From there on, a known amount is put in front of
  // that same text.
  EXPECT_EQ(PurgeableSheet::subtitle(std::nullopt), PurgeableSheet::subtitle(0));
  EXPECT_EQ(PurgeableSheet::subtitle(2'000'000'000), b(2e9) + " purgeable. " + PurgeableSheet::subtitle(0));
  PurgeableModel model("/home/u");
  model.setRunner(sync);
  // No snapshots at all, which gives the sentence checked at the end.
  model.setSnapshotLister([] { return std::vector<core::Date>{}; });
  model.setFinder([](const std::string&, const std::string&) {
    return std::expected<std::vector<storage::ICloudDownload>, storage::ProtectedFolderError>(
        std::vector<storage::ICloudDownload>{{"/h/a.mov", "iCloud Drive", 5'000'000},
                                             {"/h/b.zip", "Pages", 2'000'000}});
  });
  PurgeableSheet sheet(model, std::nullopt, {});
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  drain();
  EXPECT_EQ(sheet.page(), 1);
  // Downloads do not start ticked, so there is nothing to remove until the user selects something.
  EXPECT_FALSE(sheet.removeButton().isEnabled());
  ASSERT_NE(sheet.selectAllButton(), nullptr);
  sheet.selectAllButton()->click();
  drain();
  // 5,000,000 and 2,000,000 bytes: the button takes in files from iCloud Drive and from an app's
  // folder alike.
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(7e6));
  EXPECT_TRUE(sheet.removeButton().isEnabled());
  EXPECT_TRUE(sheet.sectionTexts().contains("None on this computer."));
}

// Lets answers land and the closed dialogs and discarded rows go.
void flush() {
  // The first drain lets answers land, which can close dialogs and replace rows. Objects released
  // with deleteLater() are not reliably deleted by processEvents(), so those deletions are then
  // sent explicitly. The second drain handles whatever the deletions caused.
  drain();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  drain();
}

// The sections' widgets still shown: a rebuild hides the old ones at once
// and deletes them later.
template <typename T>
std::vector<T*> shown(const QWidget& sheet) {
  // Asks isHidden() and not isVisible(): the tests don't call show() on the sheet, so its children
  // would not count as visible, while isHidden() tells whether a widget itself was hidden.
  std::vector<T*> found;
  for (auto* child : sheet.findChildren<T*>())
    if (!child->isHidden()) found.push_back(child);
  return found;
}

// The texts of the labels still in use. Without the filter, rows from before a rebuild could
// satisfy or break a check.
QStringList shownTexts(const QWidget& sheet) {
  QStringList texts;
  for (auto* label : shown<QLabel>(sheet)) texts << label->text();
  return texts;
}

// Gives the first button with exactly this text, or null. Callers that go on to click need the
// title to exist.
QPushButton* buttonTitled(const QWidget& parent, const QString& title) {
  for (auto* button : parent.findChildren<QPushButton*>())
    if (button->text() == title) return button;
  return nullptr;
}

// Answers every path as moved and keeps the paths it was given.
class RecordingTrasher final : public storage::StorageTrashing {
 public:
  mutable std::vector<std::string> asked;
  std::expected<std::optional<std::filesystem::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // The method is const, hence the mutable list. Since this class never fails, a path missing
    // here was not handed over by the model.
    asked.push_back(confirmation.path);
    return std::optional<std::filesystem::path>("/trash/" +
                                                std::filesystem::path(confirmation.path).filename().string());
  }
};

struct DeviceBackupsSheetTest : ::testing::Test {
  TestFolder t;
  const std::string home = (t / "home").string();
  const std::string backups = home + "/Library/Application Support/MobileSync/Backup/";
  const std::string updates = home + "/Library/iTunes/iPhone Software Updates/";
  // Read anew at each scan, so a test can change it and load again to see the sheet move between
  // its pages.
  std::expected<storage::DeviceBackupsScan, storage::ProtectedFolderError> found;
  DeviceBackupsModel model{home};
  std::shared_ptr<RecordingTrasher> trasher = std::make_shared<RecordingTrasher>();
  std::vector<std::string> toasts;

  void SetUp() override {
    model.setRunner(sync);
    model.setScanner([this](const std::string&) { return found; });
    model.setOnMoved([] {});
    const auto date = core::dateFromReference(788'000'000);
    // Two backups of 5,000 and 9,000 bytes and one update of 700, sizes that tell from any sum
    // which items are selected. Old iPad has neither a product, a version nor a date.
    found = storage::DeviceBackupsScan{
        {{backups + "A", "Ana's iPhone", "iPhone 15", "17.2", date, 5'000, true},
         {backups + "B", "Old iPad", std::nullopt, std::nullopt, std::nullopt, 9'000, false}},
        {{updates + "iPhone_17.3.ipsw", 700, date}}};
  }
};

// Goes through the whole path: load, tick, cancel once, then confirm. The trasher's list must stay
// empty until the confirmation.
TEST_F(DeviceBackupsSheetTest, ListsBackupsAndUpdatesAndMovesOnlyWhatWasTickedAfterConfirming) {
  DeviceBackupsSheet sheet(model, trasher, [this](std::string text) { toasts.push_back(text); });
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  flush();
  EXPECT_EQ(sheet.page(), 2);
  const auto texts = shownTexts(sheet);
  for (const auto& expected :
       {"Backups", "Ana's iPhone", "Old iPad", "Downloaded software updates", "iPhone_17.3.ipsw"})
    EXPECT_TRUE(texts.contains(expected)) << expected;
  EXPECT_TRUE(texts.contains(QString::fromStdString(DeviceBackupsModel::secondLine(found->backups[0]))));
  // No backup starts ticked; the downloaded update does.
  auto ticks = shown<QCheckBox>(sheet);
  ASSERT_EQ(ticks.size(), 3u);
  // The order on the sheet is the two backups, then the update.
  EXPECT_EQ((std::vector<bool>{ticks[0]->isChecked(), ticks[1]->isChecked(), ticks[2]->isChecked()}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(700));
  ticks[0]->click();
  flush();
  EXPECT_TRUE(model.isTicked(backups + "A"));
  // The 5,000 bytes of the backup and the 700 of the update.
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(5'700));

  // Cancel moves nothing.
  sheet.moveButton().click();
  // The click returns while the question is still open, so the test can look at the dialog and
  // press its buttons itself.
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmation()->text().toStdString(), "Move " + b(5'700) + " to the Trash?");
  buttonTitled(*sheet.confirmation(), "Cancel")->click();
  flush();
  EXPECT_FALSE(model.confirming());
  // Cancelling must leave the trasher untouched and the ticks in place, since the second attempt
  // below moves the same two items.
  EXPECT_TRUE(trasher->asked.empty());
  // Confirmed: the ticked backup and the update, and the outcome in the toast.
  sheet.moveButton().click();
  ASSERT_TRUE(sheet.confirmation());
  buttonTitled(*sheet.confirmation(), "Move to Trash")->click();
  flush();
  // Old iPad was never ticked and is missing here, although it was listed beside the others.
  EXPECT_EQ(trasher->asked, (std::vector<std::string>{backups + "A", updates + "iPhone_17.3.ipsw"}));
  EXPECT_EQ(toasts, (std::vector<std::string>{FileCleanupModel::outcomeText(5'700, 0)}));
}

TEST_F(DeviceBackupsSheetTest, NothingFoundAndAnUnreadableFolder) {
  DeviceBackupsSheet sheet(model, trasher, {});
  found = storage::DeviceBackupsScan{};
  model.load();
  flush();
  // An empty result uses the same page as a list, with a sentence in place of the rows. The
  // section for updates is left out entirely.
  EXPECT_EQ(sheet.page(), 2);
  const auto texts = shownTexts(sheet);
  EXPECT_TRUE(texts.contains("No iPhone or iPad backups on this computer."));
  EXPECT_FALSE(texts.contains("Downloaded software updates"));
  EXPECT_TRUE(shown<QCheckBox>(sheet).empty());
  EXPECT_FALSE(sheet.moveButton().isEnabled());

  found = std::unexpected(storage::ProtectedFolderError::noAccess);
  model.load();
  flush();
  // An unreadable folder has its own page, so it can't be mistaken for a computer without backups.
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_TRUE(sheet.footer().isHidden());
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  // "Check Again" reads the folder again.
  found = storage::DeviceBackupsScan{};
  // The button lies on that page and must start a new scan itself. The new answer is in place
  // before the click, as sync runs the scan at once.
  auto* again = buttonTitled(sheet, "Check Again");
  ASSERT_TRUE(again);
  again->click();
  flush();
  EXPECT_EQ(sheet.page(), 2);
}

struct CloudFoldersSheetTest : ::testing::Test {
  CloudFoldersModel model{"/home/u"};
  // Shared with the finder in the same way as in the backups fixture: set it first, then load.
  CloudFoldersModel::Found found;
  std::vector<std::string> removed;
  std::vector<std::string> toasts;

  void SetUp() override {
    model.setRunner(sync);
    model.setFinder([this](const std::string&, const std::string&) { return found; });
    // Notes the path and reports success without touching a file, so an empty list proves that
    // nothing was removed.
    model.setRemover([this](const std::string& path, const std::string&) {
      removed.push_back(path);
      return true;
    });
    model.setOnRemoved([] {});
  }
};

TEST_F(CloudFoldersSheetTest, ListsEachFolderAndRemovesTickedDownloadsOnlyAfterConfirming) {
  // Nextcloud has two downloads that can be removed, and Dropbox takes up space but has none. The
  // folder that can't be read is passed separately, so the sheet has all three situations at once.
  found.usages = {{{"Nextcloud", "/home/u/Nextcloud", false},
                   3'000'000'000,
                   {{"/home/u/Nextcloud/Films/a.mov", "Nextcloud", 5'000'000},
                    {"/home/u/Nextcloud/b.zip", "Nextcloud", 2'000'000}}},
                  {{"Dropbox", "/home/u/Dropbox", false}, 1'000'000'000, {}}};
  found.unreadable = {{"MEGA", "/home/u/MEGA", false}};
  CloudFoldersSheet sheet(model, [this](std::string text) { toasts.push_back(text); });
  EXPECT_EQ(sheet.page(), 0);
  model.load();
  flush();
  EXPECT_EQ(sheet.page(), 2);
  const auto texts = shownTexts(sheet);
  // Dropbox's folder offers nothing: its client keeps every file here.
  for (const auto& expected : {"Nextcloud", "Dropbox", "a.mov", "Films",
                               "Its sync client keeps every file on this computer, so none can be removed here and "
                               "kept in the cloud."})
    EXPECT_TRUE(texts.contains(expected)) << expected;
  // This sentence would suggest that small downloads exist, so it must not stand in for the
  // Dropbox explanation.
  EXPECT_FALSE(texts.contains("No downloads of 1 MB or more to remove."));
  EXPECT_TRUE(texts.contains(QString::fromStdString("%1 on this computer").arg(QString::fromStdString(b(3e9)))));
  EXPECT_TRUE(texts.contains(QString::fromStdString(CloudFoldersSheet::unreadableText(found.unreadable))));
  EXPECT_EQ(CloudFoldersSheet::unreadableText(found.unreadable), "Ombrelith can't read MEGA.");
  // Nothing starts ticked; "Select All" ticks the folder's downloads.
  EXPECT_TRUE(sheet.footer().isHidden());
  EXPECT_FALSE(sheet.removeButton().isEnabled());
  // Only Nextcloud has downloads to select, so its button is the one found.
  auto* all = buttonTitled(sheet, "Select All");
  ASSERT_TRUE(all);
  all->click();
  flush();
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + b(7e6));
  // Unticking one after selecting both leaves b.zip, so the removal below must follow the ticks
  // and not the list.
  shown<QCheckBox>(sheet).front()->click();  // a.mov
  flush();
  EXPECT_EQ(model.selected(), (std::set<std::string>{"/home/u/Nextcloud/b.zip"}));

  sheet.removeButton().click();
  ASSERT_TRUE(sheet.confirmation());
  buttonTitled(*sheet.confirmation(), "Cancel")->click();
  flush();
  // The question alone and its Cancel must not remove anything.
  EXPECT_TRUE(removed.empty());
  sheet.removeButton().click();
  ASSERT_TRUE(sheet.confirmation());
  // The size in the question is that of b.zip alone, 2,000,000 bytes.
  EXPECT_EQ(sheet.confirmation()->text().toStdString(), "Remove " + b(2e6) + " of downloads from this computer?");
  buttonTitled(*sheet.confirmation(), "Remove Downloads")->click();
  flush();
  EXPECT_EQ(removed, (std::vector<std::string>{"/home/u/Nextcloud/b.zip"}));
  EXPECT_EQ(toasts,
            (std::vector<std::string>{"Removed " + b(2e6) + " of downloads. The files are still in the cloud."}));
  // A finished removal clears the ticks, even though the finder here goes on listing the file.
  EXPECT_TRUE(model.selected().empty());
}

TEST_F(CloudFoldersSheetTest, NoFoldersShowTheEmptyPageButAnUnreadableOneIsSaid) {
  CloudFoldersSheet sheet(model, {});
  model.load();
  flush();
  // The page for no folders at all. It differs from page 2, which is used as soon as there is
  // anything to say.
  EXPECT_EQ(sheet.page(), 1);
  // Still no usable folder, but two that can't be read. Showing the empty page here would hide
  // that they exist.
  found.unreadable = {{"pCloud", "/home/u/pCloudDrive", false}, {"MEGA", "/home/u/MEGA", false}};
  model.load();
  flush();
  EXPECT_EQ(sheet.page(), 2);
  EXPECT_TRUE(shownTexts(sheet).contains(QString::fromStdString(CloudFoldersSheet::unreadableText(found.unreadable))));
  EXPECT_TRUE(shown<QCheckBox>(sheet).empty());
}

// A removal that leaves the files in the cloud asks a question; a move to
// the Trash warns. Escape closes a sheet as its own button does.
TEST_F(CloudFoldersSheetTest, ConfirmationsSayWhatStaysAndEscapeClosesEachSheet) {
  found.usages = {
      {{"Nextcloud", "/home/u/Nextcloud", false}, 1, {{"/home/u/Nextcloud/a.mov", "Nextcloud", 5'000'000}}}};
  // open() also marks the clean-up as presented, unlike load(), and that is the state which
  // closing the sheet has to reset.
  model.open();
  flush();
  // Ticked before the sheet exists, so the sheet must take its first state from the model for the
  // remove button to work.
  model.setTicked("/home/u/Nextcloud/a.mov", true);
  CloudFoldersSheet cloud(model, {});
  cloud.removeButton().click();
  ASSERT_TRUE(cloud.confirmation());
  EXPECT_EQ(cloud.confirmation()->icon(), QMessageBox::Question);
  // Accept and not destructive, as the files stay in the cloud. The move to the Trash further down
  // has the destructive role.
  EXPECT_EQ(cloud.confirmation()->buttonRole(buttonTitled(*cloud.confirmation(), "Remove Downloads")),
            QMessageBox::AcceptRole);
  buttonTitled(*cloud.confirmation(), "Cancel")->click();
  flush();
  // QDialog calls reject() for the Escape key, so this is the same way out without a key event.
  cloud.reject();
  EXPECT_FALSE(model.isPresented());
  EXPECT_TRUE(removed.empty());

  TestFolder t;
  DeviceBackupsModel backups((t / "home").string());
  backups.setRunner(sync);
  backups.setScanner([](const std::string&) {
    // A downloaded update starts ticked, so the move button works without any further step.
    return std::expected<storage::DeviceBackupsScan, storage::ProtectedFolderError>(
        storage::DeviceBackupsScan{{}, {{"/u/iPhone_17.3.ipsw", 700, storage::cleanupDistantPast}}});
  });
  backups.open();
  flush();
  // No trasher is needed, because the confirmation is turned down below.
  DeviceBackupsSheet sheet(backups, nullptr, {});
  sheet.moveButton().click();
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmation()->icon(), QMessageBox::Warning);
  EXPECT_EQ(sheet.confirmation()->buttonRole(buttonTitled(*sheet.confirmation(), "Move to Trash")),
            QMessageBox::DestructiveRole);
  // Escape on the question has to count as Cancel and reset the model's confirming state, or the
  // sheet would still believe a question is open.
  sheet.confirmation()->reject();
  flush();
  EXPECT_FALSE(backups.confirming());
  sheet.reject();
  EXPECT_FALSE(backups.isPresented());

  // The uninstaller's Escape is its Cancel: the plan goes.
  UninstallModel uninstall("/home/u");
  uninstall.setRunner(sync);
  uninstall.setPlanner([](const std::string&, const std::string&) {
    return storage::UninstallPlan{
        "Sketchy",
        "com.example.sketchy",
        "/Applications/Sketchy.app",
        {{"/Applications/Sketchy.app", storage::UninstallItem::Kind::app, 3'000, false, true}}};
  });
  uninstall.prepare("/Applications/Sketchy.app");
  drain();
  // The app is reported as not running, so no warning plays a part here.
  UninstallSheet review(uninstall, nullptr, {}, nullptr, [](const storage::UninstallPlan&) { return false; });
  EXPECT_EQ(review.windowTitle().toStdString(), "Uninstall Sketchy");
  review.reject();
  // The other sheets only stop being presented, while here the plan itself must go, since the plan
  // is what is under review.
  EXPECT_FALSE(uninstall.plan());
}

}  // namespace cleanup_views_tests
}  // namespace ombrelith::ui
