/*
 * Shows an action's shortcut on a button and records a new one after a click. While recording, an
 * event filter on the whole application takes the key events and hands presses to handleKey, which
 * stores, clears, cancels or asks for another try. The store is told when recording starts and
 * ends, and its change signal brings the button's text up to date.
 */
#include "UI/Shared/Shortcuts/ShortcutRecorder.h"

#include <QApplication>
#include <QKeyEvent>

#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Shortcuts/KeyCodes.h"

namespace ombrelith::ui {

namespace {
// These must agree with the codes virtualKeyCode gives for Backspace, Delete and Escape.
constexpr int deleteKeyCode = 51;
constexpr int forwardDeleteKeyCode = 117;
constexpr int escapeKeyCode = 53;
}  // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutStore& store, ShortcutAction action, QWidget* parent)
    : QPushButton(parent), store_(store), action_(std::move(action)) {
  setMinimumWidth(minimumWidth);
  setFont(Tokens::Typography::body());
  setAccessibleName(QString::fromStdString(action_.title()));
  connect(this, &QPushButton::clicked, this, [this] { recording_ ? stopRecording() : startRecording(); });
  connect(&store_, &ShortcutStore::shortcutsChanged, this, [this] { refresh(); });
  refresh();
}

// Takes the filter off the application and ends the store's recording state, so the store has to
// outlive the recorder.
ShortcutRecorder::~ShortcutRecorder() { stopRecording(); }

void ShortcutRecorder::startRecording() {
  recording_ = true;
  hint_.reset();
  store_.setRecording(true);
  // The flag keeps the filter from being installed again if recording is started twice.
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  refresh();
}

// Can be called at any time: without a recording under way it only refreshes the text.
void ShortcutRecorder::stopRecording() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (recording_) {
    recording_ = false;
    store_.setRecording(false);
  }
  refresh();
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
  stopRecording();  // leaving the screen ends the wait
  QPushButton::hideEvent(event);
}

// Mouse events pass through, so a second click on the button can still cancel.
bool ShortcutRecorder::eventFilter(QObject*, QEvent* event) {
  if (!recording_) return false;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    handleKey(key->key(), static_cast<int>(key->modifiers()));
    return true;
  }
  // The matching releases and shortcut overrides reach nobody either.
  return event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride;
}

void ShortcutRecorder::handleKey(int qtKey, int qtModifiers) {
  // Modifier keys pressed on their own are part of a combination in the making.
  if (qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Shift || qtKey == Qt::Key_Meta ||
      qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R || qtKey == Qt::Key_CapsLock || qtKey == Qt::Key_AltGr)
    return;
  const std::optional<int> code = virtualKeyCode(qtKey);
  // An empty code equals none of these constants, so an unmapped key falls through to the hint.
  // Modifiers are not looked at: Ctrl+Delete clears too.
  if (code == deleteKeyCode || code == forwardDeleteKeyCode) {
    store_.set(std::nullopt, action_);
    return stopRecording();
  }
  if (code == escapeKeyCode) return stopRecording();

  // -1 stands for "no code", as 0 would mean A.
  core::KeyShortcut shortcut{code.value_or(-1), shortcutModifiers(qtModifiers), ""};
  shortcut.key = shortcutKeyText(code.value_or(-1), qtKey);
  if (code && shortcut.isUsable()) {
    // The store's signal refreshes the button while recording_ is still true; stopRecording then
    // refreshes again and shows the new label.
    store_.set(shortcut, action_);
    return stopRecording();
  }
  hint_ = QString::fromStdString(uiText("Add Ctrl, Alt or Super"));
  refresh();
}

void ShortcutRecorder::refresh() {
  const auto current = store_.shortcut(action_);
  const QString label = current ? QString::fromStdString(current->label()) : QString::fromStdString(uiText("None"));
  if (recording_)
    setText(hint_ ? *hint_ : QString::fromStdString(uiText("Type keys…")));
  else
    setText(label);
  setToolTip(hint_.value_or(QString()));
  // Assistive tools get the stored shortcut even while the button shows a prompt.
  setAccessibleDescription(label);
}

}  // namespace ombrelith::ui
