/*
 * Connects the services and page models to quick search, the shortcuts and the menus, mostly by
 * filling structs of callbacks. quickSearchSources() supplies what the search panel reads, and
 * runQuickSearchResult() carries out the row chosen there; shortcutActions() and
 * featureMenuHooks() do the same job for key and menu commands. Many of the callbacks hold a
 * reference to the services, so the services must outlive the structs returned here.
 */
#include "Ombrelith/ProgramWiring.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <chrono>
#include <variant>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "ShellTexts.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"
#include "UI/Shell/StayAwakeMenus.h"

namespace ombrelith::shell {

namespace {

// Strict parsing makes a malformed address an invalid URL, which fails to open and ends in the
// warning. The warning leaves the address out of the log.
void openProgramAddress(const std::string& address) {
  if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode)))
    core::logger("app", "model")->warn("No program opened a link");
}

void presentOnMainWindow(ui::AppServices& services) { services.navigation().requestMainWindow(); }

}  // namespace

ui::PageFactory programPages() { return ui::makePage; }

// The lambdas ask the services anew at each call, so the panel sees the state of that moment. The
// ask, confirmations and metrics pointers are instead taken once, here, and must stay valid as
// long as the sources are used.
ui::QuickSearchView::Sources quickSearchSources(ui::AppServices& services) {
  ui::QuickSearchView::Sources sources;
  // Hands out a copy, so the caller's snapshot doesn't change under it when a newer one arrives;
  // empty while there is none.
  sources.snapshot = [&services]() -> std::optional<core::Snapshot> {
    if (const auto& latest = services.metrics().snapshot()) return *latest;
    return std::nullopt;
  };
  sources.projects = [&services] { return services.models().projects().projects(); };
  sources.hasBattery = [&services] { return services.metrics().hardware().hasBattery; };
  sources.ask = &services.models().ask();
  sources.confirmations = &services.confirmedAction();
  sources.metrics = &services.metrics();
  sources.canAsk = [&services] { return services.models().ask().isEnabled(services.preferences()); };
  sources.askQuestion = [&services](const std::string& question) { services.models().ask().ask(question, services); };
  // Acts on app and process rows and ignores other kinds. The pids go with an app row only, as a
  // process row brings its own process.
  sources.quit = [&services](const core::QuickSearchResult& row, std::vector<std::int32_t> pids) {
    using R = core::QuickSearchResult;
    // Marks the confirmation as the panel's own, which is what QuickSearchPanel::close() looks for
    // when it decides whether to cancel a pending one.
    const auto presenter = ui::ConfirmedAction::Presenter::panel;
    if (const auto* app = std::get_if<R::App>(&row.value)) {
      ui::requestQuit(ui::quitRequestServices(services), app->app, std::move(pids), core::TerminationMode::quit,
                      presenter);
    } else if (const auto* process = std::get_if<R::Process>(&row.value)) {
      ui::requestQuit(ui::quitRequestServices(services), process->process, core::TerminationMode::quit, presenter);
    }
  };
  // Calls must come in pairs: a true without its later false would leave the metrics surface
  // visible and the projects view counted as open.
  sources.shown = [&services](bool shown) {
    services.metrics().setVisible(shown, ui::LiveMetrics::Surface::quickSearch);
    // The panel counts as one view of the projects while it is open.
    if (shown) {
      services.models().projects().viewAppeared();
    } else {
      services.models().projects().viewDisappeared();
    }
  };
  return sources;
}

