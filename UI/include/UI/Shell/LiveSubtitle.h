#pragma once

// The one-line status of the machine under the main window's title: the
// number of apps and processes and the uptime, or "Simulated data" with the
// counts in the demonstration mode. It follows the live model's snapshot.

#include <QObject>
#include <functional>
#include <string>

#include "Core/Records/Snapshot.h"

namespace ombrelith::ui {

class LiveMetrics;

// The subtitle for a snapshot (none before the first). The demonstration
// label is left out in screenshot runs, which look like live ones.
std::string liveSubtitleText(const core::Snapshot* snapshot, bool isSimulated, bool screenshotMode);

class LiveSubtitle : public QObject {
  Q_OBJECT

 public:
  // `show` receives the text at once and after every change of it.
  LiveSubtitle(LiveMetrics& metrics, bool screenshotMode, std::function<void(const std::string&)> show,
               QObject* parent = nullptr);

  const std::string& text() const { return text_; }

 private:
  void refresh();

  LiveMetrics& metrics_;
  bool screenshotMode_;
  std::function<void(const std::string&)> show_;
  std::string text_;
  bool shown_ = false;
};

}  // namespace ombrelith::ui
