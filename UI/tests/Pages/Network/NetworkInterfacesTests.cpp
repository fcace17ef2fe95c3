/*
 * Checks the interface texts, the model that polls a source, the grouping rules and the card that
 * draws them. A Listed source hands out the list the test has set, and a ManualTiming holds back
 * reads and waits, so a refresh is spelled out: change the answer, fire the wait, run the read,
 * then process events where widgets must settle. The pure text and grouping tests need no model.
 * The card tests find widgets through visible labels, accessible names and cursors, and compare
 * widget pointers to see whether a refresh reused or replaced them.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "NetworkFakes.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Network/NetworkInterfaceText.h"
#include "UI/Pages/Network/NetworkInterfacesCard.h"
#include "UI/Pages/Network/NetworkTabCards.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"

namespace ombrelith::ui {
namespace network_interfaces_tests {

using namespace network_fakes;
using Info = core::NetworkInterfaceInfo;
namespace Text = NetworkInterfaceText;

// Sets name, kind and status alone, so a test adds just the facts it is about; the status by
// itself still gives one row.
Info bare(std::string name, Info::Kind kind = Info::Kind::ethernet, Info::Status status = Info::Status::connected) {
  Info info;
  info.name = std::move(name);
  info.kind = kind;
  info.status = status;
  return info;
}

// Row ids are compared instead of labels, so presence and order are checked apart from the
// wording.
std::vector<std::string> ids(const std::vector<Text::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// One inner list per column, holding its section ids in order, so a comparison covers both the
// column a section lands in and its place there.
std::vector<std::vector<std::string>> sectionIDs(const Info& info, int count) {
  std::vector<std::vector<std::string>> out;
  for (const auto& column : Text::columns(info, count)) {
    out.emplace_back();
    for (const auto& section : column) out.back().push_back(section.id);
  }
  return out;
}

TEST(NetworkInterfaceText, SpreadsSectionsAndDropsEmptyOnes) {
  const auto minimal = bare("en0");
  // A bare interface has a single section, so a larger count, even 7, must not add empty columns.
  for (const int count : {1, 2, 3, 7}) {
    const auto columns = Text::columns(minimal, count);
    ASSERT_EQ(columns.size(), 1u) << count;
    ASSERT_EQ(columns[0].size(), 1u);
    EXPECT_EQ(ids(columns[0][0].rows), std::vector<std::string>{"status"});
  }
  auto wired = bare("en0");
  wired.macAddress = "aa:bb:cc:dd:ee:ff";
  wired.router = "192.168.1.1";
  EXPECT_EQ(sectionIDs(wired, 3), (std::vector<std::vector<std::string>>{{"addresses"}, {"network"}, {"connection"}}));
  // Sections are dealt out in turn: with two columns the third, connection, goes back under
  // addresses in the first.
  EXPECT_EQ(sectionIDs(wired, 2), (std::vector<std::vector<std::string>>{{"addresses", "connection"}, {"network"}}));
  // The MAC address is the only fact behind the connection section here, so dropping it drops the
  // section.
  wired.macAddress.reset();
  EXPECT_EQ(sectionIDs(wired, 3).size(), 2u) << "no connection facts: two columns";
  // Counters without any traffic still make a section; it is their presence that counts.
  wired.counters = Info::Counters{};
  EXPECT_EQ(sectionIDs(wired, 3), (std::vector<std::vector<std::string>>{{"addresses"}, {"network"}, {"traffic"}}));
}

TEST(NetworkInterfaceText, WritesAddressesWithTheirReachAndMasks) {
  auto info = bare("utun3", Info::Kind::tunnel);
  info.addresses = {
      {core::NetworkAddressFamily::ipv6, "fe80::1", std::nullopt, 64, std::nullopt, std::nullopt},
      {core::NetworkAddressFamily::ipv4, "10.0.0.2", "255.255.255.0", std::nullopt, "10.0.0.255", "10.0.0.2"},
      {core::NetworkAddressFamily::ipv4, "100.64.1.1", std::nullopt, std::nullopt, std::nullopt, "100.64.1.2"}};
  const auto rows = Text::addressRows(info);
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"address-10.0.0.2", "mask-10.0.0.2", "broadcast-10.0.0.2",
                                                 "address-100.64.1.1", "peer-100.64.1.1", "address-fe80::1"}));
  EXPECT_EQ(rows[0].note, "Your network only");
  EXPECT_EQ(rows[1].note, std::nullopt) << "a mask without a known prefix has no note";
  EXPECT_EQ(rows.back().label, "IPv6 address");
  EXPECT_EQ(rows.back().note, "This link only");
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.isCode; }));
}

TEST(NetworkInterfaceText, SpeedPacketsAndDuplex) {
  // The unit is chosen before rounding: 999.6 million stays below the step to Gb/s and then rounds
  // up to 1,000 Mb/s.
  EXPECT_EQ(Text::speedText(999'600'000), core::Formatters::number(1000, 0) + " Mb/s");
  EXPECT_EQ(Text::speedText(1'000'000'000), "1 Gb/s");
  EXPECT_EQ(Text::speedText(2'500'000'000), "2.5 Gb/s");
  EXPECT_EQ(Text::speedText(100'000'000), "100 Mb/s");
  EXPECT_EQ(Text::packetCountText(1), "1 packet");
  EXPECT_EQ(Text::packetCountText(0), "0 packets");
  EXPECT_EQ(Text::packetCountText(12'345), core::Formatters::number(12'345, 0) + " packets");

  auto info = bare("en0");
  info.linkSpeed = 1'000'000'000;
  info.media = "1000baseT";
  info.isFullDuplex = false;
  info.mtu = 1500;
  EXPECT_EQ(ids(Text::connectionRows(info)), (std::vector<std::string>{"speed", "media", "mtu"}));
  EXPECT_EQ(Text::connectionRows(info)[1].note, std::nullopt);
  info.isFullDuplex = true;
  EXPECT_EQ(Text::connectionRows(info)[1].note, "Sends and receives at once");
  EXPECT_EQ(Text::connectionRows(info)[2].value, core::Formatters::number(1500, 0) + " bytes");
  // Losing the connection removes the speed row though linkSpeed is still set; the medium and the
  // MTU stay.
  info.status = Info::Status::notConnected;
  EXPECT_EQ(ids(Text::connectionRows(info)), (std::vector<std::string>{"media", "mtu"}));
  auto tunnel = bare("wg0", Info::Kind::tunnel);
  tunnel.linkSpeed = 1'000'000'000;
  EXPECT_TRUE(Text::connectionRows(tunnel).empty()) << "no link speed for a tunnel";
}

TEST(NetworkInterfaceText, NetworkTrafficFlagsAndTitles) {
  auto info = bare("en0", Info::Kind::wifi);
  info.displayName = "Office";
  info.dnsServers = {"1.1.1.1", "9.9.9.9"};
  info.addressSource = Info::Other{"link-local"};
  // The counters are positional: the third is packets received, and the fifth and sixth are errors
  // received and sent, as the note and the errors row below confirm.
  info.counters = Info::Counters{1'500'000, 20, 1, 2, 3, 4, 5, 6};
  info.flags = {Info::Flag::up, Info::Flag::broadcast, Info::Flag::multicast};
  const auto network = Text::networkRows(info);
  EXPECT_EQ(ids(network), (std::vector<std::string>{"dns", "source"}));
  EXPECT_EQ(network[0].value, "1.1.1.1, 9.9.9.9");
  EXPECT_EQ(network[1].value, "link-local");
  const auto traffic = Text::trafficRows(info);
  EXPECT_EQ(ids(traffic), (std::vector<std::string>{"received", "sent", "errors", "drops", "collisions"}));
  EXPECT_EQ(traffic[0].note, "1 packet");
  EXPECT_EQ(traffic[2].value, "3 received, 4 sent");
  // The flags share one row, worded plainly in its value and named technically in its help.
  const auto flags = Text::flagRows(info);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].value, "Switched on \u00B7 Can message its whole network \u00B7 Can message groups of devices");
  EXPECT_EQ(flags[0].help, "UP, BROADCAST, MULTICAST");
  EXPECT_EQ(Text::title(info), "Office") << "a display name wins over the kind's title";
  EXPECT_EQ(Text::title(bare("lo", Info::Kind::loopback)), "This computer");
  EXPECT_TRUE(Text::flagRows(bare("x")).empty());
  EXPECT_EQ(Text::statusRows(info)[0].value, "Connected");
}

// Answers with whatever the test last put in answer, copied when the read runs, so a change made
// after a read was queued still reaches that read.
struct Listed final : core::NetworkInterfacesSource {
  std::vector<Info> interfaces() override {
    ++reads;
    return answer;
  }
  std::vector<Info> answer;
  int reads = 0;
};

TEST(NetworkInterfacesModel, ReadsWhileStartedAndKeepsEqualListsQuietly) {
  auto source = std::make_shared<Listed>();
  source->answer = {bare("en0")};
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  // The spy must exist before start so that the first list is counted.
  QSignalSpy spy(&model, &NetworkInterfacesModel::interfacesChanged);
  model.start();
  timing.runRead();
  EXPECT_EQ(model.interfaces().size(), 1u);
  EXPECT_EQ(spy.count(), 1);
  // A finished read leaves exactly one wait, five seconds long, and the next read comes only once
  // that has fired.
  ASSERT_EQ(timing.waits.size(), 1u);
  EXPECT_EQ(timing.waits[0].first, std::chrono::seconds(5));
  timing.fireWait();
  timing.runRead();
  EXPECT_EQ(spy.count(), 1) << "an unchanged list redraws nothing";

  // A read that ends after the loop stopped is dropped.
  timing.fireWait();
  // A read is already queued when this answer is set and stop is called; running it later must
  // neither replace en0 nor leave another wait.
  source->answer = {bare("en1")};
  model.stop();
  timing.runReads();
  EXPECT_EQ(model.interfaces()[0].name, "en0");
  EXPECT_TRUE(timing.waits.empty());
}

TEST(NetworkInterfacesModel, ANewSourceEmptiesTheListAndIsReadAtOnce) {
  auto first = std::make_shared<Listed>();
  first->answer = {bare("en0")};
  NetworkInterfacesModel model(first);
  ManualTiming timing;
  model.setTiming(timing.timing());
  model.useSource(first);
  EXPECT_TRUE(timing.reads.empty()) << "not started: no read";
  model.start();
  timing.runRead();
  model.start();  // a second read is on its way for the old source
  auto second = std::make_shared<Listed>();
  // Two entries tell this list from the first source's single one by size alone.
  second->answer = {bare("wlan0"), bare("lo")};
  model.useSource(second);
  // The old list goes at the switch itself, before the new source has answered.
  EXPECT_TRUE(model.interfaces().empty());
  // No wait is fired in this test, so the two interfaces can only come from a read that the switch
  // itself queued.
  timing.runReads();
  EXPECT_EQ(model.interfaces().size(), 2u) << "the superseded read never overwrote the new list";
}

// The Wi-Fi cards stand only on a machine with a Wi-Fi interface, and
// follow one that comes or goes (a USB adapter).
TEST(NetworkInterfacesModel, WiFiCardsShowOnlyWithAWirelessInterface) {
  auto source = std::make_shared<Listed>();
  source->answer = {bare("eth0"), bare("lo", Info::Kind::loopback)};
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  QWidget page;
  // The page owns the card and must be shown too, since isVisible is false under a hidden parent.
  auto* card = new QWidget(&page);
  showWithWiFiOnly(*card, model);
  page.show();
  model.start();
  timing.runRead();
  EXPECT_FALSE(card->isVisible());
  source->answer.push_back(bare("wlan0", Info::Kind::wifi));
  // A change in the source shows up only after the pending wait has fired and the read it queues
  // has run.
  timing.fireWait();
  timing.runRead();
  EXPECT_TRUE(card->isVisible());
  source->answer.pop_back();
  timing.fireWait();
  timing.runRead();
  EXPECT_FALSE(card->isVisible());
}

TEST(NetworkInterfaceGroups, SplitsByStatusAndKind) {
  auto primaryTunnel = bare("wg0", Info::Kind::tunnel);
  primaryTunnel.isPrimary = true;
  // A tunnel that is the primary stays in the main group beside en0. Off and not connected both
  // count as idle.
  const auto groups = NetworkInterfaceGroups::group({primaryTunnel, bare("en0"), bare("lo", Info::Kind::loopback),
                                                     bare("en1", Info::Kind::ethernet, Info::Status::notConnected),
                                                     bare("wlan0", Info::Kind::wifi, Info::Status::off)});
  EXPECT_EQ(groups.main.size(), 2u);
  ASSERT_EQ(groups.system.size(), 1u);
  EXPECT_EQ(groups.system[0].name, "lo");
  EXPECT_EQ(groups.idle.size(), 2u) << "an unplugged Ethernet port is not connected";
}

TEST(NetworkInterfaceGroups, TakesTheMostColumnsThatFit) {
  auto info = bare("en0");
  info.router = "192.168.1.1";
  info.macAddress = "aa:bb:cc:dd:ee:ff";
  // Three columns of 270 with two gaps of 24 need 858. One less leaves room for two, and 563 is
  // one short of the 564 that two need.
  EXPECT_EQ(NetworkInterfaceGroups::columnCount(info, 3 * 270 + 2 * 24), 3);
  EXPECT_EQ(NetworkInterfaceGroups::columnCount(info, 3 * 270 + 2 * 24 - 1), 2);
  EXPECT_EQ(NetworkInterfaceGroups::columnCount(info, 2 * 270 + 24 - 1), 1);
  // Wider content asks for more room.
  const auto wide = [](const auto&) { return 400.0; };
  // At 400 a column, two need 824 and fit into 858, while three would need 1,248.
  EXPECT_EQ(NetworkInterfaceGroups::columnCount(info, 3 * 270 + 2 * 24, wide), 2);
  // Only the sections with rows count: a bare interface has one column.
  EXPECT_EQ(NetworkInterfaceGroups::columnCount(bare("x"), 300), 3);
}

TEST(NetworkInterfaceGroups, OpensThePrimaryOnceAndKeepsWhatTheUserClosed) {
  NetworkInterfaceGroups::Opening opening;
  // Having no primary yet must not use up the one automatic opening.
  opening.primaryIs(std::nullopt);
  EXPECT_TRUE(opening.open.empty());
  opening.primaryIs("en0");
  EXPECT_TRUE(opening.open.contains("en0"));
  opening.toggle("en0", false);
  opening.primaryIs("en0");
  // Once a primary has been opened, neither the same one reported again nor a different one opens
  // anything; from then on the choice is the user's.
  opening.primaryIs("wlan0");
  EXPECT_TRUE(opening.open.empty());
}

TEST(NetworkInterfacesCard, OpensThePrimaryThatTurnsUpLater) {
  auto source = std::make_shared<Listed>();
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  NetworkInterfacesCard card(model);
  // Showing the card starts the model, so a read is queued without a call to start; hiding it
  // stops the model again.
  card.show();
  timing.runRead();
  // An empty first answer leaves the automatic opening unspent for the primary that arrives with
  // the next read.
  EXPECT_FALSE(card.opening().openedPrimary);
  auto primary = bare("en0");
  primary.isPrimary = true;
  source->answer = {primary};
  timing.fireWait();
  timing.runRead();
  EXPECT_TRUE(card.opening().open.contains("en0"));
  card.hide();
  EXPECT_FALSE(model.isRunning());
}

// A group's header opens and closes it from the keyboard too, Enter as well
// as Return and Space, and shows the focus ring when Tab reaches it.
TEST(NetworkInterfacesCard, AGroupOpensFromTheKeyboard) {
  auto source = std::make_shared<Listed>();
  // en1 is not the primary, so its group starts closed.
  source->answer = {bare("en1")};
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  NetworkInterfacesCard card(model);
  card.show();
  timing.runRead();
  ASSERT_FALSE(card.opening().open.contains("en1"));
  // The header is recognised by behaviour: the first widget that both has a focus ring and takes
  // Tab focus.
  QWidget* header = nullptr;
  for (auto* widget : card.findChildren<QWidget*>())
    if (!header && FocusRing::of(widget) && (widget->focusPolicy() & Qt::TabFocus)) header = widget;
  ASSERT_TRUE(header);
  // To a screen reader the header is a closed button, its arrow drawing.
  auto* described = QAccessible::queryAccessibleInterface(header);
  EXPECT_EQ(described->role(), QAccessible::Button);
  EXPECT_TRUE(described->state().expandable);
  EXPECT_TRUE(described->state().collapsed);
  EXPECT_FALSE(described->state().expanded);
  for (auto* label : header->findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("\u25B8")) {
      EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::Whitespace);
    }
  }
  // Key_Enter is the keypad's key while the main one sends Key_Return, so a handler for Return
  // alone would miss this press.
  QTest::keyClick(header, Qt::Key_Enter);
  EXPECT_TRUE(card.opening().open.contains("en1"));
  QCoreApplication::processEvents();
  // The search starts afresh because opening may replace the group's widgets, and it skips hidden
  // ones so that a discarded header cannot answer.
  bool openShown = false;
  for (auto* widget : card.findChildren<QWidget*>())
    if (FocusRing::of(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&card))
      openShown = openShown || QAccessible::queryAccessibleInterface(widget)->state().expanded;
  EXPECT_TRUE(openShown);
  card.hide();
}

// The texts the card shows now (groups it let go of are hidden at once).
std::vector<std::string> shownTexts(const QWidget& card) {
  // isVisibleTo asks about visibility relative to the card, so the result does not depend on the
  // card itself being on screen.
  std::vector<std::string> texts;
  for (const auto* label : card.findChildren<QLabel*>())
    if (label->isVisibleTo(&card)) texts.push_back(label->text().toStdString());
  return texts;
}

// Matches a label's whole text, so en1 is not found inside a longer label.
bool shows(const QWidget& card, const std::string& text) {
  const auto texts = shownTexts(card);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The label row of an interface's group, found by its accessible name.
const QWidget* groupHeader(const QWidget& card, const Info& info) {
  // The name joins title and interface name, such as "This computer lo". A hidden header counts as
  // absent, so callers check for null before they use its parent.
  const auto name = QString::fromStdString(Text::title(info) + " " + info.name);
  for (const auto* widget : card.findChildren<QWidget*>())
    if (widget->accessibleName() == name && widget->isVisibleTo(&card)) return widget;
  return nullptr;
}

TEST(NetworkInterfacesCard, ARefreshKeepsWhatIsAlikeAndShowsWhatChanged) {
  auto primary = bare("en0");
  primary.isPrimary = true;
  primary.addresses = {
      {core::NetworkAddressFamily::ipv4, "192.168.1.20", "255.255.255.0", 24, std::nullopt, std::nullopt}};
  primary.counters = Info::Counters{1'000, 2'000, 10, 20, 0, 0, 0, 0};
  auto spare = bare("en1");
  auto loopback = bare("lo", Info::Kind::loopback);
  auto bridge = bare("veth0", Info::Kind::virtualMachine);
  auto unplugged = bare("en2", Info::Kind::ethernet, Info::Status::notConnected);
  auto source = std::make_shared<Listed>();
  source->answer = {primary, spare, loopback, bridge, unplugged};
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  NetworkInterfacesCard card(model);
  card.resize(1000, 800);
  card.show();
  timing.runRead();
  // The loopback header is looked up below and only shown widgets are found, so the system group
  // is opened first.
  card.setOpen("system", true);
  QCoreApplication::processEvents();  // the layouts show what they took in
  // Plays one refresh round: the new answer must be in place before the read runs, and the events
  // processed after it let the layouts settle.
  const auto next = [&](std::vector<Info> answer) {
    source->answer = std::move(answer);
    timing.fireWait();
    timing.runRead();
    QCoreApplication::processEvents();
  };
  ASSERT_NE(groupHeader(card, primary), nullptr);
  ASSERT_NE(groupHeader(card, loopback), nullptr);
  // These pointers stand for the groups' identity: the same parent after a refresh means that the
  // group was updated in place.
  const QWidget* primaryGroup = groupHeader(card, primary)->parentWidget();
  const QWidget* loopbackGroup = groupHeader(card, loopback)->parentWidget();
  EXPECT_TRUE(shows(card, core::Formatters::bytes(1'000)));
  // lo and veth0 make up the 2 here, and en2 is the one interface not connected.
  EXPECT_TRUE(shows(card, "Used by " + core::systemName() + " (2)"));
  EXPECT_TRUE(shows(card, "Not connected (1)"));

  // New counters: the same widgets, the new figures.
  primary.counters = Info::Counters{5'000'000, 2'000, 4'000, 20, 3, 0, 0, 0};
  next({primary, spare, loopback, bridge, unplugged});
  ASSERT_NE(groupHeader(card, primary), nullptr);
  EXPECT_EQ(groupHeader(card, primary)->parentWidget(), primaryGroup);
  EXPECT_EQ(groupHeader(card, loopback)->parentWidget(), loopbackGroup);
  EXPECT_TRUE(shows(card, core::Formatters::bytes(5'000'000)));
  EXPECT_FALSE(shows(card, core::Formatters::bytes(1'000)));
  EXPECT_TRUE(shows(card, Text::trafficRows(primary)[2].value)) << "3 errors received";

  // A second address changes the group's rows; an interface gone, one come,
  // one plugged in and one leaving the system's group.
  primary.addresses.push_back(
      {core::NetworkAddressFamily::ipv6, "fe80::1", std::nullopt, 64, std::nullopt, std::nullopt});
  auto wifi = bare("wlan0", Info::Kind::wifi);
  unplugged.status = Info::Status::connected;
  // en1 and veth0 vanish, wlan0 appears and en2 moves up to the main group; lo alone is left to
  // the system's group, hence the 1 below.
  next({primary, wifi, unplugged, loopback});
  EXPECT_TRUE(shows(card, "fe80::1"));
  EXPECT_TRUE(shows(card, "192.168.1.20"));
  EXPECT_FALSE(shows(card, "en1")) << "a vanished interface leaves the card";
  EXPECT_FALSE(shows(card, "veth0"));
  EXPECT_TRUE(shows(card, "wlan0"));
  EXPECT_TRUE(shows(card, "en2"));
  ASSERT_NE(groupHeader(card, loopback), nullptr);
  EXPECT_EQ(groupHeader(card, loopback)->parentWidget(), loopbackGroup) << "an unchanged member keeps its widgets";
  EXPECT_TRUE(shows(card, "Used by " + core::systemName() + " (1)"));
  // With en2 plugged in, no interface is idle and that group's header must go entirely, whatever
  // number it would show.
  for (const auto& text : shownTexts(card)) EXPECT_EQ(text.find("Not connected ("), std::string::npos);
  // The main group keeps the source's order.
  card.layout()->activate();
  std::vector<int> tops;
  for (const auto& info : {primary, wifi, unplugged}) {
    ASSERT_NE(groupHeader(card, info), nullptr) << info.name;
    // The headers sit in different parents, so their tops are mapped to the card before they are
    // compared.
    tops.push_back(groupHeader(card, info)->mapTo(&card, QPoint()).y());
  }
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));

  // Closing the primary rebuilds its group without its rows.
  card.setOpen("en0", false);
  QCoreApplication::processEvents();
  // The address rows go with the closed group, while the name stays because the header shows it.
  EXPECT_FALSE(shows(card, "fe80::1"));
  EXPECT_TRUE(shows(card, "en0"));
}

// The value labels of the card's open groups, those shown: the texts with
// the text cursor, selectable.
std::vector<QLabel*> valueLabels(const QWidget& card) {
  std::vector<QLabel*> values;
  for (auto* label : card.findChildren<QLabel*>())
    if (label->isVisibleTo(&card) && label->cursor().shape() == Qt::IBeamCursor) values.push_back(label);
  return values;
}

TEST(NetworkInterfacesCard, ValuesThatGrowStayWholeAndRowsKeepTheirHelp) {
  auto primary = bare("en0");
  primary.isPrimary = true;
  primary.macAddress = "aa:bb:cc:dd:ee:ff";
  primary.addresses = {
      {core::NetworkAddressFamily::ipv4, "192.168.1.20", "255.255.255.0", 24, std::nullopt, std::nullopt}};
  primary.counters = Info::Counters{1, 2, 1, 1, 0, 0, 0, 0};
  auto source = std::make_shared<Listed>();
  source->answer = {primary};
  NetworkInterfacesModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  NetworkInterfacesCard card(model);
  card.resize(1000, 800);
  card.show();
  timing.runRead();
  QCoreApplication::processEvents();
  const auto before = valueLabels(card);
  ASSERT_FALSE(before.empty());

  // Counters many digits longer: the same labels, each as wide as its text,
  // and no row running into the next.
  primary.counters = Info::Counters{987'654'321'987, 123'456'789'123, 9'876'543'210, 1'234'567'890, 7, 8, 9, 10};
  source->answer = {primary};
  timing.fireWait();
  timing.runRead();
  QCoreApplication::processEvents();
  // Pointers are compared in the order findChildren gives, so this holds only if no value label
  // was replaced, added or removed.
  EXPECT_EQ(valueLabels(card), before);
  EXPECT_TRUE(shows(card, core::Formatters::bytes(987'654'321'987)));
  // A label's geometry is relative to its parent, so rows can be compared only within one grid.
  std::map<const QWidget*, std::vector<QRect>> byGrid;
  for (const auto* value : valueLabels(card)) {
    // A wrapping label may be narrower than its hint, but one that does not wrap would have its
    // text cut off.
    if (!value->wordWrap()) {
      EXPECT_GE(value->width(), value->sizeHint().width()) << value->text().toStdString();
    }
    byGrid[value->parentWidget()].push_back(value->geometry());
  }
  for (auto& [grid, boxes] : byGrid) {
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    // QRect's bottom is top plus height minus 1, so rows that touch still pass and only an overlap
    // fails.
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_GT(boxes[i].top(), boxes[i - 1].bottom());
    EXPECT_LE(boxes.back().bottom(), grid->height()) << "the grid is as tall as its rows";
  }

  // Hovering a row's label or its value tells what the row means, and a
  // value the pointer comes over can be selected.
  const auto received = Text::trafficRows(primary)[0];
  QLabel* value = nullptr;
  for (auto* label : valueLabels(card))
    if (label->text().toStdString() == received.value) value = label;
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->toolTip(), plainToolTip(received.help));
  auto* grid = value->parentWidget();
  // The event goes to the grid near its left edge, level with the value, so the help has to be
  // found from the row's height and not through the value label.
  QHelpEvent hover(QEvent::ToolTip, QPoint(2, value->geometry().center().y()),
                   grid->mapToGlobal(QPoint(2, value->geometry().center().y())));
  QCoreApplication::sendEvent(grid, &hover);
  EXPECT_EQ(QToolTip::text(), plainToolTip(received.help));
  // The tooltip is shared by the whole application, so it is put away before the next step.
  QToolTip::hideText();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), value->mapToGlobal(QPointF(1, 1)));
  QCoreApplication::sendEvent(value, &enter);
  EXPECT_TRUE(value->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// Paints the plate in one go as the reference for the card's own drawing, in the scheme in force
// when it is painted.
struct PlateOnly final : QWidget {
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

TEST(NetworkInterfacesCard, ATallPlateDrawnInPiecesIsThePlate) {
  // Without interfaces the card has no groups to draw over its plate.
  NetworkInterfacesModel model(std::make_shared<Listed>());
  model.setTiming(immediateTiming());
  for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    overrideColorScheme(scheme);
    NetworkInterfacesCard card(model);
    card.resize(420, 700);
    PlateOnly plate;
    plate.resize(card.size());
    QImage pieces(card.size(), QImage::Format_ARGB32_Premultiplied);
    QImage whole(card.size(), QImage::Format_ARGB32_Premultiplied);
    pieces.fill(Qt::transparent);
    whole.fill(Qt::transparent);
    // Its title aside, an empty card is its plate alone.
    for (auto* label : card.findChildren<QLabel*>()) label->hide();
    // DrawChildren alone leaves out the window background, which would otherwise be painted into
    // the transparent images along with the plate.
    card.render(&pieces, QPoint(), QRegion(), QWidget::DrawChildren);
    plate.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) {
        const QRgb a = pieces.pixel(x, y);
        const QRgb b = whole.pixel(x, y);
        // Keeps the largest difference in any colour channel or alpha over the whole picture; up
        // to 2 of 255 levels is accepted as rounding.
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    EXPECT_LE(worst, 2) << (scheme == ColorScheme::light ? "light" : "dark");
  }
  // The override is not tied to a widget and would carry over into later tests, so it is cleared.
  // The loop uses EXPECT, which goes on after a failure, so this line is still reached.
  overrideColorScheme(std::nullopt);
}

}  // namespace network_interfaces_tests
}  // namespace ombrelith::ui
