#pragma once

// The card at the top of the Startup page that sums up what starts with the
// computer: while the first read runs, that it is looking; then the counts
// (how many start, how many come from apps, how many are broken or unusual)
// and a footnote on what is not listed. Controls of the page sit at its end.

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace ombrelith::ui {

class StartupModel;

class StartupHeader : public QWidget {
  Q_OBJECT

 public:
  explicit StartupHeader(StartupModel& model, QWidget* parent = nullptr);

  // Places a control at the header's end.
  void addTrailing(QWidget* control);
  QString title() const;
  QString subtitle() const;
  QString subtitleToolTip() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  StartupModel& model_;
  QLabel* title_;
  QLabel* subtitle_;
  QHBoxLayout* row_;
};

}  // namespace ombrelith::ui
