/*
 * Polls a source for network details while at least one view shows them. appear and disappear
 * count the views; each pass reads off the interface thread, stores the answer and books the next
 * pass pollInterval later. A new loop_ number retires older chains of passes, and
 * sourceGeneration_ retires answers from a replaced source.
 */
#include "UI/Shared/Network/NetworkDetailsModel.h"

#include <QPointer>
#include <utility>

#include "Foundation/CardParts.h"

namespace ombrelith::ui {

NetworkDetailsModel::NetworkDetailsModel(std::shared_ptr<core::NetworkDetailsSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), timing_(NetworkTiming::live()) {}

void NetworkDetailsModel::useSource(std::shared_ptr<core::NetworkDetailsSource> source) {
  ++sourceGeneration_;
  source_ = std::move(source);
  setDetails(std::nullopt);
  if (visibleViews_ > 0) restartLoop();
}

void NetworkDetailsModel::appear() {
  // With two views the count goes 0, 1, 2 and only the first starts the loop; polling ends when
  // the last one leaves.
  if (visibleViews_++ == 0) restartLoop();
}

void NetworkDetailsModel::disappear() {
  if (visibleViews_ == 0) return;
  if (--visibleViews_ == 0) {
    polling_ = false;
    ++loop_;
  }
}

void NetworkDetailsModel::restartLoop() {
  polling_ = true;
  pass(++loop_);
}

void NetworkDetailsModel::setDetails(std::optional<core::NetworkDetails> details) {
  if (details == details_) return;
  details_ = std::move(details);
  emit detailsChanged();
}

void NetworkDetailsModel::pass(std::uint64_t loop) {
  if (!polling_ || loop != loop_) return;
  const auto generation = sourceGeneration_;
  loadOffInterfaceThread(
      timing_.runner, this,
      [source = source_] { return source ? source->details() : std::optional<core::NetworkDetails>{}; },
      [this, loop, generation](std::optional<core::NetworkDetails> details) {
        // An answer of a source replaced meanwhile never shows.
        if (generation == sourceGeneration_) setDetails(std::move(details));
        // An answer arriving after the last view left has still been stored if its source is
        // current; only the next pass is not booked.
        if (!polling_ || loop != loop_ || !timing_.timer) return;
        // The model may be gone by the time the timer fires.
        QPointer<NetworkDetailsModel> self(this);
        timing_.timer(pollInterval, [self, loop] {
          if (self) self->pass(loop);
        });
      });
}

}  // namespace ombrelith::ui
