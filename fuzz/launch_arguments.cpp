// A launch's arguments (the input's NUL-separated pieces) as the program reads
// them: the launch options, the preferences set for the run, an intent and
// its arguments, and, after a hand-off to the running app, what the app does
// with each: a file to open (its local path) or a control link.
//
// Nothing outside the arguments decides: only a link of the app's own scheme
// can act, a profile is opened only for a path with its extension, every
// local path is absolute, and the hand-off carries the arguments unchanged.
// Inputs reach the hand-off's 256 KiB limit.

#include <QCoreApplication>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Snapshot.h"
#include "Core/Reports/MacProfile.h"
#include "History/SQLiteHistoryStore.h"
#include "Ombrelith/AppDelegate.h"
#include "Ombrelith/HandOff.h"
#include "Ombrelith/Intents.h"
#include "Ombrelith/LaunchOptions.h"
#include "Ombrelith/ShellModel.h"

namespace {

using namespace ombrelith;

constexpr std::string_view launchToken = "1F0C5E2A-8B3D-4C6E-9A7F-0123456789AB";

// The model's side of the delegate: every request counted, every step done at once.
class CountingShellModel final : public shell::ShellModel {
 public:
  void start() override {}
  std::optional<std::string> controlToken() const override { return std::string(launchToken); }
  void flushBuilds(Done done) override { done(); }
  void recordNetworkAsleep(core::Date, Done done) override { done(); }
  void publishStayAwake(bool) override {}
  void shutdown(Done done) override { done(); }
  void requestMainWindow() override {}
  void openHistory() override {}
  void showYourDay(core::Date) override { ++actions; }
  void stayAwake(bool) override { ++actions; }
  void cleanKeyboard() override { ++actions; }
  // Only asks the user, so any launch may request it.
  void requestDataMode(bool) override {}
  void compareProfileFile(const std::filesystem::path&) override { ++profiles; }

  int actions = 0;
  int profiles = 0;
};

shell::IntentSources& launchIntentSources() {
  static shell::IntentSources sources{
      .snapshot = [] { return core::Snapshot{}; },
      .projects = [] { return std::vector<core::Project>{}; },
      .history = []() -> std::unique_ptr<history::SQLiteHistoryStore> { return nullptr; },
      .crashes = [](core::Date) { return std::vector<core::CrashReport>{}; },
      .hasBattery = [] { return false; },
      .now = [] { return core::dateFromReference(787000000); },
      .calendar = core::LocalCalendar("UTC"),
  };
  return sources;
}

bool isProfilePath(const std::optional<std::filesystem::path>& path) {
  return path && path->extension() == "." + std::string(core::MacProfile::fileExtension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The quit sequence's timers want an application object; no event is ever
  // processed, so nothing it schedules runs.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  static core::Preferences preferences("/nonexistent/ombrelith-fuzz/preferences.json");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start <= input.size();) {
    const auto end = std::min(input.find('\0', start), input.size());
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  for (const bool testHost : {false, true}) {
    const auto options =
        shell::LaunchOptions::parse(arguments, [&](std::string_view key) -> std::optional<std::string> {
          if (testHost && key == shell::LaunchOptions::testHostVariable) return std::string();
          return std::nullopt;
        });
    // Every openable is an argument, in order.
    std::size_t at = 0;
    for (const auto& openable : options.openables) {
      while (at < arguments.size() && arguments[at] != openable) ++at;
      if (at++ >= arguments.size()) std::abort();
    }
    if (options.mode == shell::LaunchOptions::Mode::intent) {
      if (testHost || options.intentArguments.size() > arguments.size()) std::abort();
      if (!std::equal(options.intentArguments.rbegin(), options.intentArguments.rend(), arguments.rbegin()))
        std::abort();
      (void)shell::runIntent(options.intentName, options.intentArguments, launchIntentSources());
    }
    preferences.setLaunchArguments(arguments);
    (void)shell::launchesHidden(options, preferences);
  }
  // The two intents that read arguments, given all of them.
  for (std::string_view intent : {"top-apps", "your-day"}) {
    const auto answer = shell::runIntent(intent, arguments, launchIntentSources());
    if (!answer && answer.error().kind == shell::IntentError::Kind::unknownIntent) std::abort();
  }

  const std::filesystem::path directory = "/home/ada";
  bool mayAct = false;
  bool mayOpenProfile = false;
  for (const auto& argument : arguments) {
    const auto path = shell::localPathOf(argument, directory);
    if (path && (!path->is_absolute() || path->native().find('\0') != std::string::npos)) std::abort();
    mayOpenProfile |= isProfilePath(path);
    // The scheme must match exactly, letter case included.
    mayAct |= argument.starts_with("ombrelith:");
  }

  const shell::HandOff handOff{directory.string(), arguments};
  const auto bytes = handOff.encoded();
  if (!bytes) return 0;
  const auto reading = shell::HandOffReading::read(*bytes);
  if (reading.status != shell::HandOffReading::Status::complete || reading.handOff != handOff) std::abort();
  {
    CountingShellModel model;
    shell::AppDelegate delegate(
        model, [](int) {}, [] { return core::dateFromReference(787000000); });
    delegate.handle(*reading.handOff, true);
    if ((model.actions > 0 && !mayAct) || (model.profiles > 0 && !mayOpenProfile)) std::abort();
  }
  // A quit's next step is posted to the event loop, which never runs here:
  // delivered now, once the delegate is gone (so that it does nothing), the
  // posted calls do not pile up run after run (and libFuzzer, seeing more
  // allocated than freed, would stop its leak checks).
  QCoreApplication::sendPostedEvents();
  return 0;
}
