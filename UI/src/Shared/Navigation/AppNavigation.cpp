/*
 * Holds what the main window shows: the selected sidebar item, the back and forward stacks, and
 * details such as a history section or a highlighted app. Selections go through setSelection,
 * which emits, remembers the item and records the step in the stacks. The open and show methods
 * set the state first and ask for the window last, so whoever answers the request finds it in
 * place. restore brings back the saved choices and supplies the store that later changes are
 * written to.
 */
#include "UI/Shared/Navigation/AppNavigation.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

RuleDestination destination(core::AlertRule rule) {
  using R = core::AlertRule;
  // The result is either a sidebar page or a section of the history page; open tells the two
  // apart.
  switch (rule) {
    case R::highCPU:
    case R::runawayProcess:
      return SidebarItem::cpu;
    case R::growingMemory:
      return SidebarItem::memory;
    case R::heavyDisk:
      return SidebarItem::disk;
    case R::heavyNetwork:
    case R::hotspotData:
    case R::connectionLost:
    case R::dataBudget:
      return SidebarItem::network;
    case R::diskFilling:
    case R::diskLow:
      return SidebarItem::storage;
    case R::accessoryBatteryLow:
      return HistorySection::accessories;
    case R::appCrashing:
      return HistorySection::crashes;
    case R::notSleeping:
      return HistorySection::sleep;
    case R::overheating:
      return HistorySection::temperature;
    case R::outOfTheOrdinary:
      return SidebarItem::overview;
    case R::agentLongSession:
    case R::agentMemory:
      return SidebarItem::agents;
    case R::newStartupItem:
      return SidebarItem::startup;
    case R::vulnerableSoftware:
      return SidebarItem::checkup;
  }
  // Reached only by a rule value outside the cases above.
  return SidebarItem::overview;
}

namespace {

void rememberNavigationText(core::Preferences* store, std::string_view key, std::string_view value) {
  // Callers pass remembers_, which restore sets; without a store nothing is written. A failed
  // write is only logged, and the choice on screen stands.
  if (!store) return;
  if (auto written = store->setText(key, value); !written)
    core::logger("ui", "navigation")->warn("Couldn't remember {}: {}", key, written.error().describe());
}

// Stores a value and emits the signal only when it changed.
template <class T, class Signal>
void setNavigationField(AppNavigation* model, T& field, T value, Signal signal) {
  if (field == value) return;
  // The field is set before the signal, so a slot that reads the model sees the new value.
  field = std::move(value);
  emit(model->*signal)();
}

}  // namespace

AppNavigation::AppNavigation(QObject* parent) : QObject(parent) {}

void AppNavigation::updateFlags(bool couldGoBack, bool couldGoForward) {
  // Callers read both flags before the stacks change and pass them in, so a change that leaves
  // both answers the same emits nothing.
  if (couldGoBack != canGoBack() || couldGoForward != canGoForward()) emit historyChanged();
}

void AppNavigation::setSelection(SidebarItem item) {
  if (item == selection_) return;
  const SidebarItem previous = selection_;
  const bool couldGoBack = canGoBack(), couldGoForward = canGoForward();
  selection_ = item;
  emit selectionChanged();
  rememberNavigationText(remembers_, PreferenceKey::lastSidebarItem, core::toString(item));
  // goBack and goForward have already moved the items between the stacks; recording the step again
  // would add a false entry and wipe the forward stack.
  if (!isStepping_) {
    backStack_.push_back(previous);
    // The oldest entries sit at the front, so they go first once the limit is passed.
    if (backStack_.size() > historyLimit)
      backStack_.erase(backStack_.begin(), backStack_.end() - static_cast<std::ptrdiff_t>(historyLimit));
    // A fresh choice starts a new branch: pages stepped back from can no longer be reached by
    // going forward.
    forwardStack_.clear();
  }
  updateFlags(couldGoBack, couldGoForward);
}

// With cpu shown and overview, memory on the back stack, one step shows memory, leaves overview to
// go back to and puts cpu on the forward stack.
void AppNavigation::goBack() {
  if (backStack_.empty()) return;
  const bool couldGoBack = canGoBack(), couldGoForward = canGoForward();
  const SidebarItem target = backStack_.back();
  backStack_.pop_back();
  forwardStack_.push_back(selection_);
  isStepping_ = true;
  setSelection(target);
  isStepping_ = false;
  // setSelection compared flags taken after the stacks had moved, so the step has to be reported
  // here, against the flags from before it.
  updateFlags(couldGoBack, couldGoForward);
}

