#pragma once

// The one confirm-then-move-to-Trash step of the pages that move files. It
// holds at most one request waiting for the user; only confirming it moves
// anything, path after path through the storage trasher with a confirmation
// stamped as the user gave it, and every path's result goes to the
// request's callbacks. Nothing here ever deletes: items only go to the Trash.
// The trasher's calls are blocking, so they run on the runner and each
// result comes back to the interface thread before the next path starts.

#include <QObject>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/UUID.h"
#include "Storage/StorageTrasher.h"

class QMessageBox;
class QWidget;

namespace ombrelith::ui {

class StorageTrashConfirmation final : public QObject {
  Q_OBJECT

 public:
  using Result = std::expected<std::optional<std::filesystem::path>, storage::StorageTrashError>;
  using Runner = std::function<void(std::function<void()>)>;
  using Trasher = std::shared_ptr<const storage::StorageTrashing>;

  struct Request {
    core::UUID id = core::UUID::random();
    std::vector<std::string> paths;  // moved in this order
    std::string title;
    std::string message;
    // Called once per path, unless `each` is given, which is then called
    // instead with the path and its result.
    std::function<void(const Result&)> completion;
    std::function<void(const std::string&, const Result&)> each;
  };

  struct Item {
    std::string path;
    std::uint64_t size = 0;
  };

  explicit StorageTrashConfirmation(QObject* parent = nullptr);

  // Where the blocking moves run; the global thread pool unless replaced.
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  // The clock that stamps each confirmation.
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::optional<Request>& pending() const { return pending_; }
  bool isRunning() const { return isRunning_; }

  // The sentence every confirmation ends with, then a blank line and the note.
  static std::string message(const std::string& note);

  // A request of several items; ignored while a run is in progress or for no
  // items. A request still waiting is replaced and never hears back.
  void ask(const std::vector<Item>& items, std::string title, const std::string& note,
           std::function<void(const std::string&, const Result&)> each);
  // Every write notifies, the same request again included.
  void setPending(std::optional<Request> request);
  std::optional<Request> takePending();

  bool isPresented() const { return pending_.has_value(); }
  // False drops the waiting request unmoved; true changes nothing.
  void setPresented(bool presented);

  // The dialog's "Move to Trash": the waiting request runs with the trasher.
  void confirm(Trasher trasher);
  // Moves the request's paths one after another; a failure never stops the run.
  void run(Request request, Trasher trasher);

 signals:
  void pendingChanged();
  void runningChanged();

 private:
  void runFrom(std::shared_ptr<Request> request, Trasher trasher, std::size_t index);
  void setRunning(bool running);

  Runner runner_;
  std::function<core::Date()> now_;
  std::optional<Request> pending_;
  bool isRunning_ = false;
};

// Shows the step's waiting request in a warning box over `parent`: its title
// and message as plain text, "Move to Trash" (destructive) and "Cancel".
// Confirming runs that request with the trasher; any other close drops it.
// Deleted as it closes; none when nothing waits.
QMessageBox* openTrashConfirmationBox(StorageTrashConfirmation& step, StorageTrashConfirmation::Trasher trasher,
                                      QWidget& parent);

}  // namespace ombrelith::ui
