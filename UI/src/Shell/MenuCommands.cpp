/*
 * Fills the application's menu bar and keeps its items in step with the app. Free functions decide
 * which pages are listed and what may be done with the selected app or process; the same rules
 * enable the menu items and guard the actions when they run. install() builds the menus once from
 * the hooks the host provides, then rebuildPages fills in the page entries and refreshStates sets
 * titles and enabled states. Afterwards signals from navigation, metrics, page models and
 * recording call one of these two again. Items are found by the untranslated title they were added
 * with.
 */
#include "UI/Shell/MenuCommands.h"

#include <unistd.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "Core/Foundation/SystemName.h"
#include "Core/Records/AppIdentity.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

namespace {

bool isSystemApp(const std::string& appID) { return appID == core::AppIdentity::system().id; }

// Shortcuts as a Linux desktop spells them: Command is Control, Option is Alt.
QString commandShortcut(const char* keys) { return QString::fromLatin1(keys); }

}  // namespace

// Numbers the pages in the order they are listed, counting after the volume page is left out, so
// the digits have no hole. Position 0 gets digit 1, position 8 gets digit 9, and later pages get
// none.
std::vector<PageMenuItem> pageMenuItems(bool perAppVolume) {
  std::vector<PageMenuItem> out;
  for (auto item : core::allCases<SidebarItem>()) {
    if (item == SidebarItem::volume && !perAppVolume) continue;
    const int position = static_cast<int>(out.size());
    out.push_back({item, position, position < 9 ? std::optional<int>(position + 1) : std::nullopt});
  }
  return out;
}

// Decides what can be inspected, shown in files and quit. An app allows all three unless it is the
// system entry; a process can be inspected but not shown in files. Without a selection nothing is
// allowed, which lets callers read the selection once one of the flags is true.
SelectionActions selectionActions(const std::optional<AppListSelection>& selection, bool signalsAnyProcess) {
  if (!selection) return {};
  if (const auto* app = std::get_if<AppListSelection::App>(&selection->value)) {
    const bool ordinary = !isSystemApp(app->appID);
    return {ordinary, ordinary, ordinary};
  }
  const auto& process = std::get<AppListSelection::Process>(selection->value);
  // Leaves out pid 1 and this program itself. Zero and negative numbers are excluded too, because
  // kill() takes them for process groups. A process of the system entry can be quit only when
  // signalsAnyProcess is true.
  const bool quittable = process.pid > 1 && process.pid != static_cast<std::int32_t>(::getpid()) &&
                         (signalsAnyProcess || !isSystemApp(process.appID));
  return {true, false, quittable};
}

// A selection counts only while a metric page is open. One left over from such a page is ignored
// elsewhere, so the Process menu cannot act on something out of sight.
std::optional<AppListSelection> actionableSelection(const AppNavigation& navigation) {
  if (!metricTab(navigation.selection())) return std::nullopt;
  return navigation.appListSelection();
}

void inspectSelection(AppServices& services) {
  auto& navigation = services.navigation();
  const auto selection = actionableSelection(navigation);
  // Checked again at the moment of the action. It is false without a selection, so the reads of
  // selection below are valid.
  if (!selectionActions(selection, services.signalsAnyProcess()).canInspect) return;
  if (const auto* process = std::get_if<AppListSelection::Process>(&selection->value)) {
    navigation.setInspectedPID(process->pid);
    return;
  }
  const auto& appID = std::get<AppListSelection::App>(selection->value).appID;
  const auto& list = services.metrics().appList();
  if (!list) return;
  const auto found = list->processesByApp.find(appID);
  if (found == list->processesByApp.end() || found->second.empty()) return;
  // An app is represented by its process with the lowest pid: of 812, 340 and 1205 it inspects
  // 340. The empty case was left above, so min_element has something to point at.
  const auto lowest = std::min_element(found->second.begin(), found->second.end(),
                                       [](const auto& a, const auto& b) { return a.pid < b.pid; });
  navigation.setInspectedPID(lowest->pid);
}

