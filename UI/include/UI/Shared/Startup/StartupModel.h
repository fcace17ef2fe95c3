#pragma once

// The Startup page's model: everything that starts with the computer, read
// through a startup source, grouped by owning app and summed up, with the
// selected item, the item waiting for the user's confirmation before it is
// switched off, and the short toast that tells how a switch went. Switching
// goes through the toggle, and only the user's own entries switch. One model
// lives in the services hub for the whole run, so the list survives leaving
// the page; the Checkup page reads the same one.
//
// Reads and switches block, so they run on the runner (the hub's pool) and
// their answers are applied on the interface thread. Only the newest load
// applies its answer: one that a newer load replaced (a change of source,
// "Try Again", a switch) is dropped, so an old source's items never come back.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Startup/StartupItem.h"
#include "Startup/StartupSummary.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::startup {
class StartupSource;
class StartupItemToggling;
}  // namespace ombrelith::startup

namespace ombrelith::ui {

class StartupModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  // Calls the work once the time has passed: a Qt timer, or a test's clock.
  using Delay = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  static constexpr std::chrono::milliseconds toastDuration{5000};

  // `known` is the store of the new-item watch, to which switching an item
  // on adds it.
  StartupModel(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle,
               core::Preferences& known);

  // Where reads and switches run; at once on the calling thread by default.
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setDelay(Delay delay) { delay_ = std::move(delay); }

  const std::shared_ptr<startup::StartupSource>& source() const { return source_; }
  const std::shared_ptr<startup::StartupItemToggling>& toggle() const { return toggle_; }
  // Replaces both; reloads when the list was read before or is being read,
  // so the page shows the new source's items and never the old one's.
  void use(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle);

  // ---- State ---------------------------------------------------------------
  const std::vector<startup::StartupItem>& items() const { return items_; }
  const std::vector<startup::StartupGroup>& groups() const { return groups_; }
  const startup::StartupSummary& summary() const { return summary_; }
  bool hasLoaded() const { return hasLoaded_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  const std::optional<std::string>& selection() const { return selection_; }
  const std::optional<startup::StartupItem>& pendingDisable() const { return pendingDisable_; }
  const std::optional<std::string>& toast() const { return toast_; }
  // The listed item whose id is selected.
  std::optional<startup::StartupItem> selectedItem() const;
  // Loaded and nothing listed: the page shows its empty or failed state.
  bool isEmpty() const { return hasLoaded_ && items_.empty(); }

  void setSelection(std::optional<std::string> id);
  // Selects the item a startup alert names by the alert's app id: "startup:"
  // and the item's label, or the labels of one owner's items joined by ", "
  // (the first of them listed is chosen). Listed already, it is selected at
  // once; otherwise the list is read again (a new item is missing from a
  // list read before it came) and the load that lists it selects it. False,
  // and nothing changes, for an id of another kind.
  bool reveal(std::string_view alertAppID);

  // ---- Reading -------------------------------------------------------------
  // Reads the items, then the count of the system's own; never fails to the
  // caller: a failure keeps the list and sets `loadError`.
  void load();

  // ---- Switching -----------------------------------------------------------
  static bool canDisable(const startup::StartupItem& item) { return item.canDisable(); }
  static bool canEnable(const startup::StartupItem& item) { return item.canEnable(); }
  // Asks for confirmation of an item that can be switched off.
  void requestDisable(const startup::StartupItem& item);
  // Takes the pending item, clears it at once, and switches it off.
  void confirmDisable();
  void cancelDisable();
  // Switches off without asking again; reached only through the confirmation.
  void disable(const startup::StartupItem& item);
  // Switches on an item that can be switched on; any other is left alone.
  void enable(const startup::StartupItem& item);

  // ---- Texts ---------------------------------------------------------------
  // "Off" for the four off states, else whether it runs.
  static std::string statusText(const startup::StartupItem& item);
  static std::string evidenceText(startup::StartupOwner::Evidence evidence);
  static const std::string& onDemandLabel();
  // The confirmation's message: what the toggle does with this kind of entry.
  static std::string disableMessage(const startup::StartupItem& item);
  // The note under an item that can be switched back on.
  static std::string enableNote(const startup::StartupItem& item);
  static const std::string& systemFolderNote();
  static const std::string& selfRegisteredNote();

  // A message at the page's bottom for a few seconds; a newer one replaces it.
  void showToast(std::string text);

 signals:
  // The items, groups, summary, loaded flag or error changed.
  void listChanged();
  void selectionChanged();
  void pendingDisableChanged();
  void toastChanged();

 private:
  struct Loaded;
  struct Reselect {
    std::string label;
    startup::StartupLocation location;
  };
  void finishLoad(std::uint64_t generation, Loaded loaded);
  void setPendingDisable(std::optional<startup::StartupItem> item);

  std::vector<startup::StartupItem> items_;
  std::vector<startup::StartupGroup> groups_;
  startup::StartupSummary summary_;
  bool hasLoaded_ = false;
  std::optional<std::string> loadError_;
  std::optional<std::string> selection_;
  std::optional<startup::StartupItem> pendingDisable_;
  std::optional<std::string> toast_;

  std::shared_ptr<startup::StartupSource> source_;
  std::shared_ptr<startup::StartupItemToggling> toggle_;
  core::Preferences& known_;
  Runner runner_;
  Delay delay_;
  std::uint64_t loadGeneration_ = 0;   // the newest load; older answers are dropped
  std::uint64_t finishedLoad_ = 0;     // the newest load applied
  std::uint64_t toastGeneration_ = 0;  // the shown toast; older timers do nothing
  std::optional<Reselect> reselect_;   // what a switch selects after the next load
  std::vector<std::string> revealing_;  // the labels an alert named, until a load lists one
};

}  // namespace ombrelith::ui
