/*
 * Shows the audio of running apps as rows, one per settings key, and applies volume, mute and
 * output choices to them at once while the slow calls to the audio source go through the runner. A
 * refresh reads the source in a task and posts the result to the application's thread, where only
 * the newest reading is accepted. A change alters the shown row, then joins the queue of its key,
 * which has one change under way at a time. When it finishes, the next one starts, and a failure
 * also brings a fresh reading. The tasks themselves leave rows, queues and flags alone.
 */
#include "UI/Shared/Audio/PerAppAudioModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <unordered_map>

#include "Core/Records/Snapshot.h"

namespace ombrelith::ui {

namespace {

// What a model that was never refreshed holds: nothing, and every change
// accepted without effect.
class NoAudioSource final : public core::AudioSource {
 public:
  std::vector<core::AudioClient> clients() override { return {}; }
  std::expected<void, core::AudioChangeFailure> setVolume(double, std::int32_t) override { return {}; }
  std::expected<void, core::AudioChangeFailure> setMuted(bool, std::int32_t) override { return {}; }
  std::expected<void, core::AudioChangeFailure> setOutputDevice(const std::optional<std::string>&,
                                                                std::int32_t) override {
    return {};
  }
  std::expected<void, core::AudioChangeFailure> reset(std::int32_t) override { return {}; }
  std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> outputDevices() override {
    return std::vector<core::AudioOutputDevice>{};
  }
  void setEnabled(bool) override {}
};

}  // namespace

PerAppAudioModel::PerAppAudioModel(Runner runner, QObject* parent)
    : QObject(parent), runner_(std::move(runner)), source_(std::make_shared<NoAudioSource>()) {}

// ---- Reading -------------------------------------------------------------------

void PerAppAudioModel::refresh(std::shared_ptr<core::AudioSource> source) {
  if (!source) return;
  source_ = std::move(source);
  // A result is used only if its number is still the latest. With readings 4 and 5 under way, 4 is
  // dropped even if it arrives last, so an old list can't replace a newer one.
  const std::uint64_t generation = ++refreshes_;
  QPointer<PerAppAudioModel> self(this);
  auto task = [self, generation, source = source_] {
    auto clients = source->clients();
    auto devices = source->outputDevices();
    std::vector<core::AudioOutputDevice> listed =
        devices ? std::move(*devices) : std::vector<core::AudioOutputDevice>{};
    // With the application object as receiver the result is handled in its thread, from the event
    // loop, even when the task ran inline. The model may be gone by then, which is why the guarded
    // pointer is tested.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, clients = std::move(clients), listed = std::move(listed)]() mutable {
          if (!self || generation != self->refreshes_) return;
          auto rows = rowsFrom(std::move(clients));
          // A row with changes still on their way keeps what the user set;
          // the source answers with it once they have landed.
          for (auto& row : rows) {
            if (!self->queues_.contains(row.key)) continue;
            const auto shown = std::find_if(self->rows_.begin(), self->rows_.end(),
                                            [&](const Row& each) { return each.key == row.key; });
            if (shown != self->rows_.end()) row.client = shown->client;
          }
          self->setDevices(std::move(listed));
          const bool permission =
              std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.client.needsPermission; });
          self->setRows(std::move(rows));
          // A reading can raise this flag but not lower it; it is cleared by a change that went
          // through, in finished.
          if (permission) self->setNeedsPermission(true);
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(task));
  else
    task();
}

