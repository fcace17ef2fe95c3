// The Startup page's screens for the gallery: the page while it reads, with
// the demonstration's items and the details of a flagged one, empty and
// failed; the confirmation before an entry is switched off; and the cost
// card, settled and still busy, with four apps.

#include <QMessageBox>

#include "Core/Foundation/Date.h"
#include "Startup/SimulatedStartupSource.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Startup/StartupCostCard.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// A source that lists nothing, or fails with a reason.
class StartupScreenSource final : public startup::StartupSource {
 public:
  // Without a reason the source succeeds with an empty list; with one it fails and hands that text
  // on.
  explicit StartupScreenSource(std::optional<std::string> failure) : failure_(std::move(failure)) {}
  // Empty in both cases: the failure shows only through readItems(), so a caller of this method
  // cannot tell a failed read from a source with nothing in it.
  std::vector<startup::StartupItem> items() const override { return {}; }
  int macOSItemCount() const override { return 0; }
  // Success with no entries and failure are different results here, and they lead to the page's
  // "empty" and "failed" screens.
  std::expected<std::vector<startup::StartupItem>, std::string> readItems() const override {
    if (failure_) return std::unexpected(*failure_);
    return std::vector<startup::StartupItem>{};
  }

 private:
  std::optional<std::string> failure_;
};

// Builds a fixed report. A number of seconds stands for a start that settled, and nullopt for one
// that is still busy; the rest is the same in both, so the two cost pictures can be compared.
StartupReport screenReport(std::optional<double> settledAfter) {
  // Lies 60 seconds after the date that opens the cost below, 819,525,660 against 819,525,600. If
  // one is moved, the other has to move with it.
  const core::Date login = core::dateFromReference(819'525'660);  // a Monday morning
  // Fills in the parts the four apps have in common. The bundle ID is optional, and
  // tracker-miner-fs-3 goes without one, so the card is also drawn with an app that lacks it.
  const auto app = [](std::string id, std::string name, std::optional<std::string> bundleID) {
    return core::AppIdentity{std::move(id), std::move(name), std::move(bundleID), "other",
                             core::AppIdentity::Kind::other};
  };
  // The values go by position, so their order must follow the fields of the types. The apps are
  // listed from the highest figure, 38.2, down to 4.1.
  return {core::StartupCost{core::dateFromReference(819'525'600), login, settledAfter, 23.4},
          {{app("org.mozilla.firefox", "Firefox", "org.mozilla.firefox"), 38.2},
           {app("com.dropbox.Client", "Dropbox", "com.dropbox.Client"), 21.7},
           {app("tracker-miner-fs-3", "tracker-miner-fs-3", std::nullopt), 12.9},
           {app("org.gnome.Evolution", "Evolution", "org.gnome.Evolution"), 4.1}}};
}

// The page over this model, whose report the screens set themselves: asked
// for, it finds none.
StartupPageServices startupScreenServices(ScreenStage& stage, StartupModel& model) {
  // The work function runs its argument at once on the calling thread, so nothing the page starts
  // through it is still under way when the page is drawn. The time comes from the reference clock.
  return {model, stage.services().models().appHistory(), [] { return StartupReport::Inputs{}; },
          [](std::function<void()> work) { work(); }, [] { return core::ReferenceClock::now(); }};
}

// Draws the page alone, without a window around it. The callback runs between two rounds of
// settling: the first lets the model's items arrive so that the callback can choose among them,
// and the second lets the page take up what it changed. An empty callback is skipped.
QImage drawPage(ScreenStage& stage, StartupModel& model, bool load, const std::function<void(StartupView&)>& then,
                int width = 1100) {
  StartupView page(startupScreenServices(stage, model));
  page.resize(width, 720);
  if (load) page.appear();
  settleScreenEvents();
  if (then) then(page);
  settleScreenEvents();
  return stage.grab(page);
}

}  // namespace

