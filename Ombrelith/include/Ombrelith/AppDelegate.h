#pragma once

// Everything the desktop and later launches send the running app: reopen,
// URLs and files to open, and quit requests. Every quit request goes
// through the one quit sequence.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Ombrelith/HandOff.h"
#include "Ombrelith/QuitSequence.h"
#include "Ombrelith/ShellModel.h"

namespace ombrelith::shell {

// The local path a file URL or a plain argument names (relative ones taken
// from `directory`); nothing for other URLs or a file URL of another host.
std::optional<std::filesystem::path> localPathOf(std::string_view argument, const std::filesystem::path& directory);

class AppDelegate {
 public:
  // The preference a later launch may ask the running app to switch.
  static constexpr std::string_view simulatedDataFlag = "simulatedData";

  using Clock = std::function<core::Date()>;

  // `exit` ends the event loop with a code once the quit sequence is over.
  AppDelegate(ShellModel& model, std::function<void(int code)> exit, Clock now,
              std::chrono::milliseconds quitLimit = QuitSequence::defaultLimit);

  // Reopening while running: the main window is wanted.
  void reopen();
  // The arguments of the first launch or of a later one: URLs and files are
  // opened in order; a later launch with nothing to open reopens the window;
  // "--quit" quits. A later launch's "-simulatedData true" (or false) is
  // handed to the model, which asks before it switches; the first launch's
  // is a preference override already.
  void handle(const HandOff& handOff, bool fromLaterLaunch);
  void openAll(const std::vector<std::string>& openables, const std::filesystem::path& directory);
  void open(std::string_view argument, const std::filesystem::path& directory);

  // Any quit request: the menu, a signal, the session ending, "--quit".
  void requestQuit();
  const QuitSequence& quitSequence() const { return quit_; }

 private:
  ShellModel& model_;
  std::function<void(int)> exit_;
  Clock now_;
  QuitSequence quit_;
};

}  // namespace ombrelith::shell
