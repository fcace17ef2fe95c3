/*
 * Keeps the lists of external and network drives and the NFS call rate for the storage cards, and
 * words the texts they show. Slow queries run through runner_ on a worker, and their results are
 * posted back to the interface thread, where all members are read and changed. Each job carries
 * the generation it began in, and useSource() raises that number, so answers from a replaced
 * source are dropped. The setters signal only real changes. The mount watcher calls refresh()
 * whenever the mount table changes, and NFS rates come from pairs of successive counter readings.
 */
#include "UI/Shared/Storage/MountedDrivesModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/MountTableWatch.h"

namespace ombrelith::ui {

namespace {

template <class Work>
void backOnInterfaceThread(QPointer<MountedDrivesModel> model, Work work) {
  // The call is queued on the application object, not the model, because the model may be
  // destroyed while the worker runs. The QPointer is tested only inside the queued call, on the
  // interface thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, work = std::move(work)]() mutable {
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

// The mount table's priority event through the event loop (Qt's exception
// notifier polls for it).
class LiveMountTableWatcher final : public MountWatching {
 public:
  LiveMountTableWatcher(core::UniqueFd fd, std::function<void()> changed)
      : fd_(std::move(fd)), notifier_(fd_.get(), QSocketNotifier::Exception) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [changed = std::move(changed)] { changed(); });
  }

 private:
  // Must stay declared before the notifier: members are built in order and destroyed in reverse,
  // so the notifier gets an open descriptor and is gone before it closes.
  core::UniqueFd fd_;
  QSocketNotifier notifier_;
};

// Puts the separator between parts only: "nas" and "SMB" become "nas · SMB", while a single part
// stays bare.
std::string joinedDriveParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  }
  return out;
}

}  // namespace

std::unique_ptr<MountWatching> liveMountWatcher(std::function<void()> changed) {
  auto fd = platform::openMountTableWatch();
  if (!fd) {
    // exchange() returns the old value, so only the first failure finds false and logs; later ones
    // stay quiet. The caller gets null and goes on without live updates.
    static std::atomic<bool> logged = false;
    if (!logged.exchange(true))
      core::logger("ui", "drives")
          ->warn("mounts are not watched: the mount table could not be opened: {}", std::strerror(fd.error()));
    return nullptr;
  }
  return std::make_unique<LiveMountTableWatcher>(std::move(*fd), std::move(changed));
}

