#pragma once

// The main window's Sound page: every app playing audio with its own level,
// mute and output, a notice when a change failed, refreshed every 2 seconds
// while the page shows. The page owns its model; the rows act through it on
// the hub's audio source, read anew at every pass so a swapped source takes
// effect at the next one.

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::ui {

class AudioAppRow;
class LiveMetrics;
class PageServices;
class PerAppAudioModel;

// What the page uses of the app: the page services (the audio source as it
// stands, where blocking calls run) and the live figures that name the
// players' apps.
struct VolumePageServices {
  PageServices& page;
  LiveMetrics& metrics;
};

class VolumeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int refreshSeconds = 2;

  explicit VolumeView(VolumePageServices services, QWidget* parent = nullptr);
  ~VolumeView() override;

  PerAppAudioModel& model() const { return *model_; }
  // One pass: the model adopts the hub's current source and reads it.
  void refresh();
  std::vector<AudioAppRow*> shownRows() const { return rows_; }
  bool showsEmptyText() const;
  // The notice shown, if any: the permission note or the failure message.
  QString noticeText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();

  PageServices& services_;
  LiveMetrics& metrics_;
  std::unique_ptr<PerAppAudioModel> model_;
  QTimer* timer_;
  QWidget* notice_;
  QLabel* noticeText_;
  QLabel* noticeSymbol_;
  QLabel* empty_;
  QVBoxLayout* rowsColumn_;
  std::vector<AudioAppRow*> rows_;
};

}  // namespace ombrelith::ui
