// The shell's screens for the gallery: the main window on every sidebar
// item, the tray window on each tab, the tray item in each look, the quick
// search and keyboard lock panels, the release notes, the demonstration
// tour's caption and the tray's settings pane.

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/FloatingPanel.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Projects/CompactProjectsView.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Live/MenuBarReading.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"
#include "UI/Shared/MenuBar/MenuBarSettings.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/WhatsNew/WhatsNewBanner.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/DemoTourOverlay.h"
#include "UI/Shell/KeyboardLockView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuBarWindow.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/QuickSearchView.h"
#include "UI/Shell/WhatsNewSheet.h"

namespace ombrelith::ui {

namespace {

// Both numbers are logical pixels. Each window from galleryMainWindow starts at this size; the
// "-smallest" screens then resize theirs down to the window's own minimum.
constexpr int mainWindowWidth = 1100;
constexpr int mainWindowHeight = 720;

// Builds a main window and returns it unshown, so a caller can still choose a page or another size
// before the first layout. The window works on the stage's own services and preferences, so what a
// screen sets there, such as the navigation's selection, is what the window follows. The caller
// owns the result and must keep it alive until its picture is taken.
std::unique_ptr<MainWindow> galleryMainWindow(ScreenStage& stage) {
  MainWindow::Options options;
  options.pages = makePage;
  auto window = std::make_unique<MainWindow>(stage.services(), stage.preferences(), std::move(options));
  window->setScheme(stage.scheme());
  window->resize(mainWindowWidth, mainWindowHeight);
  return window;
}

// A page's cards load only once the window shows, and a loaded card's new
// height reaches the scrolled column one nesting level per pass of the event
// loop: shown first and drawn once that has settled, no card overlaps the
// next.
void showWithLoadedCards(QWidget& window) {
  // The window has to be visible before the passes start, since the cards load on show. Four
  // passes carry a new height up four nesting levels; a page whose cards sit deeper than that
  // would need a higher count here.
  window.show();
  for (int i = 0; i < 4; ++i) settleScreenEvents();
}

// Waits while animations run (a caption fading in).
void waitFor(std::chrono::milliseconds span) {
  // A nested event loop keeps timers and animations running while the caller waits; putting the
  // thread to sleep would freeze the very fade being waited for. The loop is also the timer's
  // context object, so the shot cannot fire into a loop that is gone.
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// The tray item's readings: the demonstration's figures after 130 ticks, the
// same with network traffic shown both ways, and the same under strain.
struct TrayReadings {
  MenuBarReading shared;
  MenuBarReading bothWays;
  MenuBarReading strained;
};

// Runs the simulation once, on the first call, and hands every later caller the same stored
// readings. All tray pictures therefore show the same figures whatever order the screens are drawn
// in, and the returned reference stays valid until the program ends.
const TrayReadings& trayReadings() {
  static const TrayReadings readings = [] {
    simulated::SimulatedSnapshotSource source;
    std::vector<core::SharedSnapshot> ticks;
    for (int i = 0; i < 130; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(source.tick()));
    LiveMetrics metrics(nullptr, true);
    // The ticks go in before menuBar() is read, because its result is dereferenced straight away
    // below.
    metrics.ingest(ticks);
    TrayReadings out;
    // Copied out before the figure choice changes, so this reading keeps the network figure as it
    // is by default while the next one is taken from the same ticks with both directions.
    out.shared = *metrics.menuBar();
    metrics.setFigureChoices({.network = NetworkFigure::both});
    out.bothWays = *metrics.menuBar();
    // Starts from a full copy of the shared reading and changes the strain alone, so a strained
    // picture differs from the plain one by nothing but the strain.
    out.strained = out.shared;
    out.strained.strain = core::StrainReason::cpu;
    return out;
  }();
  return readings;
}

// The picture on a strip of panel colour, as a panel would show it.
QImage onPanel(const QImage& picture, ColorScheme scheme) {
  // A null picture stays null instead of turning into an empty strip that would look like a
  // finished screen.
  if (picture.isNull()) return {};
  const double scale = picture.devicePixelRatio();
  // The margins are added in logical pixels and the sum is rounded before scaling. A 44 by 44
  // picture at ratio 2 is 22 by 22 logical; with the margins that makes 38 by 30, so the strip is
  // 76 by 60 device pixels.
  QImage strip((QSizeF(picture.size()) / scale + QSizeF(16, 8)).toSize() * scale, QImage::Format_ARGB32);
  // Set before painting, so that the painter's coordinates are logical ones and the offset below
  // is the same at each scale.
  strip.setDevicePixelRatio(scale);
  strip.fill(Tokens::Colors::windowBackground(scheme));
  QPainter painter(&strip);
  // The offset is half of the 16 by 8 added to the size, which leaves the picture in the middle
  // with 8 pixels at each side and 4 above and below.
  painter.drawImage(QPointF(8, 4), picture);
  return strip;
}

// Collects the looks first, one for each mode plus two that show the network, then registers up to
// three screens for each. Nothing is drawn here: the closures run later, when the gallery hands
// them a stage.
void addTrayIconScreens(ScreenList& list) {
  struct Look {
    std::string name;
    MenuBarConfiguration configuration;
    // Chooses which stored reading the look is drawn from. It does not follow from the
    // configuration, so a look that sets the both-ways network choice has to set this as well.
    bool bothWays = false;
  };
  std::vector<Look> looks;
  for (const auto mode : core::allCases<MenuBarMode>()) {
    MenuBarConfiguration configuration;
    configuration.mode = mode;
    looks.push_back({std::string(core::toString(mode)), configuration});
  }
  MenuBarConfiguration network;
  network.mode = MenuBarMode::stacked;
  network.stacked = {MenuBarMetric::cpu, MenuBarMetric::network, MenuBarMetric::battery};
  // The configuration asks for both directions and the look's flag, set to true below, picks the
  // reading that was taken with the same choice. The two belong together.
  network.choices.network = NetworkFigure::both;
  looks.push_back({"stacked-network-both", network, true});
  MenuBarConfiguration graphNetwork;
  graphNetwork.mode = MenuBarMode::graph;
  graphNetwork.metric = MenuBarMetric::network;
  looks.push_back({"graph-network", graphNetwork});

  for (const auto& look : looks) {
    // Captures the flag alone and calls trayReadings() only when a picture is drawn, so
    // registering the screens does not run the 130 ticks. The return type is spelled out because a
    // plain lambda would return a copy of the reading.
    const auto reading = [bothWays = look.bothWays]() -> const MenuBarReading& {
      return bothWays ? trayReadings().bothWays : trayReadings().shared;
    };
    // The look is captured by value, since the vector it comes from is gone by the time the
    // closure runs. The picture is rendered for the stage's scale directly, unlike the wide ones,
    // which come in two fixed scales.
    list.push_back({"tray-icon", look.name + "-square", {1, 2}, [look, reading](ScreenStage& stage) {
                      return onPanel(MenuBarIcon::squareImage(look.configuration, reading(), std::nullopt,
                                                              Tokens::Colors::label(stage.scheme()), 22, stage.scale()),
                                     stage.scheme());
                    }});
    // The icon mode gets its square picture only; the two wide screens below are left out for it.
    if (look.configuration.mode == MenuBarMode::icon) continue;
    list.push_back({"tray-icon", look.name + "-wide", {1, 2}, [look, reading](ScreenStage& stage) {
                      const auto picture =
                          MenuBarIcon::render(look.configuration, reading(), Tokens::Colors::label(stage.scheme()));
                      // One render gives both sizes and the stage's scale picks between them.
                      // Scale 1 takes image1x and any other value takes image2x, which fits the
                      // two scales these screens are listed with.
                      return onPanel(stage.scale() == 1 ? picture.image1x : picture.image2x, stage.scheme());
                    }});
    // Takes the strained reading for every look, so the closure has no need of the reading chosen
    // above.
    list.push_back({"tray-icon", look.name + "-wide-strain", {1, 2}, [look](ScreenStage& stage) {
                      const auto picture = MenuBarIcon::render(look.configuration, trayReadings().strained,
                                                               Tokens::Colors::label(stage.scheme()));
                      return onPanel(stage.scale() == 1 ? picture.image1x : picture.image2x, stage.scheme());
                    }});
  }
}

// Draws the panel with the given text already typed. An empty query gives the panel as it first
// opens, and canAsk adds the model that lets a question be asked.
QImage quickSearch(ScreenStage& stage, const QString& query, bool canAsk = false) {
  QuickSearchView::Sources sources;
  // Declared ahead of the panel because locals are destroyed in reverse order: the sources keep a
  // pointer to it, and it must outlast the view that uses them. It exists even when canAsk is
  // false, but then nothing points to it.
  AskModel ask;
  if (canAsk) {
    sources.ask = &ask;
    sources.canAsk = [] { return true; };
  }
  auto& metrics = stage.services().metrics();
  // Reads the metrics each time it is called instead of capturing one snapshot. The caller gets
  // its own copy, or nullopt as long as the metrics have no snapshot yet.
  sources.snapshot = [&metrics]() -> std::optional<core::Snapshot> {
    if (const auto& latest = metrics.snapshot()) return *latest;
    return std::nullopt;
  };
  FloatingPanel panel(Tokens::Radius::xl);
  // Both callbacks do nothing: a picture needs neither a chosen result carried out nor the panel
  // closed.
  auto* view = new QuickSearchView(
      sources, [](const core::QuickSearchResult&) {}, [] {});
  view->setQuery(query);
  // Moves the selection one step once there is a query to have results for. With no text the view
  // is left exactly as it opened.
  if (!query.isEmpty()) view->selectNext();
  panel.setContent(view);
  return stage.grab(panel, true);
}

// A model that writes one fixed answer, or fails, or never starts.
class GalleryLanguageModel final : public platform::LanguageModel {
 public:
  enum class Behaviour { answers, fails };
  explicit GalleryLanguageModel(Behaviour behaviour) : behaviour_(behaviour) {}
  // True for each behaviour, so the failed picture comes from an answer that breaks off and not
  // from a model that was missing to begin with.
  bool isAvailable() override { return true; }
  // The tools and the second argument are ignored, since the answer is fixed. Each session
  // receives a copy of the behaviour and does not refer back to the model.
  std::unique_ptr<platform::LanguageModelSession> session(std::vector<platform::LanguageModelTool>,
                                                          std::string) override {
    class Session final : public platform::LanguageModelSession {
     public:
      explicit Session(Behaviour behaviour) : behaviour_(behaviour) {}
      std::expected<void, platform::GenerationError> streamResponse(
          const std::string&, const std::function<bool(const std::string&)>& element) override {
        // Sent in both behaviours, so a failure comes after the first word has arrived. The
        // callback's bool result is not looked at, here or below.
        element("Firefox");
        if (behaviour_ == Behaviour::fails) return std::unexpected(platform::GenerationError{});
        // Begins again with the first word instead of carrying on after it, so the text handed
        // over here is the whole answer and not an addition. It mixes bold, code, italics, a
        // paragraph break and a link, so that one picture shows each kind of formatting.
        element(
            "**Firefox** is using most of the processor right now (about 38%), with `Web Content` doing the work. "
            "Your *memory* looks fine.\n\nIf the page is stuck, quitting Firefox from the app list would help. "
            "[More on slowdowns](https://ombrelith.org/help)");
        return {};
      }

     private:
      Behaviour behaviour_;
    };
    return std::make_unique<Session>(behaviour_);
  }

 private:
  Behaviour behaviour_;
};

// The panel with an answer: written, still waiting for its first words, or
// failed.
QImage quickSearchAnswer(ScreenStage& stage, int state) {
  // State 0 gives the finished answer, 1 the wait and 2 the failure. Only state 2 changes the
  // model's behaviour; the waiting picture is made by the runner below, and its model would have
  // answered.
  AskModel ask;
  ask.setLanguageModel(std::make_shared<GalleryLanguageModel>(state == 2 ? GalleryLanguageModel::Behaviour::fails
                                                                         : GalleryLanguageModel::Behaviour::answers));
  // Runs the work at once on the calling thread, so the answer is complete when ask() has
  // returned. For state 1 the work is dropped without being called, which leaves the question
  // asked and unanswered. It must be set before ask() is called.
  ask.setRunner([state](std::function<void()> work) {
    if (state != 1) work();
  });
  QuickSearchView::Sources sources;
  sources.ask = &ask;
  sources.canAsk = [] { return true; };
  FloatingPanel panel(Tokens::Radius::xl);
  auto* view = new QuickSearchView(
      sources, [](const core::QuickSearchResult&) {}, [] {});
  // The view exists and shows the question before the model is asked, so it can follow the model
  // from the start.
  view->setQuery(QStringLiteral("why is my computer slow?"));
  AskModel::Inputs inputs;
  // The time comes from the reference clock and not from the system's, as with the other dates the
  // gallery makes up.
  inputs.now = core::ReferenceClock::now();
  ask.ask("why is my computer slow?", std::move(inputs));
  // Lets whatever the answer left in the event queue reach the view before the panel takes it over
  // and is drawn.
  QCoreApplication::processEvents();
  panel.setContent(view);
  return stage.grab(panel, true);
}

// The release notes of a version one newer than the last one seen.
std::unique_ptr<WhatsNewModel> galleryReleaseNotes(ScreenStage& stage) {
  const auto releases = stage.folder() / "releases";
  // Raises no error when the folder is already there, so both the banner and the sheet can call
  // this on the same stage folder.
  std::filesystem::create_directories(releases);
  {
    // Truncating replaces the notes of an earlier call. The inner braces matter: the stream closes
    // at their end, so the text is on disk before the model is given the folder.
    std::ofstream notes(releases / "2.1.md", std::ios::trunc);
    notes << "# 2.1\n"
             "- Pages open **faster** after the computer wakes\n"
             "- The tray window remembers its last tab\n"
             "- See the [changes on the web site](https://ombrelith.org/changes)\n";
  }
  // Written on each call and before the model is built, so that 2.1 counts as newer than the last
  // version seen whatever the preferences held until then.
  stage.preferences().setText(WhatsNewModel::lastSeenVersionKey, "2.0");
  return std::make_unique<WhatsNewModel>("2.1", stage.preferences(), releases);
}

}  // namespace

// Registers the shell's screens and draws none of them. Each entry holds a group, a name, the
// scales to draw at and a closure that builds its widgets from the stage it is given. The closures
// keep copies of loop values and no references to locals, because they run after this function has
// returned.
void addShellScreens(ScreenList& list) {
  // The main window on every page: the metric pages and Devices as built,
  // the others as placeholders until their pages are.
  for (const auto item : core::allCases<SidebarItem>()) {
    list.push_back({"main-window", std::string(core::toString(item)), {1}, [item](ScreenStage& stage) {
                      auto window = galleryMainWindow(stage);
                      // The selection lives in the stage's services and not in the window, so each
                      // screen sets its own. It is set before the window shows, so that the cards
                      // that load are those of the wanted page.
                      stage.services().navigation().setSelection(item);
                      showWithLoadedCards(*window);
                      return stage.grab(*window);
                    }});
  }

  list.push_back({"tour", "caption", {1}, [](ScreenStage& stage) {
                    auto window = galleryMainWindow(stage);
                    // Pauses end at once until the first caption is up, which
                    // then stays.
                    DemoTourOverlay* overlay = nullptr;
                    // Parks the tour's next steps once a caption is up. A step kept here is never
                    // called, which is what stops the tour at that caption.
                    std::vector<std::function<void()>> held;
                    DemoTourRun::Hooks hooks;
                    // The closure captures the overlay pointer by reference because the overlay is
                    // made after the hooks. During its constructor the pointer is still null, so a
                    // pause asked for then ends at once, as does one asked for while the caption
                    // is empty.
                    hooks.pause = [&overlay, &held](std::chrono::milliseconds, std::function<void()> then) {
                      if (overlay && !overlay->run().caption().isEmpty()) return held.push_back(std::move(then));
                      then();
                    };
                    // With no file ever found and the hooks below doing nothing, the tour can
                    // neither be steered by files on the machine nor end the gallery through its
                    // quit step.
                    hooks.fileExists = [](const std::filesystem::path&) { return false; };
                    hooks.now = [] { return std::chrono::system_clock::now(); };
                    hooks.diagnosis = [](bool) {};
                    hooks.quit = [] {};
                    overlay =
                        new DemoTourOverlay(window.get(), stage.services().navigation(), stage.preferences(), hooks);
                    overlay->setScheme(stage.scheme());
                    // This picture is thrown away. The one that counts is taken after the wait,
                    // when the caption has finished fading in.
                    stage.grab(*window);
                    // The extra 100 milliseconds leave room for the last frame of the fade to be
                    // handled.
                    waitFor(std::chrono::milliseconds(DemoTourOverlay::fadeMilliseconds + 100));
                    return stage.grab(*window);
                  }});

  for (const auto tab : CompactTabs::all) {
    list.push_back({"tray-window", std::string(core::toString(tab)), {1, 2}, [tab](ScreenStage& stage) {
                      // The host supplies factories, not widgets: each call makes a new page or
                      // card, and the closures reach the services through the stage, which
                      // outlives the window.
                      MenuBarWindowHost host;
                      host.projectsPage = [&stage] {
                        return new CompactProjectsView(stage.services().models().projects());
                      };
                      host.todayCard = [&stage] { return new TodayCard(stage.services().pageServices(), true); };
                      MenuBarWindow window(stage.services(), stage.preferences(), host, stage.scheme());
                      // Under a top panel of a screen tall enough for every
                      // tab's page to show whole.
                      window.popUp(QRect(900, 0, 24, 24), QPoint(), QRect(0, 28, 1920, 1172));
                      // The tab is set once the window is up, and the events are settled
                      // afterwards so that the new page has its final size when it is drawn.
                      window.setTab(tab);
                      settleScreenEvents();
                      return stage.grab(window);
                    }});
  }
  // The window above a tray on a bottom panel of a laptop-sized screen,
  // drawn on the screen with the panel, from the demonstration with the
  // per-app volume card: taller than the space above the panel, it keeps its
  // footer on the screen and scrolls its page.
  list.push_back(
      {"tray-window", "bottom-panel", {1}, [](ScreenStage& stage) {
         (void)stage.preferences().setBool(std::string(PreferenceKey::perAppVolume), true);
         const QRect screen(0, 0, 1366, 768);
         const int panelHeight = 40;
         // The screen less the panel is 1366 by 728, and QRect::bottom() gives its last row, 727.
         const QRect available = screen.adjusted(0, 0, 0, -panelHeight);
         // The 1 steps from the last free row to the panel's first, 728. Half of the 16 pixels
         // left over centres the item, so it starts at 728 + 8 = 736 and has 8 pixels below it as
         // well.
         const QRect tray(1290, available.bottom() + 1 + (panelHeight - 24) / 2, 24, 24);
         MenuBarWindowHost host;
         host.projectsPage = [&stage] { return new CompactProjectsView(stage.services().models().projects()); };
         host.todayCard = [&stage] { return new TodayCard(stage.services().pageServices(), true); };
         // Built after the per-app volume preference is switched on, so the window has the card
         // from the beginning.
         MenuBarWindow window(stage.services(), stage.preferences(), host, stage.scheme());
         window.popUp(tray, QPoint(), available);
         settleScreenEvents();
         const QImage drawn = stage.grab(window, true);

         const double scale = stage.scale();
         // The desk is made in device pixels and given the ratio next, so everything painted on it
         // can use the same logical coordinates as the rectangles above.
         QImage desk(screen.size() * scale, QImage::Format_ARGB32);
         desk.setDevicePixelRatio(scale);
         desk.fill(Tokens::Colors::quaternaryFill(stage.scheme()));
         QPainter painter(&desk);
         const QRect panel(0, available.bottom() + 1, screen.width(), panelHeight);
         painter.fillRect(panel, Tokens::Colors::windowBackground(stage.scheme()));
         painter.fillRect(QRect(panel.topLeft(), QSize(panel.width(), 1)), Tokens::Colors::separator(stage.scheme()));
         painter.drawImage(QPointF(tray.topLeft()),
                           MenuBarIcon::squareImage(MenuBarConfiguration{}, trayReadings().shared, std::nullopt,
                                                    Tokens::Colors::label(stage.scheme()), tray.width(), scale));
         // The window is painted where popUp() put it. Its position can be used as it is because
         // the made-up screen starts at 0, 0, and any overlap with the panel would show in the
         // picture.
         painter.drawImage(QPointF(window.pos()), drawn);
         // Painting ends before the image is returned, and the preference goes back to off so that
         // the volume card does not turn up in other screens that read it.
         painter.end();
         (void)stage.preferences().setBool(std::string(PreferenceKey::perAppVolume), false);
         return desk;
       }});
  addTrayIconScreens(list);

  list.push_back({"quick-search", "open", {1, 2}, [](ScreenStage& stage) { return quickSearch(stage, {}); }});
  list.push_back(
      {"quick-search", "typing", {1, 2}, [](ScreenStage& stage) { return quickSearch(stage, QStringLiteral("s")); }});
  list.push_back({"quick-search", "question", {1}, [](ScreenStage& stage) {
                    return quickSearch(stage, QStringLiteral("why is firefox so busy"), true);
                  }});
  list.push_back({"quick-search", "answer", {1}, [](ScreenStage& stage) { return quickSearchAnswer(stage, 0); }});
  list.push_back(
      {"quick-search", "answer-waiting", {1}, [](ScreenStage& stage) { return quickSearchAnswer(stage, 1); }});
  list.push_back(
      {"quick-search", "answer-failed", {1}, [](ScreenStage& stage) { return quickSearchAnswer(stage, 2); }});

  // The clock given to the view always returns the moment of locking, so the full 300 seconds
  // remain however long the drawing takes.
  list.push_back({"keyboard-lock", "countdown", {1, 2}, [](ScreenStage& stage) {
                    const core::Date lockedAt = core::ReferenceClock::now();
                    FloatingPanel panel(Tokens::Radius::xxl);
                    panel.setContent(new KeyboardLockView(
                        lockedAt + std::chrono::seconds(300), [] {}, [lockedAt] { return lockedAt; }));
                    return stage.grab(panel, true);
                  }});

  list.push_back({"whats-new", "banner", {1, 2}, [](ScreenStage& stage) {
                    auto notes = galleryReleaseNotes(stage);
                    WhatsNewBanner banner(*notes);
                    banner.setScheme(stage.scheme());
                    // The width is fixed and the height is what the banner asks for with these
                    // notes, so longer notes make a taller picture.
                    banner.resize(QSize(520, banner.sizeHint().height()));
                    return stage.grab(banner);
                  }});
  list.push_back({"whats-new", "sheet", {1, 2}, [](ScreenStage& stage) {
                    auto notes = galleryReleaseNotes(stage);
                    WhatsNewSheet sheet(*notes, QUrl("https://ombrelith.org"));
                    sheet.adjustSize();
                    return stage.grab(sheet);
                  }});

  list.push_back({"settings", "tray", {1}, [](ScreenStage& stage) {
                    MenuBarSettingsPane pane(stage.services().metrics(), stage.preferences(), stage.scheme());
                    pane.resize(480, 720);
                    return stage.grab(pane);
                  }});

  // The main window again at the smallest size it allows, where the pages
  // stack their cards.
  for (const auto item : core::allCases<SidebarItem>()) {
    // The suffix keeps these names apart from those of the first loop, which registers the same
    // items in the same group.
    list.push_back({"main-window", std::string(core::toString(item)) + "-smallest", {1}, [item](ScreenStage& stage) {
                      auto window = galleryMainWindow(stage);
                      // Replaces the size set by galleryMainWindow before the window is shown, so
                      // the cards load straight into the narrow layout.
                      window->resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
                      stage.services().navigation().setSelection(item);
                      showWithLoadedCards(*window);
                      return stage.grab(*window);
                    }});
  }
}

}  // namespace ombrelith::ui
