#pragma once

// The interface's view of per-app volume: one row per app playing sound (the
// processes that share a settings key), the output devices, and how the last
// change went. The tray window and the Sound page each own one and refresh
// it from the hub's audio source every 2 seconds while they show.
//
// A change shows in its row at once and goes to the source off the
// interface thread. The changes of one row reach the source one at a time,
// in the order they were made; while one runs, later volume values of that
// row collapse to the newest, so a slider drag ends on the value the user
// let go at. A failed change shows its message (or the permission note) and
// the rows are read again, which undoes the immediate update.
//
// Setters compare before they announce: a refresh that finds nothing new
// draws nothing.

#include <QObject>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/AudioSource.h"

namespace ombrelith::core {
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PerAppAudioModel : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr int refreshSeconds = 2;

  struct Row {
    std::string key;                 // the settings key the row's processes share
    std::vector<std::int32_t> pids;  // ascending
    core::AudioClient client;        // the lowest pid's: what the row shows and sends

    const std::string& id() const { return key; }
    friend bool operator==(const Row&, const Row&) = default;
  };

  // Source calls run on `runner` (at once on the calling thread when empty);
  // their answers come back to this model's thread.
  explicit PerAppAudioModel(Runner runner = {}, QObject* parent = nullptr);

  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<core::AudioOutputDevice>& devices() const { return devices_; }
  bool needsPermission() const { return needsPermission_; }
  const std::optional<std::string>& failureMessage() const { return failureMessage_; }
  // Until the first refresh, a source that has nothing and accepts every
  // change silently.
  const std::shared_ptr<core::AudioSource>& source() const { return source_; }

  // Makes `source` the model's and reads rows and devices from it. A list
  // that cannot be read is empty; nothing reaches the user. An answer older
  // than the newest refresh is dropped.
  void refresh(std::shared_ptr<core::AudioSource> source);

  void setVolume(double volume, const Row& row);
  void setMuted(bool muted, const Row& row);
  void setOutputDevice(const std::optional<std::string>& uid, const Row& row);
  void reset(const Row& row);

  // Groups clients by settings key, rows in the order of their lowest pid.
  static std::vector<Row> rowsFrom(std::vector<core::AudioClient> clients);
  // Who a row is shown as: the app its process was grouped under in the
  // snapshot, the system for a system process, an app whose id is the
  // client's app; else a name from the key ("tool" for /usr/bin/tool), "PID
  // 4711" for a process without an app, or the app id itself.
  static core::AppIdentity identity(const core::AudioClient& client, const core::Snapshot* snapshot);

  // Changes of any row sent to the source and not yet answered.
  bool hasChangesUnderWay() const { return !queues_.empty(); }

 signals:
  void changed();

 private:
  struct Change {
    enum class Kind { volume, muted, output, reset };
    Kind kind;
    double volume = 1;
    bool muted = false;
    std::optional<std::string> uid;
    std::int32_t pid = 0;
    std::shared_ptr<core::AudioSource> source;
  };
  struct Queue {
    std::deque<Change> waiting;
    bool running = false;
  };

  void update(const Row& row, const std::function<void(core::AudioClient&)>& change);
  void send(const std::string& key, Change change);
  void startNext(const std::string& key);
  void finished(const std::string& key, const std::shared_ptr<core::AudioSource>& source,
                std::expected<void, core::AudioChangeFailure> outcome);
  void setRows(std::vector<Row> rows);
  void setDevices(std::vector<core::AudioOutputDevice> devices);
  void setNeedsPermission(bool value);
  void setFailureMessage(std::optional<std::string> value);

  Runner runner_;
  std::shared_ptr<core::AudioSource> source_;
  std::vector<Row> rows_;
  std::vector<core::AudioOutputDevice> devices_;
  bool needsPermission_ = false;
  std::optional<std::string> failureMessage_;
  std::uint64_t refreshes_ = 0;
  std::map<std::string, Queue> queues_;
};

}  // namespace ombrelith::ui
