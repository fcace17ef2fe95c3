#pragma once

// The seam between the program's shell and the app model: everything the
// application delegate asks of the model at launch, on a URL and at quit.
// The app model implements it; until it joins the program,
// StandaloneShellModel keeps the duties the shell can meet alone (the
// controls file and its token) and answers the rest by doing nothing.
//
// Everything is called on the main thread. The asynchronous steps call
// `done` when they have finished, later or at once, on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"

namespace ombrelith::readouts {
class ControlPublisher;
}

namespace ombrelith::shell {

class ShellModel {
 public:
  using Done = std::function<void()>;

  virtual ~ShellModel() = default;

  // Once, after the event loop exists: build and start the services.
  virtual void start() = 0;

  // The control publisher's token; nothing when there is no publisher.
  virtual std::optional<std::string> controlToken() const = 0;

  // ---- the quit sequence, in this order ----
  // Closes and saves the builds being timed. Test runs still open stay open:
  // their recorder does not close them at quit.
  virtual void flushBuilds(Done done) = 0;
  // Records the network as asleep at the quit time.
  virtual void recordNetworkAsleep(core::Date at, Done done) = 0;
  // Writes the controls file with this Stay Awake state (no file, nothing).
  virtual void publishStayAwake(bool on) = 0;
  // Closes the time-in-front span, flushes the history, stops the services.
  virtual void shutdown(Done done) = 0;

  // ---- requests from outside ----
  virtual void requestMainWindow() = 0;
  virtual void openHistory() = 0;
  virtual void showYourDay(core::Date day) = 0;
  // Stay Awake with no end (true) or off.
  virtual void stayAwake(bool on) = 0;
  virtual void cleanKeyboard() = 0;
  // A later launch asked for simulated data on (true) or off: the running
  // app asks the user before it switches, for this run only.
  virtual void requestDataMode(bool simulated) = 0;
  // A computer profile file handed in: read off the interface thread and
  // compared, or the comparison's alert when it is no readable report.
  virtual void compareProfileFile(const std::filesystem::path& file) = 0;
};

// The shell on its own: a control publisher over the shared folder's
// controls file, so control links carry a token from the first run on.
class StandaloneShellModel final : public ShellModel {
 public:
  explicit StandaloneShellModel(std::filesystem::path controlsFile);
  ~StandaloneShellModel() override;

  void start() override;
  std::optional<std::string> controlToken() const override;
  void flushBuilds(Done done) override { done(); }
  void recordNetworkAsleep(core::Date, Done done) override { done(); }
  void publishStayAwake(bool on) override;
  void shutdown(Done done) override { done(); }
  void requestMainWindow() override {}
  void openHistory() override {}
  void showYourDay(core::Date) override {}
  void stayAwake(bool) override {}
  void cleanKeyboard() override {}
  void requestDataMode(bool) override {}
  void compareProfileFile(const std::filesystem::path&) override {}

 private:
  std::filesystem::path controlsFile_;
  std::unique_ptr<readouts::ControlPublisher> controls_;
};

}  // namespace ombrelith::shell
