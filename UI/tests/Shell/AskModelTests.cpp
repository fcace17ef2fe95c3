/*
 * Checks how a question becomes an answer: AskModel builds a prompt, streams from a language model
 * session and ends answered, failed or idle. FakeModel gives each new session the next script, and
 * the fixture queues the jobs, so a test can step in between asking and answering. Calling
 * runJobs() then runs the queue and lets the posted updates reach the model. Other tests cover the
 * inline Markdown parser and the view that shows its result, or the plain text when parsing fails.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Shell/AskAnswerView.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/InlineMarkdown.h"

namespace ombrelith::ui {
namespace ask_model_tests {

// A model whose sessions write the scripted elements, then end as scripted.
class FakeModel final : public platform::LanguageModel {
 public:
  // Each element is the whole answer so far, not the next piece: "Fire" followed by "Firefox is
  // busy." ends as "Firefox is busy.".
  struct Script {
    std::vector<std::string> elements;
    std::optional<platform::GenerationError> error;
  };
  bool available = true;
  // Used up from the front, one per session, so scripts must be added in the order in which the
  // sessions will be opened.
  std::deque<Script> scripts;
  std::vector<std::string> prompts;
  std::vector<std::vector<std::string>> toolNames;
  std::string instructions;

  bool isAvailable() override { return available; }
  std::unique_ptr<platform::LanguageModelSession> session(std::vector<platform::LanguageModelTool> tools,
                                                          std::string text) override {
    std::vector<std::string> names;
    for (const auto& tool : tools) names.push_back(tool.name);
    toolNames.push_back(names);
    instructions = text;
    // With no script left the session writes nothing and ends normally, so a forgotten script
    // shows as an empty answer and not as a crash.
    Script script = scripts.empty() ? Script{} : scripts.front();
    if (!scripts.empty()) scripts.pop_front();
    // The session writes its prompts back into this model through a reference, so the model must
    // outlive it.
    return std::make_unique<Session>(*this, std::move(script));
  }

 private:
  class Session final : public platform::LanguageModelSession {
   public:
    Session(FakeModel& model, Script script) : model_(model), script_(std::move(script)) {}
    std::expected<void, platform::GenerationError> streamResponse(
        const std::string& prompt, const std::function<bool(const std::string&)>& element) override {
      // Recorded when streaming starts, not when the session is made, so a session that is never
      // streamed leaves no prompt.
      model_.prompts.push_back(prompt);
      // A false from the callback means the reader has gone. The stream then stops as a success
      // and the scripted error is not reported.
      for (const auto& text : script_.elements)
        if (!element(text)) return {};
      if (script_.error) return std::unexpected(*script_.error);
      return {};
    }

   private:
    FakeModel& model_;
    Script script_;
  };
};

// Puts the test in charge of time: ask() only queues its job, so the state in between can be
// checked before runJobs() lets the answer through.
class AskModelFixture : public ::testing::Test {
 protected:
  AskModelFixture() {
    ask.setLanguageModel(model);
    // Answers run when the test says so.
    ask.setRunner([this](std::function<void()> job) { jobs.push_back(std::move(job)); });
  }
  // Goes on until the queue is empty, so jobs added by a running job are run as well.
  void runJobs() {
    while (!jobs.empty()) {
      // Taken off the queue before it runs, because the job may add others to the same queue.
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
    // The jobs only post their results; without this turn of the event loop the model would still
    // be answering.
    QCoreApplication::processEvents();
  }
  AskModel::Inputs inputs() {
    AskModel::Inputs in;
    // A fixed time in a fixed zone, so the prompt does not depend on when or where the test runs.
    // The other inputs stay at their defaults, with no snapshot.
    in.now = core::LocalCalendar("UTC").date(2026, 3, 9, 15);
    return in;
  }

  std::shared_ptr<FakeModel> model = std::make_shared<FakeModel>();
  std::deque<std::function<void()>> jobs;
  // Declared last so that it is destroyed first, while the queue its runner writes to still
  // exists.
  AskModel ask;
};

TEST_F(AskModelFixture, AnAnswerStreamsInAndEndsAnswered) {
  model->scripts.push_back({{"Fire", "Firefox is busy."}, std::nullopt});
  ask.ask("why so slow?", inputs());
  // Set by ask() itself, before any job has run, and the previous answer is already cleared.
  EXPECT_EQ(ask.state(), AskModel::State::answering);
  EXPECT_EQ(ask.question(), "why so slow?");
  EXPECT_TRUE(ask.answer().empty());
  runJobs();
  EXPECT_EQ(ask.state(), AskModel::State::answered);
  EXPECT_EQ(ask.answer(), "Firefox is busy.");
  ASSERT_EQ(model->prompts.size(), 1U);
  // The account of the computer comes first and the question last, with a blank line between them.
  EXPECT_TRUE(model->prompts[0].starts_with("The computer now:\n"));
  EXPECT_TRUE(model->prompts[0].ends_with("\n\nQuestion: why so slow?"));
  // No snapshot yet: the account says so.
  EXPECT_NE(model->prompts[0].find("No figures yet"), std::string::npos);
  EXPECT_EQ(model->instructions, AskModel::instructions);
}

TEST_F(AskModelFixture, ACancelledAnswerChangesNothingNeitherByItsPiecesNorByItsEnd) {
  // A second question while the first streams: only the second's answer.
  model->scripts.push_back({{"first answer"}, std::nullopt});
  model->scripts.push_back({{"second answer"}, std::nullopt});
  ask.ask("first?", inputs());
  // Both jobs are now queued, so the first one runs when its question has already been replaced.
  // Its answer must not show, not even for a moment before the second.
  ask.ask("second?", inputs());
  runJobs();
  EXPECT_EQ(ask.question(), "second?");
  EXPECT_EQ(ask.answer(), "second answer");
  EXPECT_EQ(ask.state(), AskModel::State::answered);

  // A reset while the answer streams: idle stays idle, even when the old
  // stream then ends normally or with an error.
  for (const auto& ending : {std::optional<platform::GenerationError>{}, std::optional{platform::GenerationError{}}}) {
    model->scripts.push_back({{"late"}, ending});
    ask.ask("third?", inputs());
    // Comes before the job has run, so whatever that job still delivers belongs to a question that
    // is gone.
    ask.reset();
    EXPECT_EQ(ask.state(), AskModel::State::idle);
    runJobs();
    EXPECT_EQ(ask.state(), AskModel::State::idle);
    EXPECT_TRUE(ask.answer().empty());
    EXPECT_TRUE(ask.question().empty());
  }
}

TEST_F(AskModelFixture, FailuresShowTheirTextAndKeepTheQuestion) {
  using Kind = platform::GenerationError::Kind;
  // The general message, also used when no session can be had.
  const std::string busy = "The on-device model couldn't answer just now. Try again in a moment.";
  const std::vector<std::pair<platform::GenerationError, std::string>> cases = {
      {{Kind::exceededContextWindowSize, true, "too long"},
       "That question needed more than the on-device model can take. Try a shorter one."},
      {{Kind::guardrailViolation, true, ""}, "The on-device model wouldn't answer that one."},
      {{Kind::refusal, true, ""}, "The on-device model wouldn't answer that one."},
      {{Kind::other, true, ""}, busy},
      {{Kind::other, false, "a tool failed"}, busy},
  };
  for (const auto& [error, text] : cases) {
    // Part of an answer arrives before each error, so these cases also show that having some text
    // does not make the question count as answered.
    model->scripts.push_back({{"partial"}, error});
    ask.ask("q?", inputs());
    runJobs();
    EXPECT_EQ(ask.state(), AskModel::State::failed);
    // The message depends on the kind of error alone; the error's own text, such as "a tool
    // failed", is not shown.
    EXPECT_EQ(ask.failureMessage(), text);
    EXPECT_EQ(ask.question(), "q?");
  }
  // Without a session (the model went away) the question fails plainly.
  model->available = false;
  AskModel none;
  none.setLanguageModel(std::make_shared<platform::SystemLanguageModel>());
  // This model keeps its own runner, so processEvents is enough here and runJobs() would have
  // nothing to run for it.
  none.ask("q?", inputs());
  QCoreApplication::processEvents();
  EXPECT_EQ(none.state(), AskModel::State::failed);
  EXPECT_EQ(none.failureMessage(), busy);
}

TEST_F(AskModelFixture, AskingIsOfferedOnlyWithThePreferenceAndAModel) {
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  EXPECT_FALSE(ask.isEnabled(preferences));  // unset reads as off
  ASSERT_TRUE(preferences.setBool(AskModel::enabledKey, true));
  EXPECT_TRUE(ask.isEnabled(preferences));
  // The preference is still on, so this shows that availability is asked each time and not
  // remembered.
  model->available = false;
  EXPECT_FALSE(ask.isEnabled(preferences));
  // The system's model here: never.
  AskModel system;
  EXPECT_FALSE(system.isEnabled(preferences));
}

TEST_F(AskModelFixture, TheContextAddsTheOutOfTheOrdinaryLineOnlyWithItems) {
  const core::LocalCalendar utc("UTC");
  auto in = inputs();
  // With nothing unusual the line is left out altogether, instead of standing there with an empty
  // list.
  EXPECT_EQ(AskModel::context(in, utc).find("Out of the ordinary"), std::string::npos);
  for (const auto* name : {"Firefox", "Builder", "Mail"}) {
    core::UnusualUsage usage;
    usage.app.name = name;
    usage.metric = core::Metric::memory;
    usage.today = 2e9;
    usage.usual = 0;
    in.unusual.push_back(usage);
  }
  const auto text = AskModel::context(in, utc);
  // Starts on a new line, with the items in the order given: the first follows the colon and the
  // others follow a semicolon.
  const auto at = text.find("\nOut of the ordinary today, against each app's usual day: Firefox memory ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("; Builder memory ", at), std::string::npos);
  EXPECT_NE(text.find("; Mail memory ", at), std::string::npos);
  // The list closes with a full stop and is the last thing in the context.
  EXPECT_TRUE(text.ends_with("."));
}

TEST(InlineMarkdownTests, InlineSyntaxRendersAndEverythingElseStaysAsWritten) {
  using InlineMarkdown::Span;
  const auto spans = InlineMarkdown::parse("**Firefox** uses *most*  of `cpu`\n- not a list");
  ASSERT_TRUE(spans);
  // The three flags are bold, italic and code, in that order. The double space and the line break
  // come through unchanged, as does the dash, because lists are not inline syntax.
  const std::vector<Span> expected = {{"Firefox", true, false, false, std::nullopt},
                                      {" uses ", false, false, false, std::nullopt},
                                      {"most", false, true, false, std::nullopt},
                                      {"  of ", false, false, false, std::nullopt},
                                      {"cpu", false, false, true, std::nullopt},
                                      {"\n- not a list", false, false, false, std::nullopt}};
  EXPECT_EQ(*spans, expected);
  // A lone star or underscore is a character.
  EXPECT_EQ(InlineMarkdown::parse("5 * 3 and snake_case")->front().text, "5 * 3 and snake_case");
  // A code span left open fails the parse: the caller shows plain text.
  EXPECT_FALSE(InlineMarkdown::parse("run `this"));
}

TEST(InlineMarkdownTests, OnlyWebLinksCanBeOpenedAndOthersStayPlainText) {
  const auto web = InlineMarkdown::parse("see [the help](https://ombrelith.org/help)");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->back().text, "the help");
  EXPECT_EQ(web->back().link, "https://ombrelith.org/help");
  // Besides other schemes this tries a web scheme with a single slash, which must be refused too:
  // the scheme alone does not make a link openable.
  for (const auto* target : {"file:///etc/passwd", "ombrelith://quit", "javascript:alert", "HTTPS:/x", "smb://h"}) {
    const auto spans = InlineMarkdown::parse(std::string("[click](") + target + ")");
    ASSERT_TRUE(spans) << target;
    // The label stays as ordinary text, so the reader loses the link but none of the sentence.
    EXPECT_EQ(spans->front().text, "click") << target;
    EXPECT_FALSE(spans->front().link) << target;
    // The view refuses such a target by itself as well and does not count on the parser having
    // removed it.
    EXPECT_FALSE(AskAnswerView::openLink(QString::fromUtf8(target))) << target;
  }
  // The scheme is matched without regard to case.
  EXPECT_TRUE(InlineMarkdown::isOpenable("HTTP://example.org"));
  // Outside text is escaped in the rich text.
  const auto html = InlineMarkdown::html(*InlineMarkdown::parse("<img src=x> & **b**"));
  // Escaping applies to the text of each span, before the tags are put around it. A tag in the
  // answer shows as characters, while the bold from the Markdown still works.
  EXPECT_NE(html.find("&lt;img src=x&gt; &amp; <b>b</b>"), std::string::npos) << html;
  // Rich text would otherwise fold runs of spaces and line breaks, which the parser takes care to
  // keep.
  EXPECT_NE(html.find("pre-wrap"), std::string::npos);
}

TEST_F(AskModelFixture, TheAnswerViewShowsTheQuestionThenTheAnswerOrTheFailure) {
  // Built before the question is asked, so everything checked below reached the view through
  // changes in the model.
  AskAnswerView view(ask);
  model->scripts.push_back({{"**Firefox** is busy"}, std::nullopt});
  ask.ask("why?", inputs());
  EXPECT_EQ(view.questionText(), "why?");
  // The job is still queued, so the view is caught between question and answer.
  EXPECT_TRUE(view.isBusy());
  runJobs();
  EXPECT_FALSE(view.isBusy());
  EXPECT_TRUE(view.answerIsRich());
  EXPECT_TRUE(view.answerText().contains("<b>Firefox</b>"));

  // The open code span fails the parse, so the view falls back to plain text and shows the
  // backtick as it was written.
  model->scripts.push_back({{"`unclosed"}, std::nullopt});
  ask.ask("again?", inputs());
  runJobs();
  EXPECT_FALSE(view.answerIsRich());
  EXPECT_EQ(view.answerText(), "`unclosed");

  // Ends in an error after some text, to see which of the two the view shows.
  model->scripts.push_back({{"partial"}, platform::GenerationError{}});
  ask.ask("fail?", inputs());
  runJobs();
  EXPECT_TRUE(view.showsFailure());
  EXPECT_TRUE(view.answerText().isEmpty());  // not the partial answer
}

}  // namespace ask_model_tests
}  // namespace ombrelith::ui
