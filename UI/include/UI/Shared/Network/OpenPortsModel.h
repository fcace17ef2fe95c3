#pragma once

// The latest reading of the open-ports card: the ports of the user's own
// processes that other devices can reach, and the firewall's state. While
// the card shows it, the model reads the ports at once and then 30 seconds
// after each answer; the firewall is read only on the first pass of each
// showing and carried forward after that. An equal reading is kept without a
// word. The hub builds a new model whenever the open-port source changes.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "Projects/OpenPorts.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::ui {

class OpenPortsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds refreshInterval{30};

  explicit OpenPortsModel(std::shared_ptr<projects::OpenPortSource> source, QObject* parent = nullptr);

  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }

  const std::shared_ptr<projects::OpenPortSource>& source() const { return source_; }
  const std::optional<projects::OpenPortsReading>& reading() const { return reading_; }
  void setReading(std::optional<projects::OpenPortsReading> reading);

  // The card comes on screen (the firewall is read again) or leaves it.
  void startRefresh();
  void stopRefresh();
  bool isRefreshing() const { return refreshing_; }

 signals:
  void readingChanged();

 private:
  void pass(std::uint64_t loop, bool first);

  std::shared_ptr<projects::OpenPortSource> source_;
  NetworkTiming timing_;
  std::optional<projects::OpenPortsReading> reading_;
  std::uint64_t loop_ = 0;
  bool refreshing_ = false;
};

}  // namespace ombrelith::ui
