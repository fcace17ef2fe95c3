#pragma once

// The Security page's unlock history: read from the source when its card is
// shown, a reading kept for 300 seconds, never two reads at once. A new
// source empties what was read.

#include <QObject>
#include <functional>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/Unlocks.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::ui {

class UnlocksModel final : public SourcedPageModel<core::UnlockHistorySource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr double reuseSeconds = 300;

  using SourcedPageModel::SourcedPageModel;

  // Absent until a read has completed since creation or the last new source.
  const std::optional<core::UnlockReading>& reading() const { return reading_; }
  const std::optional<core::Date>& readAt() const { return readAt_; }
  bool inProgress() const { return inProgress_; }
  // Stores the source and forgets the reading and its time; a read under way
  // still completes and stores its answer.
  void useSource(std::shared_ptr<core::UnlockHistorySource> source);
  // Reads unless a reading of `now` minus less than 300 seconds is kept (a
  // clock set back counts as stale) or a read is under way. The source runs
  // on `runner` (at once when empty); without a source the log is
  // unreadable.
  void refresh(core::Date now, const Runner& runner);

 signals:
  void readingChanged();

 private:
  void setReading(std::optional<core::UnlockReading> reading);

  std::optional<core::UnlockReading> reading_;
  std::optional<core::Date> readAt_;
  bool inProgress_ = false;
};

}  // namespace ombrelith::ui
