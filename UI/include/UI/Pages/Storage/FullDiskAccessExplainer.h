#pragma once

// The card over the volume card while the scanner may not read the user's
// private data: what the missing access costs, and "Not Now", which hides it
// for good (kept in the preferences). There is no settings pane to open for
// this access here, so the card offers no button for one.

#include <QWidget>

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class StorageModel;

class FullDiskAccessExplainer : public QWidget {
  Q_OBJECT

 public:
  FullDiskAccessExplainer(StorageModel& model, core::Preferences& preferences, QWidget* parent = nullptr);

  bool dismissed() const;
  // What "Not Now" does.
  void dismiss();

 signals:
  void dismissedChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StorageModel& model_;
  core::Preferences& preferences_;
};

}  // namespace ombrelith::ui
