#pragma once

// The cloud folders clean-up: what each cloud folder keeps on this computer
// and its large downloaded files, which could go back to the cloud. The sync
// folders of this system's clients are measured; none of them can hand a
// file's local copy back, so no download is ever listed here.

#include <QObject>
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Storage/CloudFinders.h"

namespace ombrelith::ui {

class CloudFoldersModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, loading, loaded };
  using Runner = std::function<void(std::function<void()>)>;
  struct Found {
    std::vector<storage::CloudFolderUsage> usages;
    std::vector<storage::CloudFolder> unreadable;
  };
  using Finder = std::function<Found(const std::string& home, const std::string& iCloudName)>;
  using Remover = std::function<bool(const std::string& path, const std::string& home)>;

  explicit CloudFoldersModel(std::string home = {}, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setFinder(Finder finder) { finder_ = std::move(finder); }
  void setRemover(Remover remover) { remover_ = std::move(remover); }
  // Called once after every removal, after the reload.
  void setOnRemoved(std::function<void()> onRemoved) { onRemoved_ = std::move(onRemoved); }
  const std::function<void()>& onRemoved() const { return onRemoved_; }

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool confirming() const { return confirming_; }
  void setConfirming(bool confirming);
  State state() const { return state_; }
  const std::vector<storage::CloudFolderUsage>& usages() const { return usages_; }
  const std::vector<storage::CloudFolder>& unreadable() const { return unreadable_; }
  const std::set<std::string>& selected() const { return selected_; }
  bool isTicked(const std::string& path) const { return selected_.contains(path); }
  void setTicked(const std::string& path, bool ticked);
  bool isRemoving() const { return isRemoving_; }
  // Every listed download's size, summed; 0 before the first load.
  std::uint64_t downloadedBytes() const;
  std::uint64_t selectedBytes() const;

  void open();
  void load(std::function<void()> then = {});
  void removeSelected(std::function<void(std::string)> toast);

  // The live finder: every cloud folder measured, the unreadable ones apart.
  static Found find(const std::string& home, const std::string& iCloudName);

 signals:
  void changed();
  void presentedChanged();

 private:
  std::string home_;
  Runner runner_;
  Finder finder_;
  Remover remover_;
  std::function<void()> onRemoved_;
  bool isPresented_ = false;
  bool confirming_ = false;
  State state_ = State::idle;
  std::vector<storage::CloudFolderUsage> usages_;
  std::vector<storage::CloudFolder> unreadable_;
  std::set<std::string> selected_;
  bool isRemoving_ = false;
};

}  // namespace ombrelith::ui
