#pragma once

// What the system could free by itself: cloud files kept downloaded on this
// computer (which the user may hand back to the cloud, keeping them there)
// and the local backup snapshots (listed only). Neither exists on this
// system: the lists come back empty and a removal always refuses, so the
// sheet shows its empty texts.

#include <QObject>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/CloudFinders.h"

namespace ombrelith::ui {

class PurgeableModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, loading, loaded, noAccess };
  using Runner = std::function<void(std::function<void()>)>;
  using Finder = std::function<std::expected<std::vector<storage::ICloudDownload>, storage::ProtectedFolderError>(
      const std::string& home, const std::string& place)>;
  using SnapshotLister = std::function<std::vector<core::Date>()>;
  using Evicter = std::function<bool(const std::string& path, const std::string& home)>;

  // Looks in `home` (the user's home folder when empty).
  explicit PurgeableModel(std::string home = {}, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setFinder(Finder finder) { finder_ = std::move(finder); }
  void setSnapshotLister(SnapshotLister lister) { snapshotLister_ = std::move(lister); }
  void setEvicter(Evicter evict) { evict_ = std::move(evict); }
  // Called once after every removal, after the reload.
  void setOnMoved(std::function<void()> onMoved) { onMoved_ = std::move(onMoved); }
  const std::function<void()>& onMoved() const { return onMoved_; }

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool confirming() const { return confirming_; }
  void setConfirming(bool confirming);
  State state() const { return state_; }
  const std::vector<storage::ICloudDownload>& downloads() const { return downloads_; }
  const std::vector<core::Date>& snapshots() const { return snapshots_; }
  const std::set<std::string>& selected() const { return selected_; }
  void setSelected(std::set<std::string> selected);
  bool isSelected(const std::string& path) const { return selected_.contains(path); }
  void setTicked(const std::string& path, bool ticked);
  bool isRemoving() const { return isRemoving_; }
  std::uint64_t selectedBytes() const;

  void open();
  // `then` runs once this load's answer is applied.
  void load(std::function<void()> then = {});
  // Removes the ticked downloads; ignored while a removal runs.
  void remove(std::function<void(std::string)> toast);

  static std::string resultText(std::uint64_t bytes, std::int64_t failures);

 signals:
  void changed();
  void presentedChanged();

 private:
  void setState(State state);

  std::string home_;
  Runner runner_;
  Finder finder_;
  SnapshotLister snapshotLister_;
  Evicter evict_;
  std::function<void()> onMoved_;
  bool isPresented_ = false;
  bool confirming_ = false;
  State state_ = State::idle;
  std::vector<storage::ICloudDownload> downloads_;
  std::vector<core::Date> snapshots_;
  std::set<std::string> selected_;
  bool isRemoving_ = false;
};

}  // namespace ombrelith::ui
