#pragma once

// One app's per-app volume row: icon and name, mute toggle, volume slider and
// figure, output menu and reset button. Compact (the tray) it is two lines;
// wide (the Sound page) it is one line while the width allows, else the same
// two lines. It shows the row it was last given and sends every change to
// the model; a new row updates the controls in place, so a slider keeps its
// drag while the model answers.

#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"

class QGridLayout;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace ombrelith::ui {

class AppIconView;

namespace AudioRowTexts {
// "Muted", else the volume as a whole percentage.
std::string volumeText(const core::AudioClient& client);
// The name, with the count of processes from two.
std::string nameHelp(const std::string& name, std::size_t processes);
std::string muteHelp(const std::string& name, bool muted);
std::string outputHelp(const std::string& name, bool disconnected);
std::string resetHelp(const std::string& name);
// The client names an output that is not among the devices.
bool isDisconnected(const core::AudioClient& client, const std::vector<core::AudioOutputDevice>& devices);
// Reset does something: the client is not at full volume, unmuted, on the default.
bool canReset(const core::AudioClient& client);
}  // namespace AudioRowTexts

class AudioAppRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int iconSize = 20;
  static constexpr int oneLineNameWidth = 150, oneLineOutputWidth = 170, compactOutputWidth = 150;
  static constexpr int figureWidth = 48, sliderMinimumWidth = 120, twoLineMinimumWidth = 240;
  // The narrowest width that holds the one-line arrangement.
  static int oneLineWidth();

  AudioAppRow(PerAppAudioModel::Row row, core::AppIdentity identity, std::vector<core::AudioOutputDevice> devices,
              PerAppAudioModel& model, bool compact, ColorScheme scheme = desktopColorScheme(),
              QWidget* parent = nullptr);

  void display(PerAppAudioModel::Row row, core::AppIdentity identity, std::vector<core::AudioOutputDevice> devices);

  const PerAppAudioModel::Row& row() const { return row_; }
  bool isOneLine() const { return oneLine_; }
  QToolButton* muteButton() const { return mute_; }
  QSlider* slider() const { return slider_; }
  QComboBox* outputMenu() const { return output_; }
  QToolButton* resetButton() const { return reset_; }
  QLabel* figure() const { return figure_; }
  QLabel* nameLabel() const { return name_; }

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool oneLine);
  void refreshControls();

  PerAppAudioModel::Row row_;
  core::AppIdentity identity_;
  std::vector<core::AudioOutputDevice> devices_;
  PerAppAudioModel& model_;
  const bool compact_;
  const ColorScheme scheme_;
  bool oneLine_ = false;
  AppIconView* icon_ = nullptr;
  QLabel* name_ = nullptr;
  QToolButton* mute_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* figure_ = nullptr;
  QComboBox* output_ = nullptr;
  QToolButton* reset_ = nullptr;
  QGridLayout* layout_ = nullptr;
  QStringList outputEntries_{QStringLiteral("-")};
};

}  // namespace ombrelith::ui
