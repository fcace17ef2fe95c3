#pragma once

// The Security page: the computer's protections, the apps' permissions, the
// system and kernel extensions and the browser extensions, all read through
// one security source; the hub rebuilds the model over each new source. The
// checkup shares the protections: a reading younger than 600 seconds is
// handed out again instead of reading once more. Everything here is touched
// on the interface thread; the reads run through the runner and their
// results come back to the interface thread.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/Extensions.h"
#include "Core/Privacy/PrivacyPermissions.h"
#include "Core/Privacy/SecuritySettings.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class SecuritySource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class SecurityModel final : public SourcedPageModel<core::SecuritySource> {
  Q_OBJECT

 public:
  static constexpr double reuseSeconds = 600;

  // Runs one blocking read off the interface thread; the global thread pool
  // unless replaced.
  using Runner = std::function<void(std::function<void()>)>;
  using Clock = std::function<core::Date()>;
  using PermissionGroup = std::pair<core::PermissionKind, std::vector<core::AppPermission>>;

  explicit SecurityModel(std::shared_ptr<core::SecuritySource> source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Absent until the first read; a later read replaces, never clears.
  const std::optional<core::SecuritySettings>& settings() const { return settings_; }
  const std::optional<core::PermissionsReading>& permissions() const { return permissions_; }
  const std::optional<std::vector<core::SystemExtensionItem>>& systemExtensions() const { return systemExtensions_; }
  const std::optional<core::BrowserExtensionsReading>& browsers() const { return browsers_; }
  const std::optional<core::Date>& settingsReadAt() const { return settingsReadAt_; }

  // Reads all four afresh, side by side, and stores them in the order
  // protections, permissions, system extensions, browser extensions, a
  // reading that comes early waiting for those before it. `done` is called
  // once all four are stored.
  void load(std::function<void()> done = {});

  // The protections for the checkup: the held ones when read less than 600
  // seconds before `now`, otherwise a new read, stored with `now` as its time.
  void currentSettings(core::Date now, std::function<void(core::SecuritySettings)> answer);

  // The rows by kind, in the kinds' order, empty kinds left out; within a
  // kind the allowed rows first, then by the lower-cased name.
  static std::vector<PermissionGroup> groupPermissions(const std::vector<core::AppPermission>& rows,
                                                       const std::function<std::string(const core::AppPermission&)>& name);

 signals:
  void settingsChanged();
  void permissionsChanged();
  void systemExtensionsChanged();
  void browsersChanged();

 private:
  struct Load;
  void storeSettings(core::SecuritySettings settings, core::Date readAt);
  void flush(const std::shared_ptr<Load>& load);

  std::optional<core::SecuritySettings> settings_;
  std::optional<core::PermissionsReading> permissions_;
  std::optional<std::vector<core::SystemExtensionItem>> systemExtensions_;
  std::optional<core::BrowserExtensionsReading> browsers_;
  std::optional<core::Date> settingsReadAt_;
  Runner runner_;
  Clock clock_;
};

}  // namespace ombrelith::ui
