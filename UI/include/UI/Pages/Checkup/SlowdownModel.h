#pragma once

// The why-is-my-computer-slow sheet. A diagnosis runs as a task the model
// keeps; cancelling it ends the diagnosis. The main window shows the sheet
// while the model is presented.

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace ombrelith::ui {

class SlowdownModel final : public QObject {
  Q_OBJECT

 public:
  struct Task {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };

  bool isPresented() const { return isPresented_; }
  // Tells the observers only when the value changes.
  void setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    emit presentedChanged();
  }

  std::optional<Task> task;

 signals:
  void presentedChanged();

 private:
  bool isPresented_ = false;
};

}  // namespace ombrelith::ui
