/*
 * Holds the list of startup items for the interface, along with the selection, a pending request
 * to disable, a load error and a short-lived toast. Reading and switching go through
 * loadOffInterfaceThread, whose results come back to finishLoad or to the handlers in disable and
 * enable; those handlers start a new load. Generation counters make sure that late answers and old
 * timers change nothing. Wishes for a selection are kept in reselect_ and revealing_ until a load
 * can settle them. The last part turns items into the texts shown beside them.
 */
#include "UI/Shared/Startup/StartupModel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <expected>
#include <utility>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/StartupSource.h"
#include "Startup/StartupWatch.h"
#include "Startup/UserLaunchAgentToggle.h"

namespace ombrelith::ui {

using startup::StartupItem;
using startup::StartupLocation;
using startup::StartupState;

// Carries both results of one read back together. When the items fail, the count is never read and
// holds an empty error in its place.
struct StartupModel::Loaded {
  std::expected<std::vector<StartupItem>, std::string> items;
  std::expected<std::int64_t, std::string> count;
};

namespace {

// The path is optional, so it is tested before its ending. An item without one counts as neither a
// desktop entry nor a unit.
bool isStartupAutostartEntry(const StartupItem& item) {
  return item.plistPath && item.plistPath->ends_with(".desktop");
}
bool isStartupUnitFile(const StartupItem& item) { return item.plistPath && item.plistPath->ends_with(".service"); }

void runStartupWorkAtOnce(std::function<void()> work) { work(); }

}  // namespace

// The initial runner does the work at once on the calling thread, so a load can be finished before
// load() returns. The default delay is tied to this object, and its timers end with it.
StartupModel::StartupModel(std::shared_ptr<startup::StartupSource> source,
                           std::shared_ptr<startup::StartupItemToggling> toggle, core::Preferences& known)
    : source_(std::move(source)), toggle_(std::move(toggle)), known_(known), runner_(runStartupWorkAtOnce) {
  delay_ = [this](std::chrono::milliseconds after, std::function<void()> work) {
    QTimer::singleShot(after, this, std::move(work));
  };
}

void StartupModel::use(std::shared_ptr<startup::StartupSource> source,
                       std::shared_ptr<startup::StartupItemToggling> toggle) {
  source_ = std::move(source);
  toggle_ = std::move(toggle);
  // A read of the old source still under way would otherwise land after the
  // switch and show the old items; a new read replaces it.
  const bool reading = loadGeneration_ != finishedLoad_;
  // Without an earlier or running read there is nothing to replace, and the first load is left to
  // the page. If read 3 is under way and 2 was the last to finish, load() starts number 4, and the
  // answer to 3 is dropped.
  if (hasLoaded_ || reading) load();
}

// Gives a copy of the item, or nullopt when the selected identifier is no longer listed.
std::optional<StartupItem> StartupModel::selectedItem() const {
  if (!selection_) return std::nullopt;
  for (const auto& item : items_)
    if (item.id == *selection_) return item;
  return std::nullopt;
}

void StartupModel::setSelection(std::optional<std::string> id) {
  if (id == selection_) return;
  selection_ = std::move(id);
  emit selectionChanged();
}

namespace {

// The id of the first listed item with one of the labels.
std::optional<std::string> startupItemLabelled(const std::vector<StartupItem>& items,
                                               const std::vector<std::string>& labels) {
  // The order of the items decides, not that of the labels.
  for (const auto& item : items)
    if (std::ranges::find(labels, item.label) != labels.end()) return item.id;
  return std::nullopt;
}

}  // namespace

// Selects what an alert names, now or after the next load. The result tells whether the text was a
// startup alert with at least one character after the prefix; true doesn't mean that an item was
// found.
bool StartupModel::reveal(std::string_view alertAppID) {
  constexpr std::string_view prefix = "startup:";
  if (!alertAppID.starts_with(prefix) || alertAppID.size() == prefix.size()) return false;
  const std::string_view joined = alertAppID.substr(prefix.size());
  // The whole text first: a label of its own may hold ", " too.
  std::vector<std::string> labels{std::string(joined)};
  // "startup:A, B" gives the labels "A, B", "A" and "B". A text without a comma gives the same
  // label twice, which does no harm to the search.
  for (std::size_t from = 0;;) {
    const auto comma = joined.find(", ", from);
    labels.emplace_back(joined.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 2;
  }
  if (auto id = startupItemLabelled(items_, labels)) {
    // Drops an older alert's wish, which a later load would otherwise put in place of this
    // selection.
    revealing_.clear();
    setSelection(std::move(id));
    return true;
  }
  // Has to be stored before load(), since the runner may finish the whole read inside that call.
  revealing_ = std::move(labels);
  // Before the first read the page's own load comes; after it, the list is
  // older than the alert.
  if (hasLoaded_) load();
  return true;
}

// The work holds its own shared pointer to the source and doesn't touch the model, so use() can
// switch sources while a read is running.
void StartupModel::load() {
  const std::uint64_t generation = ++loadGeneration_;
  auto source = source_;
  loadOffInterfaceThread(
      runner_, this,
      [source]() -> Loaded {
        if (!source) return {std::unexpected(uiText("No startup source is set.")), std::unexpected(std::string())};
        auto items = source->readItems();
        if (!items) return {std::move(items), std::unexpected(std::string())};
        return {std::move(items), source->readMacOSItemCount()};
      },
      [this, generation](Loaded loaded) { finishLoad(generation, std::move(loaded)); });
}

void StartupModel::finishLoad(std::uint64_t generation, Loaded loaded) {
  // A newer load was started since: its answer is the one that counts.
  if (generation != loadGeneration_) return;
  finishedLoad_ = generation;
  // The list, groups and summary change together or not at all. The summary needs the count, so a
  // failed count also keeps the previous list and only sets the error.
  if (loaded.items && loaded.count) {
    items_ = std::move(*loaded.items);
    groups_ = startup::StartupGroup::groups(items_);
    summary_ = startup::StartupSummary::of(items_, *loaded.count);
    loadError_.reset();
  } else {
    loadError_ = loaded.items ? loaded.count.error() : loaded.items.error();
  }
  // Set after a failed read too: from then on, use() and reveal() start loads of their own.
  hasLoaded_ = true;
  emit listChanged();

  // The new selection is worked out in a local copy so that selectionChanged is emitted once at
  // most, after listChanged. A vanished item is dropped first, then a switched item is looked up,
  // and an alert's item comes last and wins.
  std::optional<std::string> selection = selection_;
  if (selection && !selectedItem()) selection.reset();
  // Label and location together find an item whose identifier changed with its move. The wish is
  // cleared even without a match, so it can't alter the selection after some later load.
  if (reselect_) {
    for (const auto& item : items_)
      if (item.label == reselect_->label && item.location == reselect_->location && item.plistPath) {
        selection = item.id;
        break;
      }
    reselect_.reset();
  }
  // What an alert named, once listed; a load that lists none of it ends the wish.
  if (!revealing_.empty()) {
    if (auto id = startupItemLabelled(items_, revealing_)) selection = std::move(id);
    revealing_.clear();
  }
  setSelection(std::move(selection));
}

void StartupModel::setPendingDisable(std::optional<StartupItem> item) {
  if (item == pendingDisable_) return;
  pendingDisable_ = std::move(item);
  emit pendingDisableChanged();
}

// An item that can't be disabled is ignored without a message; otherwise the request waits for
// confirmDisable or cancelDisable.
void StartupModel::requestDisable(const StartupItem& item) {
  if (canDisable(item)) setPendingDisable(item);
}

void StartupModel::confirmDisable() {
  // Copied first, because the next line empties pendingDisable_.
  auto item = pendingDisable_;
  setPendingDisable(std::nullopt);
  if (item) disable(*item);
}

void StartupModel::cancelDisable() { setPendingDisable(std::nullopt); }

// The toggle is held by the work itself, so a switch through use() doesn't pull it away midway.
// The list is read again after a failure too, so it shows what is really there.
void StartupModel::disable(const StartupItem& item) {
  auto toggle = toggle_;
  loadOffInterfaceThread(
      runner_, this,
      [toggle, item]() -> std::expected<void, std::string> {
        if (!toggle) return std::unexpected(uiText("Nothing here can switch startup items."));
        auto done = toggle->disable(item);
        if (!done) return std::unexpected(done.error().describe());
        return {};
      },
      [this, item](std::expected<void, std::string> done) {
        showToast(done ? uiText("“%@” won't start at your next login.", item.name) : done.error());
        // An entry parked aside comes back in the disabled folder; a unit
        // switched in place keeps its id, and with it the selection.
        reselect_ = Reselect{item.label, StartupLocation::disabledByOmbrelith};
        load();
      });
}

// Mirrors disable(), but tests the item here, as no confirmation step comes before it.
void StartupModel::enable(const StartupItem& item) {
  if (!canEnable(item)) return;
  auto toggle = toggle_;
  loadOffInterfaceThread(
      runner_, this,
      [toggle, item]() -> std::expected<void, std::string> {
        if (!toggle) return std::unexpected(uiText("Nothing here can switch startup items."));
        auto done = toggle->enable(item);
        if (!done) return std::unexpected(done.error().describe());
        return {};
      },
      [this, item](std::expected<void, std::string> done) {
        if (done) {
          // Only a successful switch is remembered; after an error the known items stay as they
          // were.
          startup::StartupWatch::remember(item, known_);
          showToast(uiText("“%@” will start again at your next login.", item.name));
        } else {
          showToast(done.error());
        }
        reselect_ = Reselect{item.label, StartupLocation::userLaunchAgents};
        load();
      });
}

// Timers are never cancelled; each one compares its number with the latest. With a duration of
// five seconds, a toast at 0 s and another at 3 s, the first timer finds a newer number at 5 s and
// does nothing, and the second clears the text at 8 s. Repeating the same text emits no signal but
// still extends its time.
void StartupModel::showToast(std::string text) {
  const std::uint64_t generation = ++toastGeneration_;
  if (toast_ != text) {
    toast_ = std::move(text);
    emit toastChanged();
  }
  // The work may be run by something other than the default timer, so it checks that the model
  // still exists.
  QPointer<StartupModel> self(this);
  delay_(toastDuration, [self, generation] {
    // A newer toast restarted the five seconds.
    if (!self || generation != self->toastGeneration_ || !self->toast_) return;
    self->toast_.reset();
    emit self->toastChanged();
  });
}

// ---- Texts -------------------------------------------------------------------

std::string StartupModel::statusText(const StartupItem& item) {
  switch (item.state) {
    case StartupState::disabledInPlist:
    case StartupState::turnedOffInSettings:
    case StartupState::disabledByOmbrelith:
    case StartupState::notRegistered: {
      // Translator: the status of a startup item that is switched off.
      auto text = uiText("startup.status.off");
      // Getting the key itself back means there is no translation for it, and the plain English
      // word is used.
      return text == "startup.status.off" ? "Off" : text;
    }
    case StartupState::on:
    case StartupState::unknown:
      break;
  }
  return startup::StartupText::running(item);
}

std::string StartupModel::evidenceText(startup::StartupOwner::Evidence evidence) {
  using E = startup::StartupOwner::Evidence;
  switch (evidence) {
    case E::associatedBundleIdentifier:
      return uiText("Named in the plist");
    case E::executablePath:
      return uiText("Runs from inside the app");
    case E::containingApp:
      return uiText("Ships inside the app");
    case E::labelPrefix:
      return uiText("Label matches the app's ID");
    case E::missingApp:
      return uiText("Its app is no longer installed");
    case E::unknown:
      break;
  }
  // Reached for unknown evidence and for a value outside the enum.
  return uiText("No app matched");
}

// Translated once, on the first call, and kept until the program ends, so the reference stays
// valid. The two notes at the end work the same way.
const std::string& StartupModel::onDemandLabel() {
  static const std::string text = uiText("Started on demand by");
  return text;
}

// The ending of the item's path picks the first sentence: "x.desktop" gets the autostart text,
// "x.service" the service manager text, and anything else, a missing path included, the Library
// folder text. The second sentence is shared and translated only once.
std::string StartupModel::disableMessage(const StartupItem& item) {
  static const std::string rest = uiText(
      "It takes effect at your next login: if it's running now, it keeps running until then. Nothing is "
      "deleted, and Enable puts it back.");
  std::string first;
  if (isStartupAutostartEntry(item))
    first = uiText("Ombrelith moves its entry to “%@” in your config folder and leaves a hidden copy in its place.",
                   std::string(startup::AutostartToggle::disabledFolderName));
  else if (isStartupUnitFile(item))
    first = uiText("Ombrelith asks your service manager to disable this unit, as “systemctl --user disable” does.");
  else
    first = uiText("Ombrelith moves its file to “%@” in your Library folder.",
                   std::string(startup::UserLaunchAgentToggle::disabledFolderName));
  return first + " " + rest;
}

// Chooses by the same path endings as disableMessage, so the two should be changed together.
std::string StartupModel::enableNote(const StartupItem& item) {
  if (isStartupAutostartEntry(item))
    return uiText("Enable moves it back to your autostart folder. It starts again at your next login.");
  if (isStartupUnitFile(item))
    return uiText("Enable asks your service manager to enable this unit again. It starts again at your next login.");
  return uiText("Enable moves it back to your LaunchAgents folder. It starts again at your next login.");
}

const std::string& StartupModel::systemFolderNote() {
  static const std::string text = uiText("This one is in a system folder and needs an administrator.");
  return text;
}

const std::string& StartupModel::selfRegisteredNote() {
  static const std::string text = uiText("The app registers this itself. Turn it off in the app.");
  return text;
}

}  // namespace ombrelith::ui
