#pragma once

// The log: one logger per area ("app.ombrelith.<area>") and component
// category. Lines go to the systemd journal when its socket is there (with
// the area and category as fields), else to standard error.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace ombrelith::core {

// The logger for an area ("sampling", "history"...) and a category
// ("executor", "store"...). Built once per pair; cheap to call again.
std::shared_ptr<spdlog::logger> logger(std::string_view area, std::string_view category);

enum class LogTarget { journal, standardError };

// Where new loggers write. Decided once from the journal's socket; tests and
// programs may decide again before their first logger.
LogTarget logTarget();
void chooseLogTarget(const std::filesystem::path& journalSocket = "/run/systemd/journal/socket");

// For conditions that repeat every tick: true the first time only.
class LogOnce {
 public:
  bool operator()() { return !done_.exchange(true, std::memory_order_relaxed); }
  void reset() { done_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> done_{false};
};

}  // namespace ombrelith::core
