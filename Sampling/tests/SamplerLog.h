#pragma once

// Collects the lines the samplers' shared log writes while a test runs.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "Core/Log.h"

namespace ombrelith::sampling::testing {

class SamplerLog {
 public:
  SamplerLog() : logger_(core::logger("sampling", "sampling")), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  ~SamplerLog() { std::erase(logger_->sinks(), sink_); }
  SamplerLog(const SamplerLog&) = delete;
  SamplerLog& operator=(const SamplerLog&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }

  // How many lines begin with the text.
  std::size_t count(const std::string& start) const {
    auto all = lines();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& line) { return line.starts_with(start); }));
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(linesMutex);
      lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace ombrelith::sampling::testing