// Picks the action by the row's type at compile time. A new row type without a branch of its own
// falls to the last one, where the static_assert stops the build.
void runQuickSearchResult(const core::QuickSearchResult& result, ui::AppServices& services,
                          const std::function<void()>& cleanKeyboard) {
  using R = core::QuickSearchResult;
  auto& navigation = services.navigation();
  std::visit(
      [&](const auto& row) {
        using Row = std::decay_t<decltype(row)>;
        if constexpr (std::is_same_v<Row, R::Diagnose>) {
          presentOnMainWindow(services);
          services.models().slowdown().open();
        } else if constexpr (std::is_same_v<Row, R::NextMac>) {
          services.models().nextMac().setPresented(true);
          presentOnMainWindow(services);
        } else if constexpr (std::is_same_v<Row, R::Page>) {
          // A page id that matches no sidebar item gives nothing, and the row then does nothing.
          if (const auto item = core::fromString<ui::SidebarItem>(row.page.id)) navigation.open(*item);
        } else if constexpr (std::is_same_v<Row, R::Day>) {
          // Calendar days back, so a day of 23 or 25 hours lands on the day.
          const auto now = core::ReferenceClock::now();
          presentOnMainWindow(services);
          // The negated count goes back in time: with daysBack 2 on 12 May, the history opens at
          // 10 May, and 0 means today.
          navigation.showHistory(
              core::LocalCalendar::current().addingDays(now, -static_cast<int>(row.daysBack)));
        } else if constexpr (std::is_same_v<Row, R::CleanKeyboard>) {
          // The caller may pass an empty function; calling that would throw
          // std::bad_function_call.
          if (cleanKeyboard) cleanKeyboard();
        } else if constexpr (std::is_same_v<Row, R::Compare>) {
          presentOnMainWindow(services);
          services.models().compare().open(core::ReferenceClock::now());
        } else if constexpr (std::is_same_v<Row, R::Ask>) {
          // Questions are answered inside the panel, never chosen from it.
        } else if constexpr (std::is_same_v<Row, R::App>) {
          // The app is found on the CPU page, highlighted in its list.
          navigation.open(ui::SidebarItem::cpu, row.app.app.id);
        } else if constexpr (std::is_same_v<Row, R::Process>) {
          // The CPU page with the process's app highlighted.
          navigation.open(ui::SidebarItem::cpu, row.process.app);
        } else if constexpr (std::is_same_v<Row, R::Port>) {
          // Opens the page as a whole; the row's port isn't passed on.
          navigation.open(ui::SidebarItem::projects);
        } else {
          // Asks for the file, then records; the main window stays where it is.
          static_assert(std::is_same_v<Row, R::Record>);
          services.models().recording().start(&services.metrics());
        }
      },
      result.value);
}

ShortcutsController::Actions shortcutActions(ui::AppServices& services, std::function<void()> cleanKeyboard,
                                             std::function<void()> toggleQuickSearch) {
  ShortcutsController::Actions actions;
  // Looked up once and held by reference in the two stay-awake callbacks, so this model has to
  // outlive them.
  auto& keepAwake = services.models().keepAwake();
  actions.stayAwakeIsOn = [&keepAwake] { return keepAwake.isOn(); };
  actions.setStayAwake = [&keepAwake](bool on) {
    // Switching off also goes through start(), with a default-made mode in place of the indefinite
    // one.
    keepAwake.start(on ? ui::KeepAwakeModel::Mode{ui::StayAwakeIndefinitely{}} : ui::KeepAwakeModel::Mode{});
  };
  actions.cleanKeyboard = std::move(cleanKeyboard);
  actions.toggleQuickSearch = std::move(toggleQuickSearch);
  actions.openPage = [&services](ui::SidebarItem item) { services.navigation().open(item); };
  return actions;
}

// Returns at once, as open() doesn't wait for the user. The box deletes itself when closed, so a
// caller that keeps the pointer needs a QPointer or must drop it by then.
QWidget* showAbout(QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(shellText("About Ombrelith")));
  box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  box->setTextFormat(Qt::PlainText);
  box->setText(QStringLiteral("Ombrelith"));
  // The version as the build was configured; no build number beside it.
  box->setInformativeText(QString::fromStdString(shellText("Version %@", {ui::BuildInfo::current().displayVersion()})));
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
  return box;
}

ui::MenuCommands::Hooks featureMenuHooks(ui::AppServices& services, FeatureActions actions) {
  ui::MenuCommands::Hooks hooks;
  // The active window is asked for when the item is chosen; if there is none, the box simply has
  // no parent.
  hooks.about = [] { showAbout(QApplication::activeWindow()); };
  hooks.quickSearch = std::move(actions.quickSearch);
  hooks.cleanKeyboard = std::move(actions.cleanKeyboard);
  hooks.stayAwake = [&services](QMenu& menu) { ui::fillStayAwakeMenu(menu, services.models().keepAwake()); };
  hooks.openWebsite = [] { openProgramAddress(ui::Links::site()); };
  // The item shows only when the build has a feedback address.
  if (ui::BuildInfo::current().feedbackEmail) {
    // The draft is built at the click, so it is made with the metrics of that moment; without a
    // draft nothing opens.
    hooks.sendFeedback = [&services] {
      if (const auto mail = ui::FeedbackDraft::url(ui::BuildInfo::current(), &services.metrics()))
        openProgramAddress(*mail);
    };
  }
  hooks.quit = std::move(actions.quit);
  return hooks;
}

}  // namespace ombrelith::shell