// Resolves the selection against the present app list before asking for the quit. An app or
// process that is no longer listed ends the call without a request.
void quitSelection(AppServices& services, core::TerminationMode mode) {
  const auto selection = actionableSelection(services.navigation());
  if (!selectionActions(selection, services.signalsAnyProcess()).canQuit) return;
  const auto& list = services.metrics().appList();
  if (!list) return;
  if (const auto* process = std::get_if<AppListSelection::Process>(&selection->value)) {
    // A process is looked up under its app first and then by pid, so a pid now listed under a
    // different app does not match.
    const auto found = list->processesByApp.find(process->appID);
    if (found == list->processesByApp.end()) return;
    for (const auto& sample : found->second)
      if (sample.pid == process->pid) {
        requestQuit(quitRequestServices(services), sample, mode, ConfirmedAction::Presenter::window);
        return;
      }
    return;
  }
  const auto& appID = std::get<AppListSelection::App>(selection->value).appID;
  const auto app = std::find_if(list->apps.begin(), list->apps.end(),
                                [&appID](const core::AppAggregate& aggregate) { return aggregate.app.id == appID; });
  if (app == list->apps.end()) return;
  // An app without an entry in processesByApp is still passed on, with an empty list of pids.
  std::vector<std::int32_t> pids;
  if (const auto found = list->processesByApp.find(appID); found != list->processesByApp.end())
    for (const auto& sample : found->second) pids.push_back(sample.pid);
  requestQuit(quitRequestServices(services), *app, std::move(pids), mode, ConfirmedAction::Presenter::window);
}

void showSelectionInFiles(AppServices& services) {
  const auto selection = actionableSelection(services.navigation());
  if (!selectionActions(selection, services.signalsAnyProcess()).canReveal) return;
  const auto& list = services.metrics().appList();
  if (!list) return;
  // canReveal is true only for an app selection, so std::get cannot throw here.
  const auto& appID = std::get<AppListSelection::App>(selection->value).appID;
  for (const auto& aggregate : list->apps)
    if (aggregate.app.id == appID) return showInFinder(quitRequestServices(services), aggregate.app);
}

MenuCommands::MenuCommands(AppServices& services, Hooks hooks, QObject* parent)
    : QObject(parent), services_(services), hooks_(std::move(hooks)) {
  auto& navigation = services_.navigation();
  connect(&navigation, &AppNavigation::historyChanged, this, &MenuCommands::refreshStates);
  connect(&navigation, &AppNavigation::selectionChanged, this, &MenuCommands::refreshStates);
  connect(&navigation, &AppNavigation::appListSelectionChanged, this, &MenuCommands::refreshStates);
  // Page titles depend on whether there is a battery, so a hardware change needs new entries and
  // not just new states.
  connect(&services_.metrics(), &LiveMetrics::hardwareChanged, this, &MenuCommands::rebuildPages);
  connect(&services_, &AppServices::pageModelsChanged, this, &MenuCommands::refreshStates);
  connect(&services_.models().recording(), &RecordingModel::changed, this, &MenuCommands::refreshStates);
  perAppVolumeWatch_ = services_.preferences().observe(std::string(PreferenceKey::perAppVolume), [this](const std::string&) {
    // Queued, so the menu is rebuilt from the event loop after the observer's call has returned,
    // and not at all if this object is gone by then.
    QMetaObject::invokeMethod(this, [this] { rebuildPages(); }, Qt::QueuedConnection);
  });
}

MenuCommands::~MenuCommands() = default;

// Creates the item with its translated title but records it under the untranslated one, which
// action() searches for. An empty shortcut sets none, and an empty function makes an item that
// does nothing.
QAction* MenuCommands::add(QMenu& menu, const std::string& title, const QString& shortcut, std::function<void()> run) {
  auto* action = menu.addAction(QString::fromStdString(uiText(title)));
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
  connect(action, &QAction::triggered, this, [run = std::move(run)] {
    if (run) run();
  });
  actions_.emplace_back(title, action);
  return action;
}