// Merges clients that share a settings key into one row. Sorting by pid first makes the lowest pid
// the row's client, whatever order the source used: pids 40 and 12 under one key give a row with
// client 12 and pids 12, 40.
std::vector<PerAppAudioModel::Row> PerAppAudioModel::rowsFrom(std::vector<core::AudioClient> clients) {
  std::stable_sort(clients.begin(), clients.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  std::vector<Row> rows;
  std::unordered_map<std::string, std::size_t> byKey;
  for (auto& client : clients) {
    const auto [at, added] = byKey.emplace(client.settingsKey, rows.size());
    if (added) {
      rows.push_back({client.settingsKey, {client.pid}, std::move(client)});
    } else {
      rows[at->second].pids.push_back(client.pid);
    }
  }
  return rows;
}

// Tries the closest match first: the app that owns the sampled process, then the system group,
// then an app whose id or bundle id equals the client's. Without a snapshot, or when nothing
// matches, the name is made from the client alone.
core::AppIdentity PerAppAudioModel::identity(const core::AudioClient& client, const core::Snapshot* snapshot) {
  if (snapshot) {
    const auto sample = std::find_if(snapshot->processes.begin(), snapshot->processes.end(),
                                     [&](const auto& p) { return p.pid == client.pid; });
    if (sample != snapshot->processes.end()) {
      const auto app = std::find_if(snapshot->apps.begin(), snapshot->apps.end(),
                                    [&](const auto& a) { return a.app.id == sample->app; });
      if (app != snapshot->apps.end()) return app->app;
    }
    if (snapshot->systemPIDs.contains(client.pid)) {
      const auto system = std::find_if(snapshot->apps.begin(), snapshot->apps.end(),
                                       [](const auto& a) { return a.app.kind == core::AppIdentity::Kind::system; });
      return system != snapshot->apps.end() ? system->app : core::AppIdentity::system();
    }
    const auto named = std::find_if(snapshot->apps.begin(), snapshot->apps.end(), [&](const auto& a) {
      return a.app.id == client.app || (a.app.bundleID && *a.app.bundleID == client.app);
    });
    if (named != snapshot->apps.end()) return named->app;
  }
  std::string name;
  // A key that is a path gives its last part, so /usr/bin/player becomes player; an app id
  // starting with other: gives a name such as PID 4312.
  if (client.settingsKey.starts_with("/")) {
    name = client.settingsKey.substr(client.settingsKey.find_last_of('/') + 1);
  } else if (client.app.starts_with("other:")) {
    name = "PID " + std::to_string(client.pid);
  } else {
    name = client.app;
  }
  return {client.app, std::move(name), std::nullopt, "", core::AppIdentity::Kind::other};
}

// ---- Changes -------------------------------------------------------------------

void PerAppAudioModel::update(const Row& row, const std::function<void(core::AudioClient&)>& change) {
  // Working on a copy lets setRows compare it with the old list and signal only a real difference.
  // The key finds the row even after a refresh; if it is gone, nothing changes here, yet the
  // caller still sends the change.
  auto rows = rows_;
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& each) { return each.key == row.key; });
  if (found == rows.end()) return;
  change(found->client);
  found->client.needsPermission = false;
  setRows(std::move(rows));
}

// The row is shown as unmuted too, but only a volume change is queued. It carries the pid of the
// row handed in and the source current at this moment, so a later refresh with another source
// doesn't redirect it.
void PerAppAudioModel::setVolume(double volume, const Row& shown) {
  // A copy: `shown` may be one of the rows the update replaces.
  const Row row = shown;
  update(row, [volume](core::AudioClient& client) {
    client.volume = volume;
    client.isMuted = false;
  });
  send(row.key, {Change::Kind::volume, volume, false, std::nullopt, row.client.pid, source_});
}

void PerAppAudioModel::setMuted(bool muted, const Row& shown) {
  // A copy: `shown` may be one of the rows the update replaces.
  const Row row = shown;
  update(row, [muted](core::AudioClient& client) { client.isMuted = muted; });
  send(row.key, {Change::Kind::muted, 1, muted, std::nullopt, row.client.pid, source_});
}

void PerAppAudioModel::setOutputDevice(const std::optional<std::string>& uid, const Row& shown) {
  // A copy: `shown` may be one of the rows the update replaces.
  const Row row = shown;
  update(row, [&uid](core::AudioClient& client) { client.outputDeviceUID = uid; });
  send(row.key, {Change::Kind::output, 1, false, uid, row.client.pid, source_});
}

