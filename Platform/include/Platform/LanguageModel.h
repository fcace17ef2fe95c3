#pragma once

// The on-device language model: whether one is there, and a session over it
// with instructions and tools that streams its answer. Each element of the
// stream carries the whole answer so far. No runtime for such a model ships
// with this system, so the system's model reports itself unavailable; the
// assistant is built and tested over fakes of this shape.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ombrelith::platform {

// Why a generation stopped.
struct GenerationError {
  enum class Kind { exceededContextWindowSize, guardrailViolation, refusal, other };
  Kind kind = Kind::other;
  // False for an error that is no generation error (a tool's failure, a
  // broken runtime).
  bool isGenerationError = true;
  std::string description;
};

// One argument a tool takes: its name, what it is for, and the only texts
// the model may fill in.
struct ToolArgument {
  std::string name;
  std::string guide;
  std::vector<std::string> allowedValues;
};

// A tool the model may call while it writes: it answers one text, or fails
// with a description that ends the answer.
struct LanguageModelTool {
  std::string name;
  std::string description;
  std::vector<ToolArgument> arguments;
  std::function<std::expected<std::string, std::string>(const std::map<std::string, std::string>&)> call;
};

class LanguageModelSession {
 public:
  virtual ~LanguageModelSession() = default;
  // Streams the answer to the prompt, calling `element` with the whole
  // answer so far; returns once the answer is complete or has failed. Stops
  // early (as complete) once `element` answers false. Blocks.
  virtual std::expected<void, GenerationError> streamResponse(
      const std::string& prompt, const std::function<bool(const std::string&)>& element) = 0;
};

class LanguageModel {
 public:
  virtual ~LanguageModel() = default;
  // Asked afresh each time: a model may come and go.
  virtual bool isAvailable() = 0;
  // A new conversation; none when the model is unavailable.
  virtual std::unique_ptr<LanguageModelSession> session(std::vector<LanguageModelTool> tools,
                                                        std::string instructions) = 0;
};

// The system's on-device model: unavailable here.
class SystemLanguageModel final : public LanguageModel {
 public:
  bool isAvailable() override { return false; }
  std::unique_ptr<LanguageModelSession> session(std::vector<LanguageModelTool>, std::string) override {
    return nullptr;
  }
};

}  // namespace ombrelith::platform
