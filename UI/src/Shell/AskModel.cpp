/*
 * Puts one question at a time to the on-device language model and streams the answer into fields a
 * view can read. One ask overload collects figures and tools from the services; the other starts
 * the session through the runner. Pieces of the answer and its end are posted to the interface
 * thread, where setAnswer and finish change the state and emit changed. Each question shares a
 * cancel flag with its job, and a newer question, a reset or the destructor raises it so that late
 * results are dropped.
 */
#include "UI/Shell/AskModel.h"

#include <QCoreApplication>
#include <QPointer>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Reports/UnusualText.h"
#include "Core/Rules/AskContext.h"
#include "Core/Slowdown/Slowdown.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/AskTools.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

// Given to the session as its standing instructions; the current figures and the question travel
// separately in the prompt.
const char* const AskModel::instructions =
    "You are the assistant inside Ombrelith, a computer system monitor, on the person's own computer. Answer "
    "questions about what the computer is doing and has been doing, using only the figures given, the appHistory "
    "tool for which apps used the most over a period, the dayTimeline tool for what happened on a day (wakes, "
    "slowdowns and the apps behind them, charging, alerts, crashes, agent sessions), and the agentHistory tool for "
    "coding agents' time per project. Be brief: two to four sentences. Name the apps involved. If the figures don't "
    "answer the question, say so plainly instead of guessing. CPU percentages are of the whole computer. "
    "Ombrelith's app list can quit an app after asking; suggest it when quitting would help. Never suggest deleting "
    "files or running Terminal commands.";

namespace {

template <class Work>
void backOnInterfaceThread(QPointer<AskModel> model, Work work) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, work = std::move(work)]() mutable {
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

// The default runner does the job inside ask, which then returns only when the session has ended.
// Its results are queued all the same and arrive once the event loop runs.
AskModel::AskModel()
    : model_(std::make_shared<platform::SystemLanguageModel>()), runner_([](std::function<void()> job) { job(); }) {}

// Doesn't wait for the job, which owns its share of the flag and the model and finds the flag
// raised at its next piece.
AskModel::~AskModel() {
  if (task_) task_->store(true);
}

// A preference never set counts as off, and availability is asked only when the feature is
// switched on.
bool AskModel::isEnabled(const core::Preferences& preferences) const {
  return preferences.boolean(enabledKey).value_or(false) && isAvailable();
}

std::string AskModel::message(const platform::GenerationError& error) {
  using Kind = platform::GenerationError::Kind;
  // The kind counts only for generation errors. Anything else, such as the missing session
  // reported in ask, gets the general text at the end.
  if (error.isGenerationError) {
    if (error.kind == Kind::exceededContextWindowSize)
      return uiText("That question needed more than the on-device model can take. Try a shorter one.");
    if (error.kind == Kind::guardrailViolation || error.kind == Kind::refusal)
      return uiText("The on-device model wouldn't answer that one.");
  }
  return uiText("The on-device model couldn't answer just now. Try again in a moment.");
}

// Without a snapshot no causes are sought and lowPowerMode isn't called; with one, it must be set.
// Two unusual apps are joined as "first app and its text; second app and its text." on a line of
// their own.
std::string AskModel::context(const Inputs& inputs, const core::LocalCalendar& calendar) {
  std::vector<core::SlowdownCause> causes;
  if (inputs.snapshot) causes = core::Slowdown::diagnose({*inputs.snapshot}, inputs.lowPowerMode(), {});
  std::string text = core::AskContext::describe(inputs.snapshot, causes, inputs.now, calendar);
  if (!inputs.unusual.empty()) {
    text += "\nOut of the ordinary today, against each app's usual day: ";
    for (std::size_t i = 0; i < inputs.unusual.size(); ++i) {
      if (i > 0) text += "; ";
      text += inputs.unusual[i].app.name + " " + core::UnusualText::english(inputs.unusual[i]);
    }
    text += ".";
  }
  return text;
}

std::string AskModel::prompt(const std::string& context, const std::string& question) {
  return "The computer now:\n" + context + "\n\nQuestion: " + question;
}

// Gathers everything from the services before the job starts, so the job works on its own inputs
// and needs no access to the hub.
void AskModel::ask(const std::string& question, AppServices& services) {
  Inputs inputs;
  if (const auto& snapshot = services.metrics().snapshot()) inputs.snapshot = *snapshot;
  // Read as it stands: a list not loaded in this run adds nothing.
  inputs.unusual = services.models().unusual().found();
  inputs.now = core::ReferenceClock::now();
  inputs.lowPowerMode = lowPowerModeEnabled;
  const AskClock clock = [] { return core::ReferenceClock::now(); };
  const auto calendar = core::LocalCalendar::current();
  const auto& history = services.history();
  // A store that offers no daily history fails the cast, and the tool is left out. The agent
  // history below is handled the same way, while the day timeline is added in either case.
  if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(history))
    inputs.tools.push_back(AppHistoryTool(daily, clock, calendar).tool());
  inputs.tools.push_back(DayTimelineTool(history, services.alertLog(), services.sources().crashReports,
                                         services.metrics().hardware().hasBattery, clock, calendar,
                                         CrashFilter::systemLookup())
                             .tool());
  if (auto agents = std::dynamic_pointer_cast<core::AgentHistoryStore>(history))
    inputs.tools.push_back(AgentHistoryTool(agents, clock, calendar).tool());
  ask(question, std::move(inputs));
}