// Returns the first item with that title, or null if it was not added, as happens when a hook is
// missing.
QAction* MenuCommands::action(const std::string& title) const {
  for (const auto& [name, action] : actions_)
    if (name == title) return action;
  return nullptr;
}

void MenuCommands::install(QMenuBar& bar) {
  // The lambdas below capture this reference. It stays bound to the navigation object in the
  // services, so they remain valid after install() returns as long as the services live.
  auto& navigation = services_.navigation();

  auto* file = bar.addMenu(QString::fromStdString(uiText("File")));
  add(*file, "Close", commandShortcut("Ctrl+W"), hooks_.closeWindow);
  // Here and further down, an item whose hook is empty is left out instead of being shown
  // disabled.
  if (hooks_.quit) {
    file->addSeparator();
    add(*file, "Quit Ombrelith", commandShortcut("Ctrl+Q"), hooks_.quit);
  }

  viewMenu_ = bar.addMenu(QString::fromStdString(uiText("View")));
  auto& view = *viewMenu_;
  // Storage scans announce nothing the menus hear: their items are brought
  // up to date as the menu opens.
  connect(viewMenu_, &QMenu::aboutToShow, this, &MenuCommands::refreshStates);
  add(view, "Back", commandShortcut("Ctrl+["), [&navigation] { navigation.goBack(); });
  add(view, "Forward", commandShortcut("Ctrl+]"), [&navigation] { navigation.goForward(); });
  view.addSeparator();
  // Marks the end of the page list: rebuildPages inserts its entries in front of this separator,
  // between it and the one above.
  pagesEnd_ = view.addSeparator();
  if (hooks_.stayAwake) {
    auto* stayAwake = view.addMenu(QString::fromStdString(uiText("Stay Awake")));
    hooks_.stayAwake(*stayAwake);
  }
  if (hooks_.quickSearch) add(view, "Quick Search\u2026", commandShortcut("Ctrl+Alt+M"), hooks_.quickSearch);
  if (hooks_.cleanKeyboard) add(view, "Clean Keyboard", commandShortcut("Ctrl+Alt+K"), hooks_.cleanKeyboard);
  add(view, "Why Is My Computer Slow?", {}, [this] {
    services_.navigation().requestMainWindow();
    services_.models().slowdown().setPresented(true);
  });
  if (hooks_.saveReport7 || hooks_.saveReport30) {
    auto* reports = view.addMenu(QString::fromStdString(uiText("Save Report")));
    if (hooks_.saveReport7) add(*reports, "Last 7 Days\u2026", {}, hooks_.saveReport7);
    if (hooks_.saveReport30) add(*reports, "Last 30 Days\u2026", {}, hooks_.saveReport30);
  }
  add(view, "Your Next Computer\u2026", {}, [this] {
    services_.navigation().requestMainWindow();
    services_.models().nextMac().setPresented(true);
  });
  if (hooks_.toggleRecording) {
    // One item whose title follows the recording; the shortcut stays.
    add(view, "Record Activity\u2026", commandShortcut("Ctrl+Alt+R"), hooks_.toggleRecording);
  }
  view.addSeparator();
  // Asks again before scanning, because the shortcut can fire without the menu having opened and
  // refreshed the item.
  add(view, "Rescan Storage", commandShortcut("Ctrl+R"), [this] {
    if (services_.models().canRescanStorage()) services_.models().rescanStorage();
  });

  auto* process = bar.addMenu(QString::fromStdString(uiText("Process")));
  // The selection is read when the item is triggered and not when it is created, so the Process
  // items follow whatever is selected at that moment.
  add(*process, "Get Info", commandShortcut("Ctrl+I"), [this] { inspectSelection(services_); });
  add(*process, "Show in Files", commandShortcut("Ctrl+Shift+R"), [this] { showSelectionInFiles(services_); });
  process->addSeparator();
  add(*process, "Quit\u2026", commandShortcut("Ctrl+Alt+Q"),
      [this] { quitSelection(services_, core::TerminationMode::quit); });
  // Control+Alt+Backspace ends the X server where zapping is on: the force
  // quit takes Shift in place of Alt.
  add(*process, "Force Quit\u2026", commandShortcut("Ctrl+Shift+Backspace"),
      [this] { quitSelection(services_, core::TerminationMode::forceQuit); });

  auto* help = bar.addMenu(QString::fromStdString(uiText("Help")));
  if (hooks_.about) add(*help, "About Ombrelith", {}, hooks_.about);
  if (hooks_.checkForUpdates) add(*help, "Check for Updates\u2026", {}, hooks_.checkForUpdates);
  if (hooks_.sendFeedback) add(*help, "Send Feedback\u2026", {}, hooks_.sendFeedback);
  if (hooks_.openWebsite) add(*help, "Ombrelith Website", {}, hooks_.openWebsite);

  // Comes last, because it needs viewMenu_ and pagesEnd_, and the refresh at its end sets the
  // first states of the items added above.
  rebuildPages();
}

