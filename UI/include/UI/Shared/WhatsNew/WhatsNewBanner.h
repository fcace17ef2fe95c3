#pragma once

// The card that tells, after an update, that a new version runs: its notes
// open from "What’s New", and the cross puts the offer away for the run.
// Hidden while nothing is offered.

#include <QWidget>

#include "UI/Foundation/Tokens.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ombrelith::ui {

class WhatsNewModel;

class WhatsNewBanner : public QWidget {
  Q_OBJECT

 public:
  explicit WhatsNewBanner(WhatsNewModel& model, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  QString message() const;
  QPushButton* openButton() const { return open_; }
  QToolButton* dismissButton() const { return dismiss_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  WhatsNewModel& model_;
  ColorScheme scheme_;
  QLabel* message_ = nullptr;
  QPushButton* open_ = nullptr;
  QToolButton* dismiss_ = nullptr;
};

}  // namespace ombrelith::ui
