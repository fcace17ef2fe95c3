/*
 * Hands out one spdlog logger per area and category, writing to the systemd journal or to standard
 * error. The target is settled by a call to chooseLogTarget or, failing that, by the first request
 * for it, and is then remembered. A logger keeps the sink it was built with, so chooseLogTarget
 * has to run before the first logger call to affect them all.
 */
#include "Core/Foundation/Log.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <systemd/sd-journal.h>

namespace ombrelith::core {

namespace {

// Sends each line to the journal with the area and category as fields, so
// `journalctl OMBRELITH_SUBSYSTEM=app.ombrelith.sampling` finds an area.
class JournalSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  JournalSink(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

 protected:
  // The base class holds its mutex around this call. The raw payload is sent, without spdlog's
  // pattern, since level and category travel as fields.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    int priority = 6;
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: priority = 7; break;
      case spdlog::level::info: priority = 6; break;
      case spdlog::level::warn: priority = 4; break;
      case spdlog::level::err: priority = 3; break;
      case spdlog::level::critical: priority = 2; break;
      default: break;
    }
    // The payload is a view with no terminating NUL, which %s needs.
    std::string text(msg.payload.data(), msg.payload.size());
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=ombrelith",
                    "OMBRELITH_SUBSYSTEM=%s", subsystem_.c_str(), "OMBRELITH_CATEGORY=%s", category_.c_str(),
                    nullptr);
  }
  void flush_() override {}

 private:
  std::string subsystem_;
  std::string category_;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::optional<LogTarget> target;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static that logs while shutting down
  return *r;
}

LogTarget detect(const std::filesystem::path& socket) {
  std::error_code ec;
  // With the error code given, a missing or unreadable path yields false instead of throwing, and
  // so selects standard error.
  return std::filesystem::is_socket(socket, ec) ? LogTarget::journal : LogTarget::standardError;
}

}  // namespace

void chooseLogTarget(const std::filesystem::path& journalSocket) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.target = detect(journalSocket);
}

LogTarget logTarget() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.target) r.target = detect("/run/systemd/journal/socket");
  return *r.target;
}

std::shared_ptr<spdlog::logger> logger(std::string_view area, std::string_view category) {
  // Asked before the lock below is taken: logTarget locks the same non-recursive mutex.
  const LogTarget target = logTarget();
  auto& r = registry();
  std::string subsystem = "app.ombrelith." + std::string(area);
  // The separator keeps pairs apart: "a" with "bc" and "ab" with "c" would otherwise share a key.
  std::string key = subsystem + "\x1f" + std::string(category);
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(key); it != r.loggers.end()) return it->second;

  spdlog::sink_ptr sink;
  if (target == LogTarget::journal) sink = std::make_shared<JournalSink>(subsystem, std::string(category));
  else sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto log = std::make_shared<spdlog::logger>(subsystem, std::move(sink));
  if (target == LogTarget::standardError)
    log->set_pattern("%Y-%m-%d %H:%M:%S.%e %n [" + std::string(category) + "] %l: %v");
  // Debug and trace lines are dropped here unless a caller lowers the level.
  log->set_level(spdlog::level::info);
  r.loggers.emplace(std::move(key), log);
  return log;
}

}  // namespace ombrelith::core