void AppNavigation::goForward() {
  if (forwardStack_.empty()) return;
  const bool couldGoBack = canGoBack(), couldGoForward = canGoForward();
  const SidebarItem target = forwardStack_.back();
  forwardStack_.pop_back();
  // This push needs no historyLimit check: each forward entry came from a goBack that took one off
  // the back stack.
  backStack_.push_back(selection_);
  isStepping_ = true;
  setSelection(target);
  isStepping_ = false;
  updateFlags(couldGoBack, couldGoForward);
}

void AppNavigation::restore(core::Preferences& store) {
  if (auto text = store.text(PreferenceKey::lastSidebarItem))
    if (auto item = core::fromString<SidebarItem>(*text)) setSelection(*item);
  if (auto text = store.text(PreferenceKey::lastProjectsTab))
    if (auto tab = core::fromString<ProjectsTab>(*text)) setProjectsTab(*tab);
  const bool couldGoBack = canGoBack(), couldGoForward = canGoForward();
  // Selecting the restored item pushed the starting one on the back stack; without this the app
  // would open with a way back to a page nobody visited.
  backStack_.clear();
  updateFlags(couldGoBack, couldGoForward);
  // Set last, so the values just restored are not written straight back.
  remembers_ = &store;
}

void AppNavigation::requestMainWindow() {
  // Goes up with each request, so a second one differs from the first even when the page stays the
  // same.
  ++openMainWindowRequest_;
  emit openMainWindowRequested();
}

void AppNavigation::open(SidebarItem item, std::optional<std::string> highlighting) {
  setSelection(item);
  setHighlightedAppID(std::move(highlighting));
  requestMainWindow();
}

void AppNavigation::open(core::AlertRule rule, std::optional<std::string> appID) {
  auto where = destination(rule);
  if (auto* section = std::get_if<HistorySection>(&where)) {
    // appID is dropped on this path: showHistory clears the highlight.
    showHistory(*section);
    return;
  }
  open(std::get<SidebarItem>(where), std::move(appID));
}

void AppNavigation::showHistory(HistorySection section) {
  setHistorySection(section);
  setSelection(SidebarItem::history);
  setHighlightedAppID(std::nullopt);
  requestMainWindow();
}

// Leaves the history section as it was, just as the overload above leaves the day.
void AppNavigation::showHistory(core::Date day) {
  setHistoryDay(day);
  setSelection(SidebarItem::history);
  setHighlightedAppID(std::nullopt);
  requestMainWindow();
}

void AppNavigation::showStorageCleanup(StorageCleanupTarget target) {
  setStorageCleanup(target);
  setSelection(SidebarItem::storage);
  setHighlightedAppID(std::nullopt);
  requestMainWindow();
}

void AppNavigation::setHighlightedAppID(std::optional<std::string> id) {
  setNavigationField(this, highlightedAppID_, std::move(id), &AppNavigation::highlightedAppIDChanged);
}
void AppNavigation::setAppListSelection(std::optional<AppListSelection> selection) {
  setNavigationField(this, appListSelection_, std::move(selection), &AppNavigation::appListSelectionChanged);
}
void AppNavigation::setInspectedPID(std::optional<std::int32_t> pid) {
  setNavigationField(this, inspectedPID_, pid, &AppNavigation::inspectedPIDChanged);
}
void AppNavigation::setHistoryDay(std::optional<core::Date> day) {
  setNavigationField(this, historyDay_, day, &AppNavigation::historyDayChanged);
}
void AppNavigation::setHistorySection(std::optional<HistorySection> section) {
  setNavigationField(this, historySection_, section, &AppNavigation::historySectionChanged);
}
void AppNavigation::setStorageCleanup(std::optional<StorageCleanupTarget> target) {
  setNavigationField(this, storageCleanup_, target, &AppNavigation::storageCleanupChanged);
}
void AppNavigation::setAlertsTab(AlertsTab tab) {
  setNavigationField(this, alertsTab_, tab, &AppNavigation::alertsTabChanged);
}
void AppNavigation::setProjectsTab(ProjectsTab tab) {
  setNavigationField(this, projectsTab_, tab, &AppNavigation::projectsTabChanged);
  // Written even when the tab has not changed, unlike the sidebar item, where setSelection returns
  // early.
  rememberNavigationText(remembers_, PreferenceKey::lastProjectsTab, core::toString(tab));
}

}  // namespace ombrelith::ui