namespace MountedDrivesText {

// Model and connection are left out when unknown, so an unplugged drive may show just its
// last-seen date and format.
std::string statusLine(const core::ExternalDrive& drive) {
  std::vector<std::string> parts;
  parts.push_back(drive.isConnected ? uiText("Plugged in") : uiText("Last seen %@", cardDateText(drive.lastSeen)));
  if (drive.model) parts.push_back(*drive.model);
  if (drive.connection) parts.push_back(*drive.connection);
  parts.push_back(drive.format);
  return joinedDriveParts(parts);
}

std::string healthLabel(core::ExternalDrive::Health health) {
  using H = core::ExternalDrive::Health;
  switch (health) {
    case H::good:
      return uiText("Good");
    case H::wearing:
      return uiText("Wearing out");
    case H::failing:
      return uiText("Reports a problem");
    case H::notReported:
      break;
  }
  return uiText("Health not reported");
}

// The share of life used is preferred when the drive gave one; otherwise good and wearing fall
// back to the SMART wording. A failing drive gets the backup advice whatever its percentage.
std::string healthHelp(const core::ExternalDrive& drive) {
  using H = core::ExternalDrive::Health;
  switch (drive.health) {
    case H::good:
    case H::wearing:
      if (drive.percentUsed)
        return uiText("The drive's own report: %@ of its rated life used.",
                      core::Formatters::percent(static_cast<double>(*drive.percentUsed), 0));
      return uiText("The drive's own SMART status, when it was last plugged in.");
    case H::failing:
      return uiText("The drive itself says something's wrong. Back it up now.");
    case H::notReported:
      break;
  }
  return uiText("This connection doesn't pass on the drive's own report, which is usual for USB enclosures.");
}

std::string spaceText(const core::DriveSpace& space) {
  return uiText("%@ free of %@", core::Formatters::bytes(space.availableBytes),
                core::Formatters::bytes(space.totalBytes));
}

std::string shareLine(const core::NetworkDrive& drive) {
  std::vector<std::string> parts;
  if (drive.server) parts.push_back(*drive.server);
  parts.push_back(core::NetworkDrive::title(drive.kind));
  return joinedDriveParts(parts);
}

// Returns at most two notes: one for NFS, whose counters cover all shares together, and one naming
// the other kinds present. With two SMB shares and one NFS share, both notes appear and SMB is
// named once. No shares give no notes.
std::vector<std::string> notes(const std::vector<core::NetworkDrive>& network,
                               const std::optional<core::NFSCounters::Rate>& rate) {
  using K = core::NetworkDrive::Kind;
  auto present = [&](K kind) {
    return std::any_of(network.begin(), network.end(), [kind](const auto& drive) { return drive.kind == kind; });
  };
  std::vector<std::string> out;
  const std::string system = core::systemName();
  if (present(K::nfs)) {
    if (!rate)
      out.push_back(uiText(
          "NFS activity shows after a second reading, about 10 seconds. %@ doesn't count it per share.", system));
    else
      out.push_back(uiText("NFS shares together, calls a second: reads %@, writes %@. %@ doesn't count them per share.",
                           core::Formatters::number(rate->reads, 0), core::Formatters::number(rate->writes, 0),
                           system));
  }
  std::vector<std::string> others;
  // Walking a fixed list of kinds, rather than the drives, gives a steady order and names each
  // kind once.
  for (K kind : {K::smb, K::afp, K::webdav, K::other})
    if (present(kind)) others.push_back(core::NetworkDrive::title(kind));
  if (!others.empty())
    out.push_back(uiText("How busy they are can't be shown for %@: %@ doesn't report activity for these shares.",
                         core::Formatters::andList(others), system));
  return out;
}

}  // namespace MountedDrivesText

