#include "Ombrelith/AppDelegate.h"

#include <variant>

#include "Core/Foundation/PercentEscapes.h"
#include "Core/Reports/MacProfile.h"
#include "Ombrelith/LaunchOptions.h"
#include "Readouts/ControlLink.h"

namespace ombrelith::shell {

namespace {

bool hasProfileExtension(const std::filesystem::path& path) {
  // Exact and case-sensitive: "REPORT.OMBRELITHREPORT" is not one.
  return path.extension() == "." + std::string(core::MacProfile::fileExtension);
}

}  // namespace

std::optional<std::filesystem::path> localPathOf(std::string_view argument, const std::filesystem::path& directory) {
  constexpr std::string_view fileScheme = "file://";
  if (argument.starts_with(fileScheme)) {
    std::string_view rest = argument.substr(fileScheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
    auto decoded = core::percentDecoded(rest);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
  }
  // Any other "scheme:" is a URL, not a file name.
  if (const auto colon = argument.find(':'); colon != std::string_view::npos && colon > 0) {
    const auto slash = argument.find('/');
    if (slash == std::string_view::npos || slash > colon) return std::nullopt;
  }
  if (argument.empty()) return std::nullopt;
  const std::filesystem::path path(argument);
  return path.is_absolute() ? path : directory / path;
}

AppDelegate::AppDelegate(ShellModel& model, std::function<void(int)> exit, Clock now,
                         std::chrono::milliseconds quitLimit)
    : model_(model),
      exit_(std::move(exit)),
      now_(std::move(now)),
      quit_(
          {
              {"builds", [this](QuitSequence::Done done) { model_.flushBuilds(std::move(done)); }},
              {"network", [this](QuitSequence::Done done) { model_.recordNetworkAsleep(now_(), std::move(done)); }},
              {"controls",
               [this](QuitSequence::Done done) {
                 // Once the app is gone nothing keeps the computer awake;
                 // the controls must not say otherwise.
                 model_.publishStayAwake(false);
                 done();
               }},
              {"model", [this](QuitSequence::Done done) { model_.shutdown(std::move(done)); }},
          },
          [this] {
            if (exit_) exit_(0);
          },
          quitLimit) {}

void AppDelegate::reopen() { model_.requestMainWindow(); }

void AppDelegate::handle(const HandOff& handOff, bool fromLaterLaunch) {
  bool quit = false;
  bool background = false;
  std::optional<bool> dataMode;
  std::vector<std::string> openables;
  const auto& arguments = handOff.arguments;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& argument = arguments[i];
    if (argument == "-" + std::string(simulatedDataFlag) && i + 1 < arguments.size()) {
      // The value as a launch override reads it: JSON true or false; any
      // other value changes nothing.
      const auto& value = arguments[++i];
      if (value == "true" || value == "false") dataMode = value == "true";
    } else if (argument == LaunchOptions::quitFlag) {
      quit = true;
    } else if (argument == LaunchOptions::backgroundFlag) {
      background = true;
    } else if (!argument.starts_with("--")) {
      openables.push_back(argument);
    }
  }
  if (quit) {
    requestQuit();
    return;
  }
  if (fromLaterLaunch && openables.empty() && !background) reopen();
  if (fromLaterLaunch && dataMode) model_.requestDataMode(*dataMode);
  openAll(openables, handOff.directory);
}

void AppDelegate::openAll(const std::vector<std::string>& openables, const std::filesystem::path& directory) {
  for (const auto& argument : openables) open(argument, directory);
}

void AppDelegate::open(std::string_view argument, const std::filesystem::path& directory) {
  if (const auto path = localPathOf(argument, directory); path && hasProfileExtension(*path)) {
    // Read off the interface thread by the comparison, as Open Report… is:
    // a file on a slow or stalled mount must not hold the window.
    model_.openHistory();
    model_.compareProfileFile(*path);
    return;
  }
  // Any program or web page can start the scheme handler: a link acts only
  // with the control token (compared in constant time), a known host and a
  // known path; anything else is dropped without a word.
  const auto action = readouts::ControlLink::action(argument, model_.controlToken());
  if (!action) return;
  if (const auto* stay = std::get_if<readouts::ControlLink::StayAwake>(&*action)) {
    model_.stayAwake(stay->on);
    model_.publishStayAwake(stay->on);
  } else if (std::holds_alternative<readouts::ControlLink::CleanKeyboard>(*action)) {
    model_.cleanKeyboard();
  } else {
    model_.showYourDay(now_());
  }
}

void AppDelegate::requestQuit() { quit_.start(); }

}  // namespace ombrelith::shell
