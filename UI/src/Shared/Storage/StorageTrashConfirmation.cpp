/*
 * Asks before files go to the Trash, then moves them one after another. A request waits in
 * pending_ until it is confirmed, dismissed or replaced, and confirm() takes it out before the run
 * starts. Each move goes through the runner, and its result is queued back to the interface
 * thread, which reports it and starts the next. The box at the end shows the pending request and
 * answers it by its id.
 */
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

StorageTrashConfirmation::StorageTrashConfirmation(QObject* parent)
    : QObject(parent),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      now_([] { return core::ReferenceClock::now(); }) {}

std::string StorageTrashConfirmation::message(const std::string& note) {
  return uiText("You can put it back from the Trash.") + "\n\n" + note;
}

// Does nothing while a run is under way or when there are no items. A request still waiting is
// replaced.
void StorageTrashConfirmation::ask(const std::vector<Item>& items, std::string title, const std::string& note,
                                   std::function<void(const std::string&, const Result&)> each) {
  if (isRunning_ || items.empty()) return;
  Request request;
  for (const auto& item : items) request.paths.push_back(item.path);
  request.title = std::move(title);
  request.message = message(note);
  // runFrom() prefers each and falls back to completion, so this empty one is reached only when
  // the caller passes no each.
  request.completion = [](const Result&) {};
  request.each = std::move(each);
  setPending(std::move(request));
}

// Replaces whatever was waiting without calling its callbacks.
void StorageTrashConfirmation::setPending(std::optional<Request> request) {
  pending_ = std::move(request);
  emit pendingChanged();
}

std::optional<StorageTrashConfirmation::Request> StorageTrashConfirmation::takePending() {
  auto request = std::move(pending_);
  // A moved-from optional still counts as holding a value, so it has to be reset before the signal
  // goes out.
  pending_.reset();
  if (request) emit pendingChanged();
  return request;
}

// Only a dismissal has an effect; passing true changes nothing.
void StorageTrashConfirmation::setPresented(bool presented) {
  if (!presented && pending_) setPending(std::nullopt);
}

// The request is taken first, so a second confirm finds nothing and can't start the same run
// twice.
void StorageTrashConfirmation::confirm(Trasher trasher) {
  if (auto request = takePending()) run(std::move(*request), std::move(trasher));
}

void StorageTrashConfirmation::setRunning(bool running) {
  if (running == isRunning_) return;
  isRunning_ = running;
  emit runningChanged();
}

void StorageTrashConfirmation::run(Request request, Trasher trasher) {
  setRunning(true);
  runFrom(std::make_shared<Request>(std::move(request)), std::move(trasher), 0);
}

// Handles one path and queues the next index once its result is reported. Three paths run as 0, 1
// and 2, and index 3 ends the run. A failed move is reported like any other and doesn't stop the
// rest. Without a trasher the run ends at once.
void StorageTrashConfirmation::runFrom(std::shared_ptr<Request> request, Trasher trasher, std::size_t index) {
  if (index >= request->paths.size() || !trasher) {
    setRunning(false);
    return;
  }
  // The time is taken anew for each path as its turn comes, not once for the whole run.
  const storage::TrashConfirmation confirmation{request->paths[index], now_()};
  QPointer<StorageTrashConfirmation> self(this);
  runner_([self, request, trasher, index, confirmation] {
    Result result = trasher->trash(confirmation);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, request, trasher, index, result = std::move(result)] {
          // A step that went away with its page hears nothing more; the
          // items already moved stay in the Trash.
          if (!self) return;
          // This reference stays valid through the callback because the captured shared_ptr holds
          // the request.
          const auto& path = request->paths[index];
          if (request->each)
            request->each(path, result);
          else if (request->completion)
            request->completion(result);
          // Tested again because the callback just called may have destroyed the step.
          if (self) self->runFrom(request, trasher, index + 1);
        },
        Qt::QueuedConnection);
  });
}

// Returns null when nothing is pending. The box deletes itself once closed, so callers must not
// keep the bare pointer beyond that.
QMessageBox* openTrashConfirmationBox(StorageTrashConfirmation& step, StorageTrashConfirmation::Trasher trasher,
                                      QWidget& parent) {
  const auto& pending = step.pending();
  if (!pending) return nullptr;
  auto* box = new QMessageBox(&parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setPalette(parent.palette());
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);  // file names are outside text
  box->setText(QString::fromStdString(pending->title));
  const auto informative = QString::fromStdString(pending->message);
  box->setInformativeText(informative);
  // The informative text has a label of its own, which is found by its content and set to plain
  // text as well.
  for (auto* label : box->findChildren<QLabel*>())
    if (label->text() == informative) label->setTextFormat(Qt::PlainText);
  auto* confirm = box->addButton(QString::fromStdString(uiText("Move to Trash")), QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  // Enter and Escape both land on Cancel, so moving the files takes a deliberate choice.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  QPointer<StorageTrashConfirmation> guard(&step);
  QObject::connect(box, &QMessageBox::finished, &step, [guard, box, confirm, trasher, id = pending->id] {
    // Only the request this box showed is answered: a newer one keeps waiting.
    if (!guard || !guard->pending() || guard->pending()->id != id) return;
    if (box->clickedButton() == confirm)
      guard->confirm(trasher);
    else
      guard->setPresented(false);
  });
  // A request replaced or dropped elsewhere closes the box that shows it.
  QObject::connect(&step, &StorageTrashConfirmation::pendingChanged, box, [guard, box, id = pending->id] {
    // The reject also ends in the finished handler above, where the id no longer matches, so a
    // newer request isn't dismissed by it.
    if (!guard || !guard->pending() || guard->pending()->id != id) box->reject();
  });
  // open() returns at once; the answer comes later through finished.
  box->open();
  return box;
}

}  // namespace ombrelith::ui