void PerAppAudioModel::reset(const Row& shown) {
  // A copy: `shown` may be one of the rows the update replaces.
  const Row row = shown;
  update(row, [](core::AudioClient& client) {
    const auto untouched = core::AudioAppSetting::untouched();
    client.volume = untouched.volume;
    client.isMuted = false;
    client.outputDeviceUID.reset();
  });
  send(row.key, {Change::Kind::reset, 1, false, std::nullopt, row.client.pid, source_});
}

void PerAppAudioModel::send(const std::string& key, Change change) {
  // Indexing creates the queue if the key has none. Until startNext erases it, its presence tells
  // refresh to keep the row's shown values.
  Queue& queue = queues_[key];
  // A volume still waiting is replaced by the newer one: only the last
  // value of a drag matters, and the order of the row's changes is kept.
  if (change.kind == Change::Kind::volume && !queue.waiting.empty() &&
      queue.waiting.back().kind == Change::Kind::volume && queue.waiting.back().source == change.source)
    queue.waiting.back() = std::move(change);
  else
    queue.waiting.push_back(std::move(change));
  if (!queue.running) startNext(key);
}

// Callers must make sure that no change of this key is under way, since that is not checked here.
// It is what keeps the changes of a key in order.
void PerAppAudioModel::startNext(const std::string& key) {
  auto found = queues_.find(key);
  if (found == queues_.end()) return;
  Queue& queue = found->second;
  if (queue.waiting.empty()) {
    queues_.erase(found);
    return;
  }
  Change change = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  queue.running = true;
  QPointer<PerAppAudioModel> self(this);
  auto task = [self, key, change = std::move(change)] {
    std::expected<void, core::AudioChangeFailure> outcome;
    switch (change.kind) {
      case Change::Kind::volume:
        outcome = change.source->setVolume(change.volume, change.pid);
        break;
      case Change::Kind::muted:
        outcome = change.source->setMuted(change.muted, change.pid);
        break;
      case Change::Kind::output:
        outcome = change.source->setOutputDevice(change.uid, change.pid);
        break;
      case Change::Kind::reset:
        outcome = change.source->reset(change.pid);
        break;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key, source = change.source, outcome = std::move(outcome)]() mutable {
          if (self) self->finished(key, source, std::move(outcome));
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(task));
  else
    task();
}

void PerAppAudioModel::finished(const std::string& key, const std::shared_ptr<core::AudioSource>& source,
                                std::expected<void, core::AudioChangeFailure> outcome) {
  if (auto found = queues_.find(key); found != queues_.end()) found->second.running = false;
  if (outcome) {
    setNeedsPermission(false);
    setFailureMessage(std::nullopt);
  } else if (!outcome.error().needsPermission) {
    setFailureMessage(outcome.error().message);
  } else {
    setNeedsPermission(true);
    setFailureMessage(std::nullopt);
  }
  // With nothing waiting this erases the queue, so the reading below may overwrite the row; with
  // more changes waiting the row keeps what the user set.
  startNext(key);
  // Reading the source again undoes what the failed change showed.
  if (!outcome) refresh(source);
}

// ---- State -------------------------------------------------------------------

void PerAppAudioModel::setRows(std::vector<Row> rows) {
  // An equal list causes no signal. One refresh can still signal several times, since devices,
  // rows and the permission flag each report for themselves.
  if (rows == rows_) return;
  rows_ = std::move(rows);
  emit changed();
}

void PerAppAudioModel::setDevices(std::vector<core::AudioOutputDevice> devices) {
  if (devices == devices_) return;
  devices_ = std::move(devices);
  emit changed();
}

void PerAppAudioModel::setNeedsPermission(bool value) {
  if (value == needsPermission_) return;
  needsPermission_ = value;
  emit changed();
}

void PerAppAudioModel::setFailureMessage(std::optional<std::string> value) {
  if (value == failureMessage_) return;
  failureMessage_ = std::move(value);
  emit changed();
}

}  // namespace ombrelith::ui
