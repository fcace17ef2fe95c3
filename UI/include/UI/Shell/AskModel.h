#pragma once

// The assistant of the quick-search panel: the question asked, the answer
// and where the asking stands.

#include <QObject>
#include <string>

namespace ombrelith::ui {

class AskModel final : public QObject {
 public:
  enum class State { idle, thinking, answered, failed };
  std::string question;
  std::string answer;
  State state = State::idle;
};

}  // namespace ombrelith::ui
