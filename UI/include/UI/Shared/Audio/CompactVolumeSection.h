#pragma once

// The tray window's card "Apps playing audio": the first rows of the
// per-app volume model, how many more the Sound page lists, and the last
// failed change. It hides itself while the model has no rows.

#include <QWidget>
#include <map>
#include <string>

#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class AudioAppRow;
class LiveMetrics;

namespace CompactVolumeTexts {
// "2 more in the Sound tab".
std::string moreLine(std::size_t more);
}  // namespace CompactVolumeTexts

class CompactVolumeSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int trayLimit = 4;

  CompactVolumeSection(PerAppAudioModel& model, LiveMetrics& metrics, int limit = trayLimit,
                       ColorScheme scheme = desktopColorScheme(), QWidget* parent = nullptr);

  // The rows shown, in order.
  std::vector<AudioAppRow*> shownRows() const;
  // The count line and the failure line; hidden when there is nothing to say.
  QLabel* moreLabel() const { return more_; }
  QLabel* failureLabel() const { return failure_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  PerAppAudioModel& model_;
  LiveMetrics& metrics_;
  const int limit_;
  const ColorScheme scheme_;
  QVBoxLayout* rowsColumn_ = nullptr;
  std::vector<AudioAppRow*> rows_;
  QLabel* more_ = nullptr;
  QWidget* failureLine_ = nullptr;
  QLabel* failure_ = nullptr;
};

}  // namespace ombrelith::ui
