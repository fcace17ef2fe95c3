#pragma once

// The on-device assistant of the quick-search panel: the question asked, the
// answer as far as the model has written it, and where the asking stands.
// One per app run, owned by the services hub. A question starts one new
// conversation with the machine's figures at that moment and the history
// tools; the answer streams in off the interface thread and lands here. A
// new question or a reset cancels the running answer, whose later pieces,
// end and failure then change nothing.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Core/Rules/Baselines.h"
#include "Platform/LanguageModel.h"

namespace ombrelith::core {
class LocalCalendar;
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppServices;

class AskModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, answering, answered, failed };
  using Runner = std::function<void(std::function<void()>)>;

  static constexpr std::string_view enabledKey = "ask.enabled";
  static const char* const instructions;

  // What one question is asked with, gathered on the interface thread.
  struct Inputs {
    std::optional<core::Snapshot> snapshot;
    std::vector<core::UnusualUsage> unusual;
    std::vector<platform::LanguageModelTool> tools;
    core::Date now;
    // Read on the worker: it may block on the power service.
    std::function<bool()> lowPowerMode = [] { return false; };
  };

  // Over the system's model (unavailable here) and a runner that runs the
  // stream at once; the hub hands in its own.
  AskModel();
  ~AskModel() override;

  void setLanguageModel(std::shared_ptr<platform::LanguageModel> model) { model_ = std::move(model); }
  const std::shared_ptr<platform::LanguageModel>& languageModel() const { return model_; }
  void setRunner(Runner runner) { runner_ = std::move(runner); }

  const std::string& question() const { return question_; }
  const std::string& answer() const { return answer_; }
  State state() const { return state_; }
  // The failure's text for the user; empty outside `failed`.
  const std::string& failureMessage() const { return failure_; }

  // Whether the model is there now; nothing is cached.
  bool isAvailable() const { return model_ && model_->isAvailable(); }
  // The preference is on and the model is there: the only rule that offers
  // asking.
  bool isEnabled(const core::Preferences& preferences) const;

  // Starts a new answer from the hub's figures and stores and returns at
  // once.
  void ask(const std::string& question, AppServices& services);
  // The same from inputs already gathered.
  void ask(const std::string& question, Inputs inputs);
  // Cancels the running answer and goes back to idle.
  void reset();

  // The text the user sees for an error.
  static std::string message(const platform::GenerationError& error);
  // "The computer now:\n{context}\n\nQuestion: {question}"; the context holds
  // the out-of-the-ordinary line when the list has items.
  static std::string context(const Inputs& inputs, const core::LocalCalendar& calendar);
  static std::string prompt(const std::string& context, const std::string& question);

 signals:
  void changed();

 private:
  void setAnswer(const std::string& answer);
  void finish(std::optional<platform::GenerationError> error);

  std::shared_ptr<platform::LanguageModel> model_;
  Runner runner_;
  std::string question_;
  std::string answer_;
  State state_ = State::idle;
  std::string failure_;
  // The running answer's cancellation flag; none without one.
  std::shared_ptr<std::atomic<bool>> task_;
};

}  // namespace ombrelith::ui