// The runner and clock set here are the live ones: the global thread pool and the reference clock.
// No source is queried and no watch started until another method is called.
MountedDrivesModel::MountedDrivesModel(std::shared_ptr<core::MountedDriveSource> source, MountWatcherFactory watchers,
                                       QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      watchers_(std::move(watchers)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      clock_([] { return core::ReferenceClock::now(); }) {}

void MountedDrivesModel::setExternal(std::vector<core::ExternalDrive> drives) {
  // An equal list emits nothing, which spares the cards from rebuilding their rows after each
  // refresh that found no change.
  if (drives == external_) return;
  external_ = std::move(drives);
  emit externalChanged();
}

void MountedDrivesModel::setNetwork(std::vector<core::NetworkDrive> drives) {
  if (drives == network_) return;
  network_ = std::move(drives);
  emit networkChanged();
}

void MountedDrivesModel::setRate(std::optional<core::NFSCounters::Rate> rate) {
  if (rate == nfsRate_) return;
  nfsRate_ = rate;
  emit nfsRateChanged();
}

void MountedDrivesModel::useSource(std::shared_ptr<core::MountedDriveSource> source, bool watchingMounts) {
  source_ = std::move(source);
  // Makes every job still running stale: its result arrives with the old number and is ignored.
  ++generation_;
  // A running load would normally clear this flag, but its result is now ignored. Left set, it
  // would make loadNetwork() wait forever for a load that never reports.
  networkLoading_ = false;
  networkAgain_ = false;
  // Callbacks waiting on the old source are dropped without being called.
  afterNetwork_.clear();
  setExternal({});
  setNetwork({});
  setRate(std::nullopt);
  lastCounters_.reset();
  // The old watch goes before a new one is made: never two at once.
  watcher_.reset();
  if (watchingMounts && watchers_) {
    QPointer<MountedDrivesModel> self(this);
    watcher_ = watchers_([self] {
      if (self) self->refresh();
    });
  }
}

void MountedDrivesModel::refresh() {
  loadExternal();
  loadNetwork();
}

// Calls are not merged here: each starts its own job, unlike loadNetwork().
void MountedDrivesModel::loadExternal() {
  if (!source_) return;
  QPointer<MountedDrivesModel> self(this);
  // The job holds its own shared pointer, so the source stays alive until the query ends even if
  // useSource() replaces it meanwhile.
  runner_([self, source = source_, generation = generation_] {
    auto drives = source->externalDrives();
    backOnInterfaceThread(self, [generation, drives = std::move(drives)](MountedDrivesModel& model) mutable {
      if (generation == model.generation_) model.setExternal(std::move(drives));
    });
  });
}

void MountedDrivesModel::loadNetwork(std::function<void()> then) {
  if (!source_) return;
  // Queued before the check for a running load, so a callback that comes during one is also kept.
  if (then) afterNetwork_.push_back(std::move(then));
  if (networkLoading_) {
    // Any number of calls during a load lead to just one more pass. Three calls while one runs set
    // this flag three times, and a single second load follows.
    networkAgain_ = true;
    return;
  }
  networkLoading_ = true;
  QPointer<MountedDrivesModel> self(this);
  runner_([self, source = source_, generation = generation_] {
    auto drives = source->networkDrives();
    backOnInterfaceThread(self, [generation, drives = std::move(drives)](MountedDrivesModel& model) mutable {
      if (generation != model.generation_) return;
      model.networkLoading_ = false;
      model.setNetwork(std::move(drives));
      // The list just read may predate the latest request, so the load runs again, and the
      // callbacks wait until a pass ends with no newer request.
      if (model.networkAgain_) {
        model.networkAgain_ = false;
        model.loadNetwork();
        return;
      }
      // The callbacks are moved out first because one of them may call loadNetwork() and add to
      // the member while this loop runs.
      auto waiting = std::move(model.afterNetwork_);
      model.afterNetwork_.clear();
      for (auto& each : waiting) each();
    });
  });
}

void MountedDrivesModel::forget(const core::ExternalDrive& drive) {
  if (!source_) return;
  QPointer<MountedDrivesModel> self(this);
  runner_([self, source = source_, generation = generation_, id = drive.id] {
    source->forget(id);
    backOnInterfaceThread(self, [generation, id](MountedDrivesModel& model) {
      if (generation != model.generation_) return;
      // Edits a copy so that setExternal() can compare it with the current list. If the drive is
      // already gone from the list, the two are equal and no signal is sent.
      auto drives = model.external_;
      std::erase_if(drives, [&id](const core::ExternalDrive& each) { return each.id == id; });
      model.setExternal(std::move(drives));
    });
  });
}

// Works from the network list already loaded, so a sample taken before loadNetwork() has delivered
// finds no NFS share and just clears the rate.
void MountedDrivesModel::sampleNFS() {
  const bool anyNFS = std::any_of(network_.begin(), network_.end(), [](const core::NetworkDrive& drive) {
    return drive.kind == core::NetworkDrive::Kind::nfs;
  });
  if (!anyNFS || !source_) {
    setRate(std::nullopt);
    // Dropping the base means that when an NFS share returns, its first rate isn't worked out from
    // an old reading.
    lastCounters_.reset();
    return;
  }
  QPointer<MountedDrivesModel> self(this);
  runner_([self, source = source_, generation = generation_] {
    auto counters = source->nfsCounters();
    backOnInterfaceThread(self, [generation, counters](MountedDrivesModel& model) {
      if (generation == model.generation_) model.takeCounters(counters);
    });
  });
}

void MountedDrivesModel::takeCounters(std::optional<core::NFSCounters> counters) {
  if (!counters) {
    // Without counters there is neither a rate to show nor a base to trust, so the next good
    // reading starts over.
    setRate(std::nullopt);
    lastCounters_.reset();
    return;
  }
  // Taken after the counters arrived.
  const core::Date now = clock_();
  // The first reading only sets the base.
  if (lastCounters_)
    setRate(core::NFSCounters::rate(lastCounters_->counters, *counters,
                                    std::chrono::duration<double>(now - lastCounters_->at).count()));
  // Each reading becomes the base for the next, so a rate covers only the time between two
  // readings. Readings at 0, 10 and 20 seconds give no rate, then one for 0 to 10, then one for 10
  // to 20.
  lastCounters_ = Reading{*counters, now};
}

}  // namespace ombrelith::ui
