/*
 * Checks the Startup page from its smallest parts up to the page the app builds. The table and
 * details tests mostly call static functions on items made by hand, so they need no page and no
 * source. The page tests share one stage: a test fills the fake source, calls appear(), and the
 * model reads the source and feeds the header, table and details. Queued events are sent by hand
 * before a check, because no event loop runs here. The last two tests take the page from a hub and
 * the screens from the gallery, whose images are written to disk.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <memory>

#include "../../Foundation/DialogKeys.h"
#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Foundation/Preferences.h"
#include "Startup/SimulatedStartupSource.h"
#include "Testing/TestFolder.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Startup/StartupCostCard.h"
#include "UI/Pages/Startup/StartupDetail.h"
#include "UI/Pages/Startup/StartupHeader.h"
#include "UI/Pages/Startup/StartupTable.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryStartup.h"
#include "UI/Shell/PageModels.h"

// The Startup page's views offscreen: the table's height and rows, the
// details column's facts and files, the page's states, and its renders.

namespace ombrelith::ui {
namespace startup_view_tests {

using startup::StartupItem;
using startup::StartupState;

// The expected heights fit 42 for an empty table plus 26 for each item and 46 for each group: 7
// items in 2 groups give 42 + 182 + 92 = 316. The least height is 120, or the full height where
// that is smaller, so one item in one group is fixed at 42 + 26 + 46 = 114.
TEST(StartupTable, HeightFollowsTheGroupsAndItems) {
  struct Case {
    std::int64_t items, groups;
    int least, most;
  };
  // The 500 items in 40 groups reach 42 + 13000 + 1840 = 14882, which shows that the upper bound
  // has no cap while the lower one stays at 120.
  for (const auto& c : {Case{7, 2, 120, 316}, Case{1, 1, 114, 114}, Case{0, 0, 42, 42}, Case{500, 40, 120, 14882}})
    EXPECT_EQ(StartupTable::heightRange(c.items, c.groups), std::pair(c.least, c.most)) << c.items;
}

// A narrow Item column keeps the name its least width and draws only the
// tags that fit whole; a wide one draws every tag after the name.
TEST(StartupTable, TagsGiveWayWholeToTheName) {
  startup::StartupItem item;
  item.flags = {{startup::StartupFlag::Kind::broken, "gone"}, {startup::StartupFlag::Kind::unusualLocation, "odd"}};
  // The metrics come from the default font, which differs between machines. So the two middle
  // widths are held only to the placing rules, and a count of tags is demanded only at 60, where
  // none fits, and at 600, where both do.
  const QFontMetricsF metrics{QFont()};
  for (const double width : {60.0, 150.0, 190.0, 600.0}) {
    SCOPED_TRACE(width);
    // The cell starts at 10 rather than 0, so a tag placed from the table's edge instead of the
    // cell's would break the bounds below.
    const QRectF cell(10, 0, width, 26);
    const auto tags = StartupTable::tagRects(item, cell, metrics);
    ASSERT_LE(tags.size(), item.flags.size());
    for (const auto& tag : tags) {
      EXPECT_GE(tag.left(), cell.left() + StartupTable::leastNameWidth);
      EXPECT_LE(tag.right(), cell.right());
    }
    // Starts at the second tag, so an empty list or a single tag passes without a comparison. The
    // strict less-than asks for a gap: tags may not even touch.
    for (std::size_t i = 1; i < tags.size(); ++i) EXPECT_LT(tags[i - 1].right(), tags[i].left());
    if (width >= 600) {
      EXPECT_EQ(tags.size(), 2u);
    }
    if (width <= 60) {
      EXPECT_TRUE(tags.empty());
    }
  }
}

// Beside the details the figures' columns narrow, so the names keep about
// half of the table.
TEST(StartupTable, FixedColumnsGiveWayToTheNames) {
  // At 1100 the three columns take 88 + 180 + 110 = 378 and leave 722 for the names.
  EXPECT_EQ(StartupTable::fixedColumnWidths(1100), (std::array<int, 3>{88, 180, 110}));
  const auto narrow = StartupTable::fixedColumnWidths(480);
  // In whole numbers 480 * 45 / 100 is 216, so the three columns may take 264 at most. With 60 for
  // the first and at least 80 for the third, the second can have no more than 124.
  EXPECT_GE(480 - (narrow[0] + narrow[1] + narrow[2]), 480 * 45 / 100);
  EXPECT_EQ(narrow[0], 60);
  EXPECT_GE(narrow[2], 80);  // "Running" with its dot
  // The least widths hold even when they don't fit: 60 + 80 + 80 = 220 in a table 100 wide.
  EXPECT_EQ(StartupTable::fixedColumnWidths(100), (std::array<int, 3>{60, 80, 80}));
}

// The state is weighed before the running flag: an item parked by Ombrelith still reads "Off"
// while its program runs, prominent but without the colour. An unknown state gives a dash, so the
// row never claims more than is known.
TEST(StartupTable, RowsReadAsTheirItemStartsAndRuns) {
  struct Case {
    const char* name;
    StartupState state;
    std::optional<bool> running;
    bool nameSecondary, green, prominent;
    std::string status, toolTip;
  };
  using S = StartupState;
  for (const auto& c : {
           Case{"untold", S::unknown, std::nullopt, true, false, false, "\u2014", "Only Settings knows"},
           Case{"on, idle", S::on, false, false, false, false, "Not running", "On"},
           Case{"on, running", S::on, true, false, true, true, "Running", "On"},
           Case{"parked, running", S::disabledByOmbrelith, true, true, false, true, "Off", "Disabled by Ombrelith"},
       }) {
    SCOPED_TRACE(c.name);
    StartupItem item;
    item.state = c.state;
    item.isRunning = c.running;
    const auto look = startupRowLook(item, ColorScheme::light);
    EXPECT_EQ(look.nameSecondary, c.nameSecondary);
    // Only the presence of a colour is checked, not which one, so a change of shade in the colour
    // scheme leaves this test alone.
    EXPECT_EQ(look.status.color.has_value(), c.green);
    EXPECT_EQ(look.status.isProminent, c.prominent);
    EXPECT_EQ(look.status.title, QString::fromStdString(c.status));
    EXPECT_EQ(look.statusToolTip, c.toolTip);
  }
}

TEST(StartupTable, OwnerHeadersAndMenus) {
  // An owner whose app is missing gets "not installed" before the count. An owner that was found
  // shows the count alone, in the singular for one item.
  startup::StartupOwner gone{"Old VPN", std::nullopt, std::nullopt, startup::StartupOwner::Evidence::missingApp};
  EXPECT_EQ(startupOwnerDetails(gone, 3), "not installed \u00b7 3 items");
  startup::StartupOwner known{"Files", std::string("org.gnome.Nautilus"), std::string("/usr/share/applications/a"),
                              startup::StartupOwner::Evidence::executablePath};
  EXPECT_EQ(startupOwnerDetails(known, 1), "1 item");
  EXPECT_EQ(startupOwnerIdentity(known).kind, core::AppIdentity::Kind::app);
  EXPECT_EQ(startupOwnerIdentity(known).id, "org.gnome.Nautilus");
  EXPECT_EQ(startupOwnerIdentity(gone).kind, core::AppIdentity::Kind::other);

  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  // The model gets no sources, which is enough here because the menus are only built and read; no
  // entry is triggered.
  StartupModel model(nullptr, nullptr, preferences);
  StartupItem item;
  item.plistPath = "/home/u/.config/autostart/a.desktop";
  const auto entries = [&](const StartupItem& it) {
    // Without a parent the menu belongs to the caller, so the unique_ptr deletes it once its texts
    // are copied.
    std::unique_ptr<QMenu> menu(StartupTable::itemMenu(it, model, nullptr));
    QStringList texts;
    for (auto* action : menu->actions()) texts << action->text();
    return texts;
  };
  EXPECT_EQ(entries(item), (QStringList{"Show in Files", "Disable…"}));
  // Only the location changes between the three menus, so it alone decides the second entry:
  // parked items can be enabled, and items in the system's daemon folder can only be shown.
  item.location = startup::StartupLocation::disabledByOmbrelith;
  EXPECT_EQ(entries(item), (QStringList{"Show in Files", "Enable"}));
  item.location = startup::StartupLocation::launchDaemons;
  EXPECT_EQ(entries(item), (QStringList{"Show in Files"}));
}

TEST(StartupDetail, FactsAndFilesOfAnItem) {
  using Field = StartupDetail::Field;
  // A login item without a job file: no job rows, and its path last.
  StartupItem login;
  // With no job file and no program path, the Path row can only come from the id. Once
  // executablePath is set further down, a Program row takes its place.
  login.id = "/opt/Chat/chat";
  login.label = "chat";
  login.kind = startup::StartupKind::loginItem;
  login.location = startup::StartupLocation::serviceManagement;
  login.schedule = startup::StartupSchedule::atLoad();
  login.owner.evidence = startup::StartupOwner::Evidence::containingApp;
  // This status fills a row of its own and leaves "State" as it is, so an item can read "On" there
  // and "Turned off" under "Login Items".
  login.loginItemsStatus = startup::LoginItemsStatus::requiresApproval;
  EXPECT_EQ(StartupDetail::facts(login), (std::vector<Field>{{"Kind", "Autostart entry"},
                                                             {"Schedule", "At login"},
                                                             {"State", "On"},
                                                             {"Running", "Can't tell: shared program"},
                                                             {"Matched by", "Ships inside the app"},
                                                             {"Login Items", "Turned off"}}));
  EXPECT_EQ(StartupDetail::fileFields(login), (std::vector<Field>{{"Label", "chat"}, {"Path", "/opt/Chat/chat"}}));
  EXPECT_EQ(StartupDetail::offer(login), StartupDetail::Offer::selfRegistered);
  login.executablePath = "/opt/Chat/chat";
  EXPECT_EQ(StartupDetail::fileFields(login)[1], (Field{"Program", "/opt/Chat/chat"}));

  // A job whose first argument is blank names no program of its own.
  StartupItem job;
  job.id = job.label = "local.job";
  job.plistPath = "/Users/demo/Library/LaunchAgents/local.job.plist";
  job.isRunning = false;
  // The Arguments row is made from this list, joined by spaces, and not from the plist's own
  // arguments below, which differ on purpose.
  job.arguments = {"--watch", "/tmp"};
  startup::LaunchdPlist plist;
  plist.programArguments = {"  ", "--watch"};
  plist.keepAlive = startup::KeepAlive::conditions({"SuccessfulExit", "NetworkState"});
  plist.onDemandTriggers = {"WatchPaths", "QueueDirectories"};
  plist.associatedBundleIdentifiers = {"com.a", "com.b"};
  // With a plist, the rows after the first five are the job's: RunAtLoad at index 5, where the
  // login item had "Login Items", then KeepAlive and the triggers. The plist sets no RunAtLoad
  // here, and that reads "No".
  job.plist = plist;
  const auto facts = StartupDetail::facts(job);
  EXPECT_EQ(facts[3], (Field{"Running", "No"}));
  EXPECT_EQ(facts[5], (Field{"RunAtLoad", "No"}));
  EXPECT_EQ(facts[6], (Field{"KeepAlive", "When SuccessfulExit, NetworkState"}));
  EXPECT_EQ(facts[7], (Field{"Started on demand by", "WatchPaths, QueueDirectories"}));
  EXPECT_EQ(StartupDetail::fileFields(job),
            (std::vector<Field>{{"Label", "local.job"},
                                {"Arguments", "--watch /tmp"},
                                {"AssociatedBundleIdentifiers", "com.a\ncom.b"},
                                {"Plist", "/Users/demo/Library/LaunchAgents/local.job.plist"}}));
  EXPECT_EQ(StartupDetail::keepAliveText(startup::KeepAlive::off()), "No");
  EXPECT_EQ(StartupDetail::keepAliveText(startup::KeepAlive::always()), "Always");
  EXPECT_EQ(StartupDetail::loginItemsText(startup::LoginItemsStatus::notFound), "Not listed");

  // What each item offers, and the note under it.
  EXPECT_EQ(StartupDetail::offer(job), StartupDetail::Offer::disable);
  EXPECT_EQ(StartupDetail::actionNote(job), "Disabling takes effect at your next login.");
  // Again only the location changes, and the offer and the note follow it. Keep these in step with
  // the table's menus, which choose by the same locations.
  job.location = startup::StartupLocation::disabledByOmbrelith;
  EXPECT_EQ(StartupDetail::offer(job), StartupDetail::Offer::enable);
  EXPECT_EQ(StartupDetail::actionNote(job),
            "Enable moves it back to your LaunchAgents folder. It starts again at your next login.");
  job.location = startup::StartupLocation::launchDaemons;
  EXPECT_EQ(StartupDetail::actionNote(job), StartupModel::systemFolderNote());
}

// A source the page tests set: empty, failing, or listing the demo's items.
class PageSource final : public startup::StartupSource {
 public:
  // While this is set, readItems() fails whatever the list holds, so a test must reset it before
  // the list can be seen. items() ignores it.
  std::optional<std::string> failure;
  std::vector<StartupItem> list;
  std::vector<StartupItem> items() const override { return list; }
  int macOSItemCount() const override { return 0; }
  std::expected<std::vector<StartupItem>, std::string> readItems() const override {
    if (failure) return std::unexpected(*failure);
    return list;
  }
};

// The order of the members matters: the page holds references to the model and the app history, so
// both are declared before it and outlive it. The page's background work runs at once on the
// calling thread, which lets a test check results without waiting. The source is shared with the
// model, so a test can change it between two reads.
struct PageStage {
  testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  std::shared_ptr<PageSource> source = std::make_shared<PageSource>();
  std::shared_ptr<startup::SimulatedStartupSource> demo = std::make_shared<startup::SimulatedStartupSource>();
  StartupModel model{source, demo, preferences};
  AppHistoryModel appHistory;
  // No boot time: the page asks for the report and finds none.
  StartupView page{{model, appHistory, [] { return StartupReport::Inputs{}; },
                    [](std::function<void()> work) { work(); }, [] { return core::ReferenceClock::now(); }}};
  PageStage() { page.resize(1000, 700); }
  // Set the source up before calling this, as the read happens within it. It may be called again
  // on the same stage to read a changed source.
  void appear() {
    page.appear();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
  }
};

TEST(StartupView, FirstLooksThenTheSummary) {
  PageStage stage;
  // Nothing has been read before appear(), so these are the page's waiting texts, and 42 is the
  // height of a table without items or groups.
  EXPECT_EQ(stage.page.header().title(), "Looking at what starts with your computer…");
  EXPECT_EQ(stage.page.header().subtitle(), "Reading autostart entries and services…");
  EXPECT_TRUE(stage.page.header().subtitleToolTip().isEmpty());
  EXPECT_EQ(stage.page.table().maximumHeight(), 42);
  stage.source->list = stage.demo->items();
  stage.appear();
  EXPECT_TRUE(stage.page.header().title().contains("start with your computer"));
  EXPECT_TRUE(stage.page.header().subtitleToolTip().contains(stage.page.header().subtitle()));
  // The stage never calls show() on the page, so isVisible() would be false for its children
  // whatever their state. isHidden() tells whether the widget itself was hidden.
  EXPECT_FALSE(stage.page.detailsButton().isHidden());
}

TEST(StartupView, EmptyAndFailedStatesStandInForTheTable) {
  PageStage stage;
  stage.appear();
  ASSERT_TRUE(stage.page.unavailable());
  EXPECT_EQ(stage.page.unavailable()->titleText(), "Nothing found");
  EXPECT_FALSE(stage.page.unavailable()->button());
  EXPECT_TRUE(stage.page.detailsButton().isHidden());
  EXPECT_TRUE(stage.page.table().isHidden());

  // The same page goes from empty to failed. Only the failed state carries a button, since a
  // second try can help there.
  stage.source->failure = "Permission denied";
  stage.appear();
  ASSERT_TRUE(stage.page.unavailable());
  EXPECT_EQ(stage.page.unavailable()->titleText(), "Couldn't read startup items");
  ASSERT_TRUE(stage.page.unavailable()->button());
  stage.source->failure.reset();
  stage.source->list = stage.demo->items();
  stage.page.unavailable()->button()->click();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(stage.page.unavailable());
  EXPECT_FALSE(stage.page.table().isHidden());
}

TEST(StartupView, SelectingOpensTheDetailsAndDisablingAsksFirst) {
  PageStage stage;
  stage.source->list = stage.demo->items();
  stage.appear();
  EXPECT_FALSE(stage.page.showsDetails());
  // A copy, not a pointer into the model's list, so the name and location from before can still be
  // compared at the end. The loop keeps the last item that can be disabled.
  std::optional<StartupItem> agent;
  for (const auto& item : stage.model.items())
    if (StartupModel::canDisable(item)) agent = item;
  ASSERT_TRUE(agent);
  stage.model.setSelection(agent->id);
  EXPECT_TRUE(stage.page.showsDetails());
  EXPECT_FALSE(stage.page.detail().showsEmptyState());
  ASSERT_EQ(stage.page.detail().buttons().size(), 2u);
  EXPECT_EQ(stage.page.detail().buttons()[1]->text(), "Disable…");
  // The button closes the column, and clearing the selection leaves it closed. Choosing the same
  // item again opens it.
  stage.page.detailsButton().click();
  EXPECT_FALSE(stage.page.showsDetails());
  stage.model.setSelection(std::nullopt);
  EXPECT_FALSE(stage.page.showsDetails());
  stage.model.setSelection(agent->id);
  EXPECT_TRUE(stage.page.showsDetails());

  // The click returns while the question is still open, which is why the test can read its text
  // and answer it. Rejecting must clear both the pending item and the dialog, or the next click
  // would start from a stale question.
  stage.page.detail().buttons()[1]->click();
  ASSERT_TRUE(stage.page.confirmation());
  EXPECT_EQ(stage.page.confirmation()->text(), QString::fromStdString("Disable “" + agent->name + "”?"));
  stage.page.confirmation()->reject();  // Escape
  EXPECT_FALSE(stage.model.pendingDisable());
  EXPECT_FALSE(stage.page.confirmation());

  // Return cancels too: switching off takes a click on "Disable".
  stage.page.detail().buttons()[1]->click();
  ASSERT_TRUE(stage.page.confirmation());
  dialog_keys::pressReturn(*stage.page.confirmation());
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(stage.model.pendingDisable());
  EXPECT_FALSE(stage.model.toast());
  // The item is found again by its id, and its location must be the one copied before the question
  // was asked.
  for (const auto& item : stage.demo->items())
    if (item.id == agent->id) {
      EXPECT_EQ(item.location, agent->location);
    }
}

// The page as the app builds it: the hub's startup model, the report asked
// of the hub's store, preferences and mode, and an app of the cost card
// opening in the hub's app history.
TEST(StartupView, TheAppsPageUsesTheHubsModelStoreAndAppHistory) {
  checkup_fakes::Hub hub;
  const auto services = startupPageServices(*hub);
  // Compares addresses: the page must share the hub's own model, not hold an equal one, or changes
  // made elsewhere in the app would not reach it.
  EXPECT_EQ(&services.model, &hub->models().startup());
  const auto inputs = services.reportInputs();
  EXPECT_TRUE(inputs.isSimulated);
  EXPECT_EQ(inputs.preferences, &hub->preferences());

  // The pointer owns the page and is declared after the hub, so the page is destroyed before the
  // models it uses. The cast below only borrows it, and gives null if the factory built another
  // kind of widget.
  std::unique_ptr<QWidget> built(makeStartupPage(*hub));
  auto* page = qobject_cast<StartupView*>(built.get());
  ASSERT_TRUE(page);
  const core::AppIdentity firefox{"org.mozilla.firefox", "Firefox", "org.mozilla.firefox", "other",
                                  core::AppIdentity::Kind::app};
  // The report is handed over directly, so the card doesn't depend on what the hub's store holds.
  // One app in the list must give exactly one button.
  page->setReport(StartupReport{
      core::StartupCost{core::dateFromReference(819'525'600), core::dateFromReference(819'525'660), 95, 23.4},
      {{firefox, 38.2}}});
  ASSERT_TRUE(page->costCard());
  ASSERT_EQ(page->costCard()->appButtons().size(), 1u);
  page->costCard()->appButtons().front()->click();
  EXPECT_TRUE(hub->models().appHistory().isPresented());
  EXPECT_EQ(hub->models().appHistory().app(), firefox);
}

// Every Startup screen of the gallery, light and dark, saved for a person
// to look at.
TEST(StartupView, RendersEveryScreen) {
  const std::filesystem::path folder = std::filesystem::path(OMBRELITH_RENDER_DIR) / "startup";
  std::filesystem::create_directories(folder);
  int drawn = 0;
  for (const auto& screen : screens()) {
    if (screen.page != "startup") continue;
    ScreenStage stage;
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
      // Both schemes are drawn on one stage, so the scheme has to be set before each drawing. It
      // is also passed to the file name, which keeps the two images apart.
      stage.use(scheme, 1);
      const QImage image = screen.draw(stage);
      EXPECT_FALSE(isBlankImage(image)) << screen.state;
      image.save(QString::fromStdString((folder / screenFileName(screen, 1, scheme)).string()));
      ++drawn;
    }
  }
  // Each screen is drawn twice, so 20 means ten Startup screens. Adding or removing one in the
  // gallery moves this number by two, and the count also catches a page name that no longer
  // matches and would skip everything.
  EXPECT_EQ(drawn, 20);
}

}  // namespace startup_view_tests
}  // namespace ombrelith::ui
