/*
 * Checks the network connection line from the text, through the polling model, to the card that
 * shows it. ManualTiming holds reads and waits back, so a test drives the loop by hand: appearing
 * queues a read, running it stores the answer and queues a wait, and firing the wait queues the
 * next read. The model polls only while at least one view is visible.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "NetworkFakes.h"
#include "UI/Pages/Network/ConnectionCard.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"

namespace ombrelith::ui {
namespace connection_tests {

using namespace network_fakes;
using core::NetworkDetails;

// Gives the same answer on each call; an empty one stands for having no connection.
struct Fixed final : core::NetworkDetailsSource {
  explicit Fixed(std::optional<NetworkDetails> answer) : answer(std::move(answer)) {}
  std::optional<NetworkDetails> details() override {
    ++reads;
    return answer;
  }
  std::optional<NetworkDetails> answer;
  int reads = 0;
};

// Fields not set here keep their defaults, and the summary leaves them out: named("Ethernet")
// gives just "Ethernet".
NetworkDetails named(std::string name) {
  NetworkDetails details;
  details.interface = "en0";
  details.name = std::move(name);
  return details;
}

TEST(ConnectionText, WritesTheSummaryLine) {
  auto wifi = named("Wi-Fi");
  wifi.localAddress = "192.168.1.24";
  wifi.router = "192.168.1.1";
  // The second value, -94, has no place in the expected text.
  wifi.wifi = NetworkDetails::WiFi{-58, -94, 866, 149, NetworkDetails::Band::ghz5};
  EXPECT_EQ(ConnectionText::summary(wifi),
            "Wi-Fi · 192.168.1.24 · Router 192.168.1.1 · Signal good (-58 dBm) · 866 Mb/s · Channel 149, 5 GHz");
  // A rate of 0 and a missing channel drop their parts together with the separators, so the line
  // ends after the signal.
  wifi.wifi = NetworkDetails::WiFi{-70, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(ConnectionText::summary(wifi), "Wi-Fi · 192.168.1.24 · Router 192.168.1.1 · Signal fair (-70 dBm)");
  // The rate is rounded to a whole number, 5.5 to 6 Mb/s, and a channel without a band is written
  // alone.
  wifi.wifi = NetworkDetails::WiFi{-50, 0, 5.5, 6, std::nullopt};
  EXPECT_EQ(ConnectionText::summary(wifi),
            "Wi-Fi · 192.168.1.24 · Router 192.168.1.1 · Signal excellent (-50 dBm) · 6 Mb/s · Channel 6");
  wifi.wifi->band = NetworkDetails::Band::ghz2;
  EXPECT_TRUE(ConnectionText::summary(wifi).ends_with("Channel 6, 2.4 GHz"));
  EXPECT_EQ(ConnectionText::symbol(wifi), "wifi");
  EXPECT_EQ(ConnectionText::summary(named("Ethernet")), "Ethernet");
  EXPECT_EQ(ConnectionText::symbol(named("Ethernet")), "cable.connector");
  EXPECT_EQ(ConnectionText::symbol(std::nullopt), "cable.connector");
}

// Views are counted: the first appearance starts the loop and only the last disappearance ends it.
TEST(NetworkDetailsModel, PollsWhileAnyViewShowsIt) {
  auto source = std::make_shared<Fixed>(named("Ethernet"));
  NetworkDetailsModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  model.appear();
  model.appear();
  EXPECT_EQ(timing.reads.size(), 1u) << "two views, one loop";
  timing.runRead();
  ASSERT_TRUE(model.details());
  ASSERT_EQ(timing.waits.size(), 1u);
  // The wait is queued after the read has finished, so the five seconds run between reads.
  EXPECT_EQ(timing.waits[0].first, std::chrono::seconds(5));
  model.disappear();
  EXPECT_TRUE(model.isPolling());
  model.disappear();
  model.disappear();  // unmatched: the count stays 0
  EXPECT_EQ(model.visibleViews(), 0);
  EXPECT_FALSE(model.isPolling());
  // The wait was queued while the model was still visible and fires after it was hidden, so the
  // model has to check again before it reads.
  timing.fireWait();
  EXPECT_TRUE(timing.reads.empty()) << "a hidden model reads nothing";
}

TEST(NetworkDetailsModel, ANewSourceEmptiesAndDropsTheOldAnswer) {
  auto old = std::make_shared<Fixed>(named("Old"));
  NetworkDetailsModel model(old);
  ManualTiming timing;
  model.setTiming(timing.timing());
  QSignalSpy spy(&model, &NetworkDetailsModel::detailsChanged);

  // Hidden: emptied at once, read on the next appearance.
  model.useSource(std::make_shared<Fixed>(named("Quiet")));
  EXPECT_TRUE(timing.reads.empty());
  // The generation moves on with a change of source even while hidden and without a read.
  EXPECT_EQ(model.sourceGeneration(), 1);

  // Going back to the old source before appearing makes sure the first queued read is one of the
  // old source.
  model.useSource(old);
  model.appear();
  auto fresh = std::make_shared<Fixed>(named("New"));
  model.useSource(fresh);  // the old source's read is still running
  // This finishes the old source's read, whose answer no longer counts. The next runRead is the
  // one that asks the new source.
  timing.runRead();
  EXPECT_FALSE(model.details()) << "the old answer is dropped";
  timing.runRead();
  ASSERT_TRUE(model.details());
  EXPECT_EQ(model.details()->name, "New");
  // Taken after the first answer has arrived, so the comparison below covers only the second poll,
  // which returns equal details.
  const int changes = spy.count();
  timing.fireWait();
  timing.runRead();
  EXPECT_EQ(spy.count(), changes) << "equal details wake nobody";
}

// The card counts as a view of the model from show to hide, so showing it is enough to start the
// read. A finished read without details gives the fixed text and no tooltip.
TEST(ConnectionCard, ShowsNotConnectedWithoutDetails) {
  NetworkDetailsModel model(std::make_shared<Fixed>(std::nullopt));
  ManualTiming timing;
  model.setTiming(timing.timing());
  ConnectionCard card(model);
  card.show();
  EXPECT_EQ(model.visibleViews(), 1);
  timing.runRead();
  EXPECT_EQ(card.lineText().toStdString(), "Not connected");
  EXPECT_TRUE(card.toolTip().isEmpty());
  card.hide();
  EXPECT_EQ(model.visibleViews(), 0);
}

}  // namespace connection_tests
}  // namespace ombrelith::ui
