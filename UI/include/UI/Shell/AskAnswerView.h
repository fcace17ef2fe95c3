#pragma once

// The assistant's question and answer inside the quick-search panel, in
// place of the result list while the assistant is not idle: the question
// with the assistant's symbol, then the answer as inline Markdown (growing
// as it streams, selectable), a small busy bar before the first words, or
// the failure's text. It only reads the model.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace ombrelith::ui {

class AskModel;

class AskAnswerView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int areaHeight = 320;

  explicit AskAnswerView(AskModel& model, QWidget* parent = nullptr);

  // What shows now, for tests.
  QString questionText() const;
  QString answerText() const;  // the label's text: rich when parsed, else plain
  bool answerIsRich() const;
  bool isBusy() const;
  bool showsFailure() const;

  // Opens the target only when it is an http or https link.
  static bool openLink(const QString& target);

 private:
  void refresh();

  AskModel& model_;
  QLabel* question_ = nullptr;
  QLabel* answer_ = nullptr;
  QLabel* failure_ = nullptr;
  QProgressBar* busy_ = nullptr;
};

}  // namespace ombrelith::ui
