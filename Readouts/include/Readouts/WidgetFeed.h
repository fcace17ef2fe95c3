#pragma once

// The app's writer of the widget snapshot file. Every live snapshot is
// offered to it: it keeps the per-minute CPU means, builds a widget record,
// lets its throttle decide, writes the file atomically and, when the decision
// says so, runs the reload callback that tells the widget program to read the
// file again. Today's figures go into the file as soon as they change.
//
// Everything but fileURL runs on the main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Paths.h"
#include "Core/Records/Snapshot.h"
#include "Readouts/WidgetSnapshot.h"
#include "Readouts/WidgetThrottle.h"

namespace ombrelith::readouts {

class WidgetFeed {
 public:
  // The folder an application group shares, or nothing when there is none.
  using ContainerLookup = std::function<std::optional<std::filesystem::path>(const std::string& groupIdentifier)>;

  // Where the widget file lives: "widget-snapshot.json" directly inside the
  // group's folder. Absent without a team identifier (the lookup is
  // then not asked) or when the lookup has no folder. Safe on any thread.
  static std::optional<std::filesystem::path> fileURL(const std::optional<std::string>& teamID,
                                                      const ContainerLookup& containerURL);

  // The lookup on this system: every group of the user shares the one group
  // folder of the data folder ($XDG_DATA_HOME/Ombrelith/Group).
  static ContainerLookup groupContainerLookup(core::EnvironmentLookup env = core::processEnvironment());

  // Reads and writes nothing until offered a snapshot.
  WidgetFeed(std::filesystem::path fileURL, WidgetPublishPolicy policy, std::function<void()> reload);

  // Offers one snapshot; the throttle's decision comes back.
  WidgetThrottle::Decision consider(const core::Snapshot& snapshot);

  // Today's figures: written at once, with the last record's other figures,
  // and the widgets reloaded, outside the throttle. Before any write they are
  // kept for the first record.
  void updateToday(const WidgetSnapshot::Today& today);

  const std::filesystem::path& fileURL() const { return fileURL_; }
  const WidgetThrottle& throttle() const { return throttle_; }
  const MinuteMeans& history() const { return history_; }
  const std::optional<WidgetSnapshot::Today>& today() const { return today_; }
  // The last record that reached the file in this run.
  const std::optional<WidgetSnapshot>& lastWritten() const { return lastWritten_; }

 private:
  bool write(const WidgetSnapshot& record);
  bool attemptedWithin(core::Date now) const;

  std::filesystem::path fileURL_;
  WidgetThrottle throttle_;
  MinuteMeans history_{static_cast<std::int64_t>(WidgetSnapshot::historyLength)};
  std::optional<WidgetSnapshot::Today> today_;
  std::optional<WidgetSnapshot> lastWritten_;
  // When the last write was tried, whether or not it succeeded: failed
  // writes are retried no more often than writes are made.
  std::optional<core::Date> lastAttemptAt_;
  std::function<void()> reload_;
  bool writeFailureLogged_ = false;  // until a write succeeds again
};

}  // namespace ombrelith::readouts
