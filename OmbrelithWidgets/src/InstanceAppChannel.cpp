#include "OmbrelithWidgets/InstanceAppChannel.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include "Core/Foundation/Log.h"
#include "Ombrelith/LaunchOptions.h"
#include "Ombrelith/SingleInstance.h"
#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {

InstanceAppChannel::InstanceAppChannel(std::function<bool()> startApp, core::EnvironmentLookup env)
    : startApp_(std::move(startApp)), env_(std::move(env)) {}

std::optional<std::filesystem::path> InstanceAppChannel::appProgram(const std::filesystem::path& ownFolder) {
  for (const auto& candidate : {ownFolder / "Ombrelith", ownFolder / ".." / "Ombrelith" / "Ombrelith"}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.lexically_normal();
  }
  return std::nullopt;
}

bool InstanceAppChannel::startDetached(const std::filesystem::path& program) {
  // An argument vector, no shell; the app outlives this program.
  return QProcess::startDetached(
      QString::fromStdString(program.string()),
      QStringList{QString::fromUtf8(shell::LaunchOptions::backgroundFlag.data(),
                                    static_cast<qsizetype>(shell::LaunchOptions::backgroundFlag.size()))});
}

std::expected<void, std::string> InstanceAppChannel::open(const std::string& url) { return handOver({url}); }

std::expected<void, std::string> InstanceAppChannel::showMainWindow() { return handOver({}); }

std::expected<void, std::string> InstanceAppChannel::handOver(std::vector<std::string> arguments) {
  const auto unreachable = [] { return std::unexpected(widgetText("Ombrelith could not be reached.")); };
  const auto folder = shell::SingleInstance::runtimeFolder(env_);
  if (!folder) {
    core::logger("app", "widgets")->warn("No way to the app: {}", folder.error().why);
    return unreachable();
  }
  const shell::HandOff handOff{"/", std::move(arguments)};
  bool running = true;
  {
    // Whether the app runs: the lock it holds for as long as it lives. When
    // it is free, this probe lets go of it again at the end of the block,
    // before the app is started.
    shell::SingleInstance probe(*folder, nullptr);
    running = probe.acquire() != shell::SingleInstance::Lock::acquired;
  }
  const bool started = !running;
  if (started && (!startApp_ || !startApp_())) {
    core::logger("app", "widgets")->warn("Could not start Ombrelith");
    return unreachable();
  }
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    shell::SingleInstance instance(*folder, nullptr);
    if (instance.handOver(handOff) == shell::SingleInstance::Claim::handedOff) return {};
    if (!started || waited.elapsed() >= startPatience.count()) {
      // The problem names no link, so the token stays out of the log.
      core::logger("app", "widgets")->warn("The app did not take a widget's request: {}", instance.problem());
      return unreachable();
    }
    QThread::msleep(200);
  }
}

}  // namespace ombrelith::widgets
