#pragma once

// The last Wi-Fi scan of the crowded-channels card. A scan pauses Wi-Fi for
// a few seconds, so it runs only when the user asks and at most once a
// minute, counted from the start of the last scan. A new source forgets the
// last scan; one still running completes and is stored.

#include <QObject>
#include <memory>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Network/WiFiScan.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::ui {

class WiFiChannelsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double gapSeconds = 60;

  explicit WiFiChannelsModel(std::shared_ptr<core::WiFiScanSource> source, QObject* parent = nullptr);

  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }

  const std::shared_ptr<core::WiFiScanSource>& source() const { return source_; }
  void useSource(std::shared_ptr<core::WiFiScanSource> source);

  const std::optional<core::WiFiScanReading>& reading() const { return reading_; }
  bool scanning() const { return scanning_; }
  const std::optional<core::Date>& lastScan() const { return lastScan_; }

  // Not while a scan runs; else without an earlier scan, a minute or more
  // after it began, or when the clock was set back behind it.
  bool canScan(core::Date now) const;
  // Starts a scan when one may start; otherwise nothing changes.
  void scan(core::Date now);

 signals:
  void changed();

 private:
  std::shared_ptr<core::WiFiScanSource> source_;
  NetworkTiming timing_;
  std::optional<core::WiFiScanReading> reading_;
  bool scanning_ = false;
  std::optional<core::Date> lastScan_;
};

}  // namespace ombrelith::ui
