/*
 * Loads Wi-Fi readings for the chosen span and the past week's network sessions, each with its
 * traffic and top apps. load hands read to the runner with the span and time fixed at the call,
 * then stores the result on return. setSpan only records the choice, so a load has to follow for
 * it to take effect.
 */
#include "UI/Shared/Network/NetworkHistoryModel.h"

#include <cmath>
#include <utility>

#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardParts.h"

namespace ombrelith::ui {

namespace {

core::Date networkHistorySecondsBefore(core::Date date, double seconds) {
  return date - core::ReferenceClock::duration(seconds);
}

}  // namespace

NetworkHistoryModel::NetworkHistoryModel(QObject* parent) : QObject(parent), timing_(NetworkTiming::live()) {}

void NetworkHistoryModel::setSpan(Span span) {
  if (span == span_) return;
  span_ = span;
  emit spanChanged();
}

// Runs on the runner, so it works from its arguments alone and touches no member of the model.
NetworkHistoryModel::Loaded NetworkHistoryModel::read(core::HistoryStore* store, Span span, core::Date now) {
  Loaded loaded;
  auto* network = dynamic_cast<core::NetworkHistoryStore*>(store);
  if (!network) return loaded;
  loaded.isNetworkStore = true;
  if (auto readings = network->wifiMinutes(networkHistorySecondsBefore(now, seconds(span)), now))
    loaded.wifi = std::move(*readings);
  // The sessions cover the week whatever the span; only the Wi-Fi readings follow it.
  const auto weekStart = networkHistorySecondsBefore(now, weekSeconds);
  std::vector<core::NetworkChange> changes;
  if (auto read = network->changes(weekStart, now)) changes = std::move(*read);
  auto sessions = core::NetworkSession::listed(core::NetworkSession::sessions(std::move(changes), weekStart, now), now);
  // Cut before the totals are read, so at most stretchLimit sessions cost daily store queries.
  if (sessions.size() > stretchLimit) sessions.resize(stretchLimit);
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(store);
  const std::vector<core::Metric> metrics{core::Metric::netIn, core::Metric::netOut};
  for (auto& session : sessions) {
    Stretch stretch{std::move(session), 0, {}};
    if (stretch.session.kind != core::NetworkKind::offline && daily) {
      const auto from = stretch.session.start;
      // A session without an end is still going and is counted up to now.
      const auto to = stretch.session.end.value_or(now);
      if (auto total = daily->total(metrics, from, to); total && std::isfinite(*total)) stretch.bytes = *total;
      if (auto apps = daily->appTotals(metrics, from, to, appLimit)) {
        for (auto& app : *apps)
          if (app.value > 0) stretch.apps.push_back(std::move(app));
      }
    }
    loaded.stretches.push_back(std::move(stretch));
  }
  return loaded;
}

void NetworkHistoryModel::load(std::shared_ptr<core::HistoryStore> store, core::Date now, std::function<void()> done) {
  const auto load = ++load_;
  loadOffInterfaceThread(
      timing_.runner, this, [store = std::move(store), span = span_, now] { return read(store.get(), span, now); },
      [this, load, done = std::move(done)](Loaded loaded) {
        // A newer load (another span, a later pass) has the last word.
        if (load == load_) {
          if (loaded.isNetworkStore) {
            if (loaded.wifi != wifi_) {
              wifi_ = std::move(loaded.wifi);
              emit wifiChanged();
            }
            stretches_ = std::move(loaded.stretches);
            emit stretchesChanged();
          }
          // Set even when the store keeps no network history; in that case the earlier readings
          // and stretches stay.
          if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
          }
        }
        // Called for an overtaken load too, so whoever waits on it is not left hanging.
        if (done) done();
      });
}

}  // namespace ombrelith::ui
