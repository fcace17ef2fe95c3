#pragma once

// What the Wi-Fi and networks card shows from the recorded history: the
// Wi-Fi signal readings of the last day or week, and the connections of the
// last seven days (at most the 8 newest), each with the bytes moved while it
// lasted and the three apps that moved the most. The card starts every load
// and hands in the history store. A failed read counts as no data; a load
// that a newer one replaced stores nothing.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Network/NetworkSession.h"
#include "Core/Records/HistorySeries.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class NetworkHistoryModel final : public QObject {
  Q_OBJECT

 public:
  enum class Span { day, week };

  struct Stretch {
    core::NetworkSession session;
    double bytes = 0;                  // received plus sent while it lasted
    std::vector<core::AppTotal> apps;  // at most 3, largest first
    friend bool operator==(const Stretch&, const Stretch&) = default;
  };

  static constexpr double weekSeconds = 604'800;
  static constexpr double daySeconds = 86'400;
  static constexpr std::size_t stretchLimit = 8;
  static constexpr int appLimit = 3;
  static constexpr double reloadSeconds = 300;

  explicit NetworkHistoryModel(QObject* parent = nullptr);

  void setTiming(NetworkTiming timing) { timing_ = std::move(timing); }

  const std::vector<core::WiFiReading>& wifi() const { return wifi_; }
  const std::vector<Stretch>& stretches() const { return stretches_; }
  bool loaded() const { return loaded_; }
  Span span() const { return span_; }
  void setSpan(Span span);

  static double seconds(Span span) { return span == Span::day ? daySeconds : weekSeconds; }

  // Reads the readings of the span and the week's stretches off the
  // interface thread; `done` runs on the interface thread when the load has
  // ended (also one whose results were dropped).
  void load(std::shared_ptr<core::HistoryStore> store, core::Date now, std::function<void()> done = {});

  // The whole load as it runs off the interface thread, for tests.
  struct Loaded {
    bool isNetworkStore = false;
    std::vector<core::WiFiReading> wifi;
    std::vector<Stretch> stretches;
  };
  static Loaded read(core::HistoryStore* store, Span span, core::Date now);

 signals:
  void wifiChanged();
  void stretchesChanged();
  void loadedChanged();
  void spanChanged();

 private:
  NetworkTiming timing_;
  std::vector<core::WiFiReading> wifi_;
  std::vector<Stretch> stretches_;
  bool loaded_ = false;
  Span span_ = Span::day;
  std::uint64_t load_ = 0;
};

}  // namespace ombrelith::ui
