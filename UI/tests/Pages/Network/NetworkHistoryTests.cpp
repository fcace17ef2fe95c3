#include <gtest/gtest.h>

#include <QCoreApplication>

#include "NetworkFakes.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Pages/Network/NetworkHistoryModel.h"

namespace ombrelith::ui {
namespace network_history_tests {

using namespace network_fakes;
using Model = NetworkHistoryModel;

const core::Date historyNow = at(1'000'000);

core::Date before(double seconds) { return historyNow - core::ReferenceClock::duration(seconds); }

core::NetworkChange change(double secondsBefore, core::NetworkKind kind, std::optional<std::string> interface) {
  return {before(secondsBefore), kind, std::move(interface)};
}

core::WiFiReading reading(double seconds, std::int64_t rssi) { return {at(seconds), rssi, -90, 100, 36}; }

void loadInto(Model& model, std::shared_ptr<core::HistoryStore> store) {
  model.setTiming(immediateTiming());
  model.load(std::move(store), historyNow);
  QCoreApplication::processEvents();
}

TEST(NetworkHistoryModel, WithoutNetworkHistoryOnlyFinishesLoading) {
  Model model;
  auto store = std::make_shared<DailyHistory>();
  loadInto(model, store);
  EXPECT_TRUE(model.loaded());
  EXPECT_TRUE(model.stretches().empty());
  EXPECT_TRUE(store->calls.empty());
  auto empty = std::make_shared<RecordedHistory>();
  loadInto(model, empty);
  EXPECT_TRUE(model.wifi().empty());
  EXPECT_TRUE(model.stretches().empty());
}

TEST(NetworkHistoryModel, ListsTheEightNewestStretchesAndAsksOnlyForConnections) {
  Model model;
  auto store = std::make_shared<RecordedHistory>();
  // Twelve stretches of an hour, Wi-Fi and Ethernet in turn with one
  // offline among them, the newest still going.
  for (int index = 11; index >= 0; --index) {
    const auto kind =
        index == 5 ? core::NetworkKind::offline : (index % 2 ? core::NetworkKind::wifi : core::NetworkKind::ethernet);
    store->recordedChanges.push_back(
        change(index * 3'600.0 + 60, kind,
               kind == core::NetworkKind::offline ? std::nullopt : std::optional<std::string>("en0")));
  }
  store->totalBytes = 5'000;
  store->apps = {{app("a"), 3'000}, {app("zero"), 0}};
  loadInto(model, store);
  ASSERT_EQ(model.stretches().size(), Model::stretchLimit);
  EXPECT_FALSE(model.stretches().front().session.end) << "newest first, still going";
  int queried = 0;
  for (const auto& call : store->calls) queried += call.starts_with("total ") ? 1 : 0;
  int offline = 0;
  for (const auto& stretch : model.stretches()) {
    if (stretch.session.kind == core::NetworkKind::offline) {
      ++offline;
      EXPECT_EQ(stretch.bytes, 0);
      EXPECT_TRUE(stretch.apps.empty());
    } else {
      EXPECT_EQ(stretch.bytes, 5'000);
      EXPECT_EQ(stretch.apps.size(), 1u) << "only apps above zero";
    }
  }
  EXPECT_EQ(offline, 1);
  EXPECT_EQ(queried, 7) << "no query for the offline stretch, none beyond 8";
  EXPECT_LE(store->calls.size(), 2u + 2u * 8u);
  // The still-going stretch runs up to now.
  const auto newest = "total " + DailyHistory::span(model.stretches().front().session.start, historyNow);
  EXPECT_NE(std::find_if(store->calls.begin(), store->calls.end(),
                         [&](const std::string& call) { return call.starts_with(newest); }),
            store->calls.end());
}

TEST(NetworkHistoryModel, AFailedWiFiReadLeavesTheStretchesAndTheSpanSetsOnlyTheRange) {
  Model model;
  auto store = std::make_shared<RecordedHistory>();
  store->recordedChanges = {change(7'200, core::NetworkKind::wifi, "en0")};
  store->failWiFi = true;
  loadInto(model, store);
  EXPECT_TRUE(model.wifi().empty());
  EXPECT_EQ(model.stretches().size(), 1u);
  store->failWiFi = false;
  store->calls.clear();
  model.setSpan(Model::Span::week);
  loadInto(model, store);
  EXPECT_EQ(store->calls[0], "wifi " + DailyHistory::span(before(604'800), historyNow));
  EXPECT_EQ(store->calls[1], "changes " + DailyHistory::span(before(604'800), historyNow));
  model.setSpan(Model::Span::day);
  store->calls.clear();
  loadInto(model, store);
  EXPECT_EQ(store->calls[0], "wifi " + DailyHistory::span(before(86'400), historyNow));
  EXPECT_EQ(store->calls[1], "changes " + DailyHistory::span(before(604'800), historyNow));

  NetworkHistoryModel other;
  auto networkOnly = std::make_shared<NetworkOnlyHistory>();
  networkOnly->recordedChanges = store->recordedChanges;
  loadInto(other, networkOnly);
  ASSERT_EQ(other.stretches().size(), 1u);
  EXPECT_EQ(other.stretches()[0].bytes, 0) << "no daily history: no figures";
}

TEST(NetworkHistoryTexts, SummarisesTheSignal) {
  EXPECT_FALSE(NetworkHistoryTexts::signalSummary({}));
  EXPECT_EQ(NetworkHistoryTexts::signalSummary({reading(0, -60)}), "Signal -60 dBm on average");
  EXPECT_EQ(NetworkHistoryTexts::signalSummary({reading(0, -75), reading(60, -75)}), "Signal -75 dBm on average");
  std::vector<core::WiFiReading> weak;
  for (int minute = 0; minute < 30; ++minute) weak.push_back(reading(minute * 60.0, -80));
  weak.push_back(reading(1'800, -61));
  EXPECT_EQ(NetworkHistoryTexts::signalSummary(weak), "Signal -79 dBm on average, weak for 30m");
}

TEST(NetworkHistoryTexts, BreaksTheLineAfterMoreThanTwoMinutes) {
  EXPECT_EQ(NetworkHistoryTexts::runs({reading(0, -60), reading(120, -60)}).size(), 1u);
  EXPECT_EQ(NetworkHistoryTexts::runs({reading(0, -60), reading(121, -60)}).size(), 2u);
  EXPECT_EQ(NetworkHistoryTexts::symbol(core::NetworkKind::offline), "wifi.slash");
  core::NetworkSession going{core::NetworkKind::wifi, "en0", at(0), std::nullopt};
  EXPECT_TRUE(NetworkHistoryTexts::timeText(going).starts_with("Since "));
  core::NetworkSession ended{core::NetworkKind::wifi, "en0", at(0), at(3'900)};
  EXPECT_TRUE(NetworkHistoryTexts::timeText(ended).ends_with(" \u00B7 1h 5m"));
}

}  // namespace network_history_tests
}  // namespace ombrelith::ui
