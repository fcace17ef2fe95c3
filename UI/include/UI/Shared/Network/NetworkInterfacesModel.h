#pragma once

// The network interfaces of the machine, kept by the hub for the interfaces
// card: read from the source at once when the card starts the model and then
// 5 seconds after each read ended, until the card stops it. An unchanged list
// is kept without a word, so nothing redraws. A read that ends after its loop
// was stopped or restarted (a new source) is dropped.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Network/NetworkInterface.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::ui {

class NetworkInterfacesModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds pollInterval{5};

  explicit NetworkInterfacesModel(std::shared_ptr<core::NetworkInterfacesSource> source, QObject* parent = nullptr);

  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }

  const std::shared_ptr<core::NetworkInterfacesSource>& source() const { return source_; }
  // Stores the source, empties the list and, while the loop runs, starts it
  // over so the new source is read at once.
  void useSource(std::shared_ptr<core::NetworkInterfacesSource> source);

  const std::vector<core::NetworkInterfaceInfo>& interfaces() const { return interfaces_; }
  bool isRunning() const { return running_; }

  // Cancels the running loop, if any, and starts a new one.
  void start();
  void stop();

 signals:
  void interfacesChanged();

 private:
  void pass(std::uint64_t loop);
  void setInterfaces(std::vector<core::NetworkInterfaceInfo> interfaces);

  std::shared_ptr<core::NetworkInterfacesSource> source_;
  NetworkTiming timing_;
  std::vector<core::NetworkInterfaceInfo> interfaces_;
  std::uint64_t loop_ = 0;
  bool running_ = false;
};

}  // namespace ombrelith::ui
