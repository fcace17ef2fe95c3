/*
 * Adds a sink of its own to the logger for as long as the object lives and copies each message
 * that passes the logger's level.
 */
#pragma once

// Collects what one logger writes while a test runs.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "Core/Foundation/Log.h"

namespace ombrelith::testing {

class LogCapture {
 public:
  LogCapture(std::string_view area, std::string_view category)
      : logger_(core::logger(area, category)), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  // spdlog does not lock a logger's sink list, so create and destroy a capture only while no other
  // thread logs through it.
  ~LogCapture() { std::erase(logger_->sinks(), sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }

  // How many lines begin with the text.
  std::size_t count(std::string_view start) const {
    auto all = lines();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& line) { return line.starts_with(start); }));
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    // The base class holds its own mutex during sink_it_, but lines() reads from outside, so the
    // list needs this one.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(linesMutex);
      // The payload is the bare message, without time or level, and only a view, hence the copy.
      lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace ombrelith::testing