void addStartupScreens(ScreenList& list) {
  // Does not go through drawPage, since there is no answer to settle for: the runner drops the
  // read, and the page is drawn as soon as it has appeared.
  list.push_back({"startup", "loading", {1}, [](ScreenStage& stage) {
                    auto demo = std::make_shared<startup::SimulatedStartupSource>();
                    StartupModel model(demo, demo, stage.preferences());
                    // A read that never answers keeps the page in its first look.
                    model.setRunner([](std::function<void()>) {});
                    StartupView page(startupScreenServices(stage, model));
                    page.resize(1100, 720);
                    page.appear();
                    return stage.grab(page);
                  }});
  list.push_back({"startup", "details", {1}, [](ScreenStage& stage) {
                    auto demo = std::make_shared<startup::SimulatedStartupSource>();
                    StartupModel model(demo, demo, stage.preferences());
                    // The model's items are there by now because drawPage has loaded and settled
                    // the page. The first item with a flag is selected and the search stops; were
                    // none flagged, the page would be drawn without a selection.
                    return drawPage(stage, model, true, [&model](StartupView& page) {
                      for (const auto& item : model.items())
                        if (!item.flags.empty()) {
                          model.setSelection(item.id);
                          break;
                        }
                      // Set after the page has loaded, as the page's own request for a report
                      // finds nothing. The 95 is the number of seconds until the start settled.
                      page.setReport(screenReport(95));
                    });
                  }});
  // A 1000 px window with the details beside the table: the names stay whole.
  list.push_back({"startup", "details-narrow", {1}, [](ScreenStage& stage) {
                    auto demo = std::make_shared<startup::SimulatedStartupSource>();
                    StartupModel model(demo, demo, stage.preferences());
                    return drawPage(
                        stage, model, true,
                        [&model](StartupView&) {
                          for (const auto& item : model.items())
                            if (!item.flags.empty()) {
                              model.setSelection(item.id);
                              break;
                            }
                        },
                        800);
                  }});
  list.push_back({"startup", "empty", {1}, [](ScreenStage& stage) {
                    auto source = std::make_shared<StartupScreenSource>(std::nullopt);
                    StartupModel model(source, nullptr, stage.preferences());
                    return drawPage(stage, model, true, {});
                  }});
  list.push_back({"startup", "failed", {1}, [](ScreenStage& stage) {
                    auto source = std::make_shared<StartupScreenSource>(
                        "The folder “/home/demo/.config/autostart” could not be read: Permission denied.");
                    // The made-up source can only list or fail, so there is no second object to
                    // pass, unlike the demonstration source, which is given for both.
                    StartupModel model(source, nullptr, stage.preferences());
                    return drawPage(stage, model, true, {});
                  }});
  list.push_back({"startup", "confirm-disable", {1}, [](ScreenStage& stage) {
                    auto demo = std::make_shared<startup::SimulatedStartupSource>();
                    StartupModel model(demo, demo, stage.preferences());
                    StartupView page(startupScreenServices(stage, model));
                    page.resize(1100, 720);
                    // The page must be built and loaded before an entry is chosen: the items come
                    // from that read, and the confirmation is fetched from this page further down.
                    page.appear();
                    settleScreenEvents();
                    for (const auto& item : model.items())
                      if (StartupModel::canDisable(item)) {
                        // Only asks for the change, which brings up the confirmation. No answer is
                        // given, so the picture shows the question still open.
                        model.requestDisable(item);
                        break;
                      }
                    settleScreenEvents();
                    // No confirmation exists if none of the items could be switched off; the
                    // screen is then a null image.
                    if (!page.confirmation()) return QImage();
                    return stage.grab(*page.confirmation());
                  }});
  // In the main window with a flagged item chosen and the cost card: the
  // details beside the table at the default size, in its place at the
  // smallest.
  for (const auto& [state, size] :
       {std::pair{"details-window", QSize(1100, 720)},
        std::pair{"details-window-smallest", QSize(MainWindow::minimumWidth, MainWindow::minimumHeight)}}) {
    // A plain local of its own, so the closure keeps the size after the loop and its temporary
    // list are gone.
    const QSize windowSize = size;
    list.push_back({"startup", state, {1}, [windowSize](ScreenStage& stage) {
                      MainWindow::Options options;
                      options.pages = makePage;
                      MainWindow window(stage.services(), stage.preferences(), std::move(options));
                      window.setScheme(stage.scheme());
                      window.resize(windowSize);
                      // Chosen before the window is shown, so that the Startup page is the one
                      // that loads its items in the passes below.
                      stage.services().navigation().setSelection(SidebarItem::startup);
                      window.show();
                      for (int i = 0; i < 4; ++i) settleScreenEvents();
                      // This model belongs to the stage's services and is not a local one as in
                      // the screens above, so what is selected here outlasts the window.
                      auto& model = stage.services().models().startup();
                      for (const auto& item : model.items())
                        if (!item.flags.empty()) {
                          model.setSelection(item.id);
                          break;
                        }
                      // The report can only be set on the page itself. The cast gives null when
                      // the window holds another kind of page, and the picture is then taken
                      // without the cost card's figures.
                      if (auto* page = qobject_cast<StartupView*>(window.page())) page->setReport(screenReport(95));
                      // Opening the details and setting the report both change heights, so the
                      // layout gets the same four passes as after showing.
                      for (int i = 0; i < 4; ++i) settleScreenEvents();
                      const QImage image = stage.grab(window);
                      // Clears the selection in the shared model once the picture is taken;
                      // otherwise the next screen that uses it would open with the details
                      // showing.
                      model.setSelection(std::nullopt);
                      return image;
                    }});
  }
  // Both pairs spell out std::optional<double> because a braced list in a loop needs elements of a
  // single type. The empty one stands for a start that has not settled.
  for (const auto& [state, settled] :
       {std::pair{"cost-settled", std::optional<double>(95)}, std::pair{"cost-busy", std::optional<double>()}}) {
    const std::optional<double> settledAfter = settled;
    list.push_back({"startup", state, {1, 2}, [settledAfter](ScreenStage& stage) {
                      // The report goes straight into the card, so neither a page nor a model is
                      // needed for these two pictures.
                      StartupCostCard card(screenReport(settledAfter), {"org.mozilla.firefox"}, {});
                      card.resize(760, card.sizeHint().height());
                      return stage.grab(card);
                    }});
  }
}

}  // namespace ombrelith::ui
