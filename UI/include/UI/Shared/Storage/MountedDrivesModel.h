#pragma once

// The external and network drives of the Disk tab's drive cards: the lists
// are read when a card comes on screen and after every mount or unmount
// while mount watching is on; the NFS client's call rate is sampled every
// 10 seconds while the network card is on screen. The source blocks, so its
// calls run on the runner and land back here; a source replaced meanwhile
// makes their answers stale.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/NetworkDrives.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::ui {

// A mount watch: while it lives it calls its handler, on the interface
// thread, after each mount or unmount.
class MountWatching {
 public:
  virtual ~MountWatching() = default;
};
using MountWatcherFactory = std::function<std::unique_ptr<MountWatching>(std::function<void()> changed)>;
// The mount table's change events, through the interface thread's event
// loop; none when the table cannot be opened (logged once).
std::unique_ptr<MountWatching> liveMountWatcher(std::function<void()> changed);

namespace MountedDrivesText {
// "Plugged in" or "Last seen <date>", the model, the connection and the
// format, joined by " · ".
std::string statusLine(const core::ExternalDrive& drive);
std::string healthLabel(core::ExternalDrive::Health health);
std::string healthHelp(const core::ExternalDrive& drive);
// "%@ free of %@".
std::string spaceText(const core::DriveSpace& space);
// The server (when known) and the kind's title, joined by " · ".
std::string shareLine(const core::NetworkDrive& drive);
// The notes under the network list: the NFS call rate, then the kinds whose
// activity cannot be shown.
std::vector<std::string> notes(const std::vector<core::NetworkDrive>& network,
                               const std::optional<core::NFSCounters::Rate>& rate);
}  // namespace MountedDrivesText

class MountedDrivesModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using Clock = std::function<core::Date()>;
  static constexpr int nfsSampleSeconds = 10;

  explicit MountedDrivesModel(std::shared_ptr<core::MountedDriveSource> source,
                              MountWatcherFactory watchers = liveMountWatcher, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  const std::shared_ptr<core::MountedDriveSource>& source() const { return source_; }

  // Replaces the source, empties the lists and the NFS rate, and watches
  // mounts (replacing any earlier watch) or stops watching them.
  void useSource(std::shared_ptr<core::MountedDriveSource> source, bool watchingMounts);
  bool isWatchingMounts() const { return watcher_ != nullptr; }

  // Reads both lists again (what a mount or unmount does).
  void refresh();
  void loadExternal();
  // Reads the network shares; a read still running is followed by one more
  // instead of a second at once, so a share that hangs holds one read.
  // `then` runs once the list is in.
  void loadNetwork(std::function<void()> then = {});
  // Forgets a drive that is not plugged in: the source drops it, then the
  // list does.
  void forget(const core::ExternalDrive& drive);
  // One pass of the NFS sampling: without an NFS share the rate is cleared;
  // else the counters are read and the rate taken against the last reading.
  void sampleNFS();

  const std::vector<core::ExternalDrive>& external() const { return external_; }
  const std::vector<core::NetworkDrive>& network() const { return network_; }
  const std::optional<core::NFSCounters::Rate>& nfsRate() const { return nfsRate_; }

 signals:
  void externalChanged();
  void networkChanged();
  void nfsRateChanged();

 private:
  struct Reading {
    core::NFSCounters counters;
    core::Date at;
  };
  void setExternal(std::vector<core::ExternalDrive> drives);
  void setNetwork(std::vector<core::NetworkDrive> drives);
  void setRate(std::optional<core::NFSCounters::Rate> rate);
  void takeCounters(std::optional<core::NFSCounters> counters);

  std::shared_ptr<core::MountedDriveSource> source_;
  MountWatcherFactory watchers_;
  std::unique_ptr<MountWatching> watcher_;
  std::vector<core::ExternalDrive> external_;
  std::vector<core::NetworkDrive> network_;
  std::optional<core::NFSCounters::Rate> nfsRate_;
  std::optional<Reading> lastCounters_;
  std::uint64_t generation_ = 0;
  bool networkLoading_ = false;
  bool networkAgain_ = false;
  std::vector<std::function<void()>> afterNetwork_;
  Runner runner_;
  Clock clock_;
};

}  // namespace ombrelith::ui
