#pragma once

// What the system and today widgets show, decided from the widget file the
// app writes into the shared group folder: the figures of a fresh snapshot,
// a hint that this build cannot name the folder at all, or a hint to open
// the app when the folder holds no usable, fresh snapshot. The provider only
// reads: it creates no folder, writes no file, logs nothing and keeps
// nothing between requests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Paths.h"
#include "Readouts/WidgetFeed.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::widgets {

using readouts::WidgetSnapshot;

// Where this program finds the app's files: the team identifier the build
// was given and the lookup of a group's folder.
struct WidgetSetup {
  std::optional<std::string> teamID;  // absent or empty: no folder can be named
  readouts::WidgetFeed::ContainerLookup containerURL;
  // Whether the app runs; absent when it cannot be told. Figures of an app
  // that is not running are not shown as if they were current.
  std::function<bool()> appRunning;

  // The installed program's: the build's team identifier and the user's group folder.
  static WidgetSetup installed(core::EnvironmentLookup env = core::processEnvironment());

  // "widget-snapshot.json" in the group folder, or nothing.
  std::optional<std::filesystem::path> snapshotFile() const;
  // "controls.json" beside it, or nothing.
  std::optional<std::filesystem::path> controlsFile() const;
};

// The team identifier the build was configured with; nothing when it is empty.
std::optional<std::string> teamIdentifier();

struct SystemEntry {
  struct Figures {
    WidgetSnapshot snapshot;
    friend bool operator==(const Figures&, const Figures&) = default;
  };
  struct NeedsSignedBuild {
    friend bool operator==(const NeedsSignedBuild&, const NeedsSignedBuild&) = default;
  };
  struct OpenApp {
    friend bool operator==(const OpenApp&, const OpenApp&) = default;
  };
  using State = std::variant<Figures, NeedsSignedBuild, OpenApp>;

  core::Date date;  // when the entry becomes current
  State state;

  const WidgetSnapshot* figures() const;
  friend bool operator==(const SystemEntry&, const SystemEntry&) = default;
};

class SystemWidgetProvider {
 public:
  static constexpr double staleLimit = WidgetSnapshot::staleAfter;  // 5400 s

  // The sample figures for placeholders and gallery previews, built on the
  // first call in this process and dated then.
  static const WidgetSnapshot& sampleSnapshot();

  explicit SystemWidgetProvider(WidgetSetup setup);

  // The sample figures, dated now; reads no file.
  SystemEntry placeholder(core::Date now) const;
  // The current entry; a preview that has no figures shows the sample.
  SystemEntry snapshot(core::Date now, bool isPreview) const;
  // The current entry and, for figures, the entry that turns the widget to
  // the open-the-app hint once they are stale: at the earlier of the
  // snapshot's stamp and now, plus the stale limit, so that a stamp from a
  // clock that ran ahead does not keep old figures up past the limit.
  std::vector<SystemEntry> timeline(core::Date now) const;
  // The current entry alone.
  SystemEntry entry(core::Date now) const;

  const WidgetSetup& setup() const { return setup_; }

 private:
  WidgetSetup setup_;
};

}  // namespace ombrelith::widgets
