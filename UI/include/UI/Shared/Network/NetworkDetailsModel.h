#pragma once

// The machine's current connection (network, address, router, Wi-Fi signal),
// kept by the hub for every view that shows it. It reads its source only
// while at least one view shows it: at once when the first appears, then 5
// seconds after each answer, until the last one goes. A new source empties
// the details; an answer of the source it replaced is dropped.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "Core/Network/NetworkDetails.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::ui {

class NetworkDetailsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds pollInterval{5};

  explicit NetworkDetailsModel(std::shared_ptr<core::NetworkDetailsSource> source, QObject* parent = nullptr);

  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }

  const std::shared_ptr<core::NetworkDetailsSource>& source() const { return source_; }
  // Counts a new generation, stores the source, empties the details and,
  // while a view shows the model, reads the new source at once.
  void useSource(std::shared_ptr<core::NetworkDetailsSource> source);

  const std::optional<core::NetworkDetails>& details() const { return details_; }
  int visibleViews() const { return visibleViews_; }
  std::int64_t sourceGeneration() const { return sourceGeneration_; }
  bool isPolling() const { return polling_; }

  void appear();
  // Never below 0; the last view going stops the loop.
  void disappear();
  // Cancels the running loop and starts a new one.
  void restartLoop();

 signals:
  void detailsChanged();

 private:
  void pass(std::uint64_t loop);
  void setDetails(std::optional<core::NetworkDetails> details);

  std::shared_ptr<core::NetworkDetailsSource> source_;
  NetworkTiming timing_;
  std::optional<core::NetworkDetails> details_;
  int visibleViews_ = 0;
  std::int64_t sourceGeneration_ = 0;
  std::uint64_t loop_ = 0;
  bool polling_ = false;
};

}  // namespace ombrelith::ui