void MenuCommands::rebuildPages() {
  // Signals may arrive before install() has made the menu.
  if (!viewMenu_) return;
  for (auto* old : pageActions_) {
    std::erase_if(actions_, [old](const auto& entry) { return entry.second == old; });
    viewMenu_->removeAction(old);
    // Removing an action from the menu does not delete it. deleteLater keeps it alive until
    // control is back in the event loop, in case the rebuild was reached from its own signal.
    old->deleteLater();
  }
  pageActions_.clear();
  const bool hasBattery = services_.metrics().hardware().hasBattery;
  // Without the hook, per-app volume counts as off and the volume page is not listed.
  for (const auto& entry : pageMenuItems(hooks_.perAppVolume && hooks_.perAppVolume())) {
    auto* action = new QAction(QString::fromStdString(title(entry.item, hasBattery)), viewMenu_);
    if (entry.shortcutDigit) action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(*entry.shortcutDigit)));
    const auto item = entry.item;
    // item is a copy, since entry is gone once the loop moves on.
    connect(action, &QAction::triggered, this, [this, item] { services_.navigation().open(item); });
    // Each entry goes directly in front of the separator and so behind the one before it, which
    // keeps the order of the pages.
    viewMenu_->insertAction(pagesEnd_, action);
    pageActions_.push_back(action);
  }
  refreshStates();
}

// Safe to call before install(): a title that is not found gives null and is skipped.
void MenuCommands::refreshStates() {
  const auto& navigation = services_.navigation();
  if (auto* back = action("Back")) back->setEnabled(navigation.canGoBack());
  if (auto* forward = action("Forward")) forward->setEnabled(navigation.canGoForward());
  if (auto* rescan = action("Rescan Storage")) rescan->setEnabled(services_.models().canRescanStorage());
  const auto can = selectionActions(actionableSelection(navigation), services_.signalsAnyProcess());
  if (auto* info = action("Get Info")) info->setEnabled(can.canInspect);
  if (auto* reveal = action("Show in Files")) reveal->setEnabled(can.canReveal);
  if (auto* quit = action("Quit\u2026")) quit->setEnabled(can.canQuit);
  if (auto* force = action("Force Quit\u2026")) force->setEnabled(can.canQuit);
  // The lookup uses the title recorded by add(), so it still finds the item while its visible text
  // reads Stop Recording.
  if (auto* record = action("Record Activity\u2026"))
    record->setText(QString::fromStdString(
        services_.models().recording().isRecording() ? uiText("Stop Recording") : uiText("Record Activity\u2026")));
}

}  // namespace ombrelith::ui
