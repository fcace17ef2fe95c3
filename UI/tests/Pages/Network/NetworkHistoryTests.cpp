/*
 * Checks how recorded network changes and Wi-Fi readings become the stretches, signal line and
 * texts of the network history. The model tests fill a fake store, load it with a timing that runs
 * reads at once, then compare the model's lists and the store's call log. The text tests pass
 * readings and sessions straight to the helpers. The line tests thin a polyline and compare its
 * painted pixels with those of the full one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "Foundation/LongLines.h"
#include "NetworkFakes.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"

namespace ombrelith::ui {
namespace network_history_tests {

using namespace network_fakes;
using Model = NetworkHistoryModel;

// Logged spans count from the same base as at(), so this moment is written 1000000 and a week
// before it 395200.
const core::Date historyNow = at(1'000'000);

core::Date before(double seconds) { return historyNow - core::ReferenceClock::duration(seconds); }

core::NetworkChange change(double secondsBefore, core::NetworkKind kind, std::optional<std::string> interface) {
  return {before(secondsBefore), kind, std::move(interface)};
}

core::WiFiReading reading(double seconds, std::int64_t rssi) { return {at(seconds), rssi, -90, 100, 36}; }

// The timing must be set before load, so that the read runs inside that call. The answer comes
// through the event loop, which is why events are processed before anything is checked.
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
    // Index 5 is offline, the other odd ones Wi-Fi and the even ones Ethernet; index 11 starts
    // 39,660 seconds before now and index 0 only 60. The eight newest, 7 down to 0, therefore
    // include the offline one and leave seven that need figures.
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
  // The limit of 18 is the two range reads, Wi-Fi and changes, plus at most a total and an app
  // ranking for each of eight stretches.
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
  // A day narrows only the signal, to 913600-1000000; the changes are still asked for from 395200,
  // a full week.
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
  // Thirty readings of -80 and one of -61 add up to -2461, and divided by 31 that is -79.4, shown
  // as -79. The -61 minute does not count as weak, so the weak time is 30 minutes, not 31.
  std::vector<core::WiFiReading> weak;
  for (int minute = 0; minute < 30; ++minute) weak.push_back(reading(minute * 60.0, -80));
  weak.push_back(reading(1'800, -61));
  EXPECT_EQ(NetworkHistoryTexts::signalSummary(weak), "Signal -79 dBm on average, weak for 30m");
}

TEST(NetworkHistoryTexts, BreaksTheLineAfterMoreThanTwoMinutes) {
  // Times are in seconds: a gap of exactly 120 keeps one run, 121 starts a second.
  EXPECT_EQ(NetworkHistoryTexts::runs({reading(0, -60), reading(120, -60)}).size(), 1u);
  EXPECT_EQ(NetworkHistoryTexts::runs({reading(0, -60), reading(121, -60)}).size(), 2u);
  EXPECT_EQ(NetworkHistoryTexts::symbol(core::NetworkKind::offline), "wifi.slash");
  core::NetworkSession going{core::NetworkKind::wifi, "en0", at(0), std::nullopt};
  EXPECT_TRUE(NetworkHistoryTexts::timeText(going).starts_with("Since "));
  core::NetworkSession ended{core::NetworkKind::wifi, "en0", at(0), at(3'900)};
  EXPECT_TRUE(NetworkHistoryTexts::timeText(ended).ends_with(" \u00B7 1h 5m"));
}

TEST(WiFiSignalLine, KeepsFourPointsAColumnInTheirOrder) {
  // Column 0 holds six points, column 1 three, column 2 one.
  const QPolygonF line(
      {{0.1, 50}, {0.2, 80}, {0.3, 20}, {0.4, 60}, {0.5, 90}, {0.9, 40}, {1.0, 40}, {1.5, 10}, {1.5, 10}, {2.2, 30}});
  // Screen y grows downwards, so 20 is the highest point of column 0; its points at 80 and 60 are
  // neither an end nor an extreme and go.
  const QPolygonF kept = LongLines::thinned(line);
  // The lowest on screen (90) came after the highest (20): first, highest, lowest, last.
  EXPECT_EQ(kept, QPolygonF({{0.1, 50}, {0.3, 20}, {0.5, 90}, {0.9, 40}, {1.0, 40}, {1.5, 10}, {2.2, 30}}))
      << "a column of four or fewer keeps its points, a repeated one once";
  EXPECT_TRUE(LongLines::thinned({}).isEmpty());
}

// The signal stroked as swings inks the pixels the whole polyline inks.
TEST(WiFiSignalLine, SwingsInkWhatThePolylineInks) {
  struct Case {
    const char* name;
    int readings;
    double (*dBm)(int);
  };
  // Over 300 pixels the week packs about 34 readings into a column and the day about 5, while the
  // hour leaves about 5 pixels between readings, so both dense and sparse lines are covered.
  const Case cases[] = {
      {"a week that swings at every minute", 10'080, [](int minute) { return -55.0 - (minute * 7) % 35; }},
      {"a calm day with drops", 1'440, [](int minute) { return minute % 97 < 3 ? -85.0 : -58.0 + minute % 4; }},
      {"an hour", 60, [](int minute) { return -60.0 - (minute % 7) * 3; }},
  };
  for (const auto& c : cases) {
    // x runs from 2 to 302, and y puts -30 dBm at 10 and the lowest value here, -85, at 76, so the
    // line stays inside the image.
    QPolygonF line;
    for (int minute = 0; minute < c.readings; ++minute)
      line.append(QPointF(2 + 300.0 * minute / (c.readings - 1), 10 + (-30 - c.dBm(minute)) * 1.2));
    const auto draw = [&](bool swings) {
      QImage image(310, 100, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      if (swings)
        LongLines::strokeSwings(painter, LongLines::thinned(line));
      else
        painter.drawPolyline(line);
      return image;
    };
    const QImage whole = draw(false);
    const QImage swung = draw(true);
    int inked = 0, missed = 0, extra = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) {
        // A pixel counts as missed or extra only when nearly solid in one picture and faint in the
        // other, so slight differences in edge smoothing pass: 200 against 100 counts as neither.
        const int a = qAlpha(whole.pixel(x, y));
        const int b = qAlpha(swung.pixel(x, y));
        if (a > 0) ++inked;
        if (a > 192 && b < 64) ++missed;
        if (b > 192 && a < 64) ++extra;
      }
    EXPECT_EQ(missed, 0) << c.name;
    EXPECT_LE(extra, inked / 100) << c.name;
  }
}

}  // namespace network_history_tests
}  // namespace ombrelith::ui