void AskModel::ask(const std::string& question, Inputs inputs) {
  // Raises the old question's flag before the fields are cleared, so pieces of its answer still in
  // the queue can't land under the new question.
  if (task_) task_->store(true);
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  task_ = cancelled;
  question_ = question;
  answer_.clear();
  failure_.clear();
  state_ = State::answering;
  emit changed();

  QPointer<AskModel> self(this);
  runner_([self, cancelled, model = model_, question, inputs = std::move(inputs)]() mutable {
    const std::string text = prompt(context(inputs, core::LocalCalendar::current()), question);
    std::unique_ptr<platform::LanguageModelSession> session;
    // Each question opens a session of its own, so the prompt carries no earlier questions.
    // Without a model the session stays empty and becomes an ordinary error below.
    if (model) session = model->session(std::move(inputs.tools), instructions);
    std::expected<void, platform::GenerationError> result;
    if (!session) {
      result = std::unexpected(platform::GenerationError{platform::GenerationError::Kind::other, false,
                                                         "The on-device model is not available"});
    } else {
      result = session->streamResponse(text, [&](const std::string& whole) {
        // The flag is tested twice: here to end the stream early, and again on the interface
        // thread, because a new question may come while a piece waits in the queue.
        if (cancelled->load()) return false;
        backOnInterfaceThread(self, [cancelled, whole](AskModel& ask) {
          // Each piece holds the whole text so far, so it replaces the answer instead of being
          // appended.
          if (!cancelled->load()) ask.setAnswer(whole);
        });
        return true;
      });
    }
    std::optional<platform::GenerationError> error;
    if (!result) error = result.error();
    // Queued after all pieces for the same receiver, so the last text is in place before the state
    // changes.
    backOnInterfaceThread(self, [cancelled, error](AskModel& ask) {
      // The end of a cancelled answer, normal or not, belongs to no question
      // shown any more.
      if (cancelled->load()) return;
      ask.finish(error);
    });
  });
}

void AskModel::reset() {
  if (task_) task_->store(true);
  task_.reset();
  // The failure text needs no test of its own: it is set only together with the failed state.
  const bool changes = state_ != State::idle || !question_.empty() || !answer_.empty();
  question_.clear();
  answer_.clear();
  failure_.clear();
  state_ = State::idle;
  if (changes) emit changed();
}

void AskModel::setAnswer(const std::string& answer) {
  if (answer == answer_) return;
  answer_ = answer;
  emit changed();
}

// Drops the flag first, as nothing is left to cancel. The raw description goes to the log, and the
// person sees the wording from message. Text received before a failure stays in answer_, so
// readers must check the state first.
void AskModel::finish(std::optional<platform::GenerationError> error) {
  task_.reset();
  if (error) {
    core::logger("ui", "ask")->error("Ask failed: {}", error->description);
    failure_ = message(*error);
    state_ = State::failed;
  } else {
    state_ = State::answered;
  }
  emit changed();
}

}  // namespace ombrelith::ui
