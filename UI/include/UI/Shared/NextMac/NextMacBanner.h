#pragma once

// The History page's invitation to the next-computer report: a symbol of
// this machine (laptop or desktop) in the report gradient, the title, one
// sentence and "Open Report", which presents the report sheet.

#include <QWidget>

class QLabel;
class QPushButton;

namespace ombrelith::ui {

class LiveMetrics;
class NextMacModel;

class NextMacBanner : public QWidget {
  Q_OBJECT

 public:
  NextMacBanner(NextMacModel& model, LiveMetrics& metrics, QWidget* parent = nullptr);

  // "laptopcomputer" with a battery, else "desktopcomputer".
  std::string_view symbol() const;
  QPushButton* openButton() const { return open_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NextMacModel& model_;
  LiveMetrics& metrics_;
  QPushButton* open_ = nullptr;
};

}  // namespace ombrelith::ui
