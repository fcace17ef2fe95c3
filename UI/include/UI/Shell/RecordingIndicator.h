#pragma once

// The recording's indicator: a red record symbol and the time since the
// recording began, ticking every second; clicking it stops the recording and
// shows the file. It hides while no recording runs. The tray window shows it
// beside "Recording activity"; the toolbar's recording button takes the same
// elapsed text.

#include <QToolButton>
#include <string>

#include "Core/Foundation/Date.h"

class QTimer;

namespace ombrelith::ui {

class RecordingModel;

class RecordingIndicator : public QToolButton {
 public:
  explicit RecordingIndicator(RecordingModel& model, QWidget* parent = nullptr);

  // The elapsed time from `startedAt` to `now` ("0s", "42s", "3m"), a
  // negative span counting as zero.
  static std::string elapsedText(core::Date startedAt, core::Date now);

  void refresh();

 private:
  RecordingModel& model_;
  QTimer* tick_;
};

}  // namespace ombrelith::ui
