#pragma once

// The why-is-my-computer-slow sheet. A diagnosis runs as a task the model
// keeps; cancelling it ends the diagnosis.

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace ombrelith::ui {

class SlowdownModel final : public QObject {
 public:
  struct Task {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };
  bool isPresented = false;
  std::optional<Task> task;
};

}  // namespace ombrelith::ui
