#pragma once

// The Messages attachments clean-up: every file below the Messages
// attachments folder, narrowed by age, kind and size, and every attachment
// that matches moved to the Trash after one confirmation, one at a time and
// only inside that folder. Nothing fills that folder on this system: live,
// the folder is missing and the sheet says so.

#include <QObject>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/CleanupScope.h"
#include "Storage/FolderFinders.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::ui {

class MessagesCleanupModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, loading, loaded, noAccess, notFound };
  using Runner = std::function<void(std::function<void()>)>;
  using Trasher = std::shared_ptr<const storage::StorageTrashing>;
  using Finder = std::function<std::expected<std::vector<storage::MessageAttachment>, storage::MessagesAttachmentsError>(
      const std::filesystem::path& folder)>;
  struct Progress {
    std::int64_t done = 0;
    std::int64_t total = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
  };

  // The choices the sheet offers, in order.
  static const std::vector<std::optional<std::int64_t>>& ageChoices();
  static const std::vector<std::optional<storage::MessageAttachment::Kind>>& kindChoices();
  static const std::vector<std::uint64_t>& sizeChoices();
  static std::string ageTitle(std::optional<std::int64_t> days);
  static std::string kindTitle(std::optional<storage::MessageAttachment::Kind> kind);
  static std::string sizeTitle(std::uint64_t minimumBytes);
  static std::string singularKindTitle(storage::MessageAttachment::Kind kind);

  // Looks in `home` (the user's home folder when empty).
  explicit MessagesCleanupModel(std::string home = {}, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setFinder(Finder finder) { finder_ = std::move(finder); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  // Called once at the end of every move run, after the reload.
  void setOnMoved(std::function<void()> onMoved) { onMoved_ = std::move(onMoved); }
  const std::function<void()>& onMoved() const { return onMoved_; }

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool confirming() const { return confirming_; }
  void setConfirming(bool confirming);
  const storage::CleanupScope& scope() const { return scope_; }
  State state() const { return state_; }
  const std::vector<storage::MessageAttachment>& all() const { return all_; }
  const std::vector<storage::MessageAttachment>& matching() const { return matching_; }
  std::uint64_t matchingBytes() const { return matchingBytes_; }
  const std::optional<Progress>& moving() const { return moving_; }
  const storage::MessageAttachmentFilter& filter() const { return filter_; }
  // Every assignment filters again, the same filter too (the age cut-off
  // moves with the clock).
  void setFilter(storage::MessageAttachmentFilter filter);

  std::uint64_t totalBytes() const;
  std::string confirmationTitle() const;
  // "Attachments on this computer: {count} · {size}", then each kind's total,
  // largest first.
  std::string summaryLine() const;

  void open();
  // Scans the folder again; `then` runs once this load's answer is applied.
  void load(std::function<void()> then = {});
  // Moves every matching attachment; ignored while a move runs or with
  // nothing matching.
  void moveMatching(Trasher trasher, std::function<void(std::string)> toast);

  static std::string resultText(std::uint64_t freed, std::int64_t failures);

 signals:
  void changed();
  void presentedChanged();

 private:
  struct Run;
  void refilter();
  std::string makeSummary() const;
  void step(const std::shared_ptr<Run>& run);
  void setState(State state);
  void setMoving(std::optional<Progress> moving);

  std::string home_;
  Runner runner_;
  Finder finder_;
  std::function<core::Date()> now_;
  std::function<void()> onMoved_;
  bool isPresented_ = false;
  bool confirming_ = false;
  storage::CleanupScope scope_;
  State state_ = State::idle;
  std::vector<storage::MessageAttachment> all_;
  std::vector<storage::MessageAttachment> matching_;
  std::uint64_t matchingBytes_ = 0;
  // The summary depends on `all_` alone: made once per load, not per filter.
  std::string summary_;
  std::optional<Progress> moving_;
  storage::MessageAttachmentFilter filter_{365, std::nullopt, 0};
};

}  // namespace ombrelith::ui
