#pragma once

// A temporary group folder the way the app fills it, and a fake way to the app.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OmbrelithWidgets/Controls.h"
#include "Readouts/WidgetSnapshot.h"
#include "Testing/TestFolder.h"

namespace ombrelith::widgets::test {

struct GroupFolder {
  testing::TestFolder folder;

  // The setup over this folder, with a team identifier.
  WidgetSetup setup(std::optional<std::string> team = std::string("Ombrelith")) const {
    const auto root = folder.path();
    return WidgetSetup{std::move(team), [root](const std::string&) { return std::optional(root); }};
  }
  std::filesystem::path writeSnapshot(std::string_view bytes) const {
    return folder.write("widget-snapshot.json", bytes);
  }
  std::filesystem::path writeSnapshot(const readouts::WidgetSnapshot& snapshot) const {
    return writeSnapshot(*snapshot.encoded());
  }
  std::filesystem::path writeControls(std::string_view bytes) const {
    return folder.write("controls.json", bytes);
  }
};

// The host runs each action on a thread of its own, so several may reach
// the app at once: what they did is noted under a lock.
class FakeApp final : public AppChannel {
 public:
  std::vector<std::string> opened;
  int windowsShown = 0;
  std::optional<std::string> failure;

  std::expected<void, std::string> open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    if (failure) return std::unexpected(*failure);
    opened.push_back(url);
    return {};
  }
  std::expected<void, std::string> showMainWindow() override {
    std::lock_guard lock(mutex_);
    if (failure) return std::unexpected(*failure);
    ++windowsShown;
    return {};
  }

 private:
  std::mutex mutex_;
};

}  // namespace ombrelith::widgets::test
