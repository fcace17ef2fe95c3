#pragma once

// The network drives card: every mounted share with its space, or that it
// does not answer, and under the list the NFS call rate and the kinds of
// share whose activity cannot be shown. While on screen it samples the NFS
// counters every 10 seconds.

#include <QWidget>

class QTimer;
class QVBoxLayout;

namespace ombrelith::ui {

class MountedDrivesModel;

class NetworkDrivesCard : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkDrivesCard(MountedDrivesModel& model, QWidget* parent = nullptr);

  QStringList rowTexts() const;
  QStringList noteTexts() const;
  bool isSampling() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  MountedDrivesModel& model_;
  QVBoxLayout* rows_;
  QVBoxLayout* notes_;
  QTimer* sampling_;
};

}  // namespace ombrelith::ui
