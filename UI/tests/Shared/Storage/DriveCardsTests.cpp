/*
 * Drives the model behind the external and network drive cards, the two cards, the texts they show
 * and the live mount watcher. Most tests script FakeDrives, trigger a load or a sample, call
 * drain() so the result can land, and then read the model or a card. DrivesFixture ties the model
 * to that source, to FakeWatches, to a runner that works inline and to a hand-moved clock, so
 * neither threads nor real time affect the outcome. The text tests need no model. The last test
 * uses the real watcher and mounts a tmpfs, and skips where that is refused.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Testing/SystemNameOverride.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Storage/ExternalDrivesCard.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shared/Storage/NetworkDrivesCard.h"

namespace ombrelith::ui {
namespace drive_cards_tests {

using namespace std::chrono_literals;
using H = core::ExternalDrive::Health;
using K = core::NetworkDrive::Kind;

// Gives results that arrive through the event loop a chance to land, including ones whose handling
// queues more. It does not wait: processEvents() returns once nothing is pending, so work still
// running on another thread would be missed.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A scripted source: tests fill the public lists directly and read the counts and forgotten ids
// back afterwards.
class FakeDrives final : public core::MountedDriveSource {
 public:
  std::vector<core::ExternalDrive> externalDrives() override { return external; }
  // Every request is recorded, even one that removes nothing; a connected drive stays in the list,
  // so forgetting it shows up in `forgotten` alone.
  void forget(const std::string& id) override {
    forgotten.push_back(id);
    std::erase_if(external, [&](const auto& d) { return d.id == id && !d.isConnected; });
  }
  std::vector<core::NetworkDrive> networkDrives() override {
    ++networkReads;
    return network;
  }
  // Each read uses up one entry of `counters`. An exhausted script and a scripted nullopt look the
  // same to the model, and both still count as a read.
  std::optional<core::NFSCounters> nfsCounters() override {
    ++counterReads;
    if (counters.empty()) return std::nullopt;
    auto next = counters.front();
    counters.erase(counters.begin());
    return next;
  }

  std::vector<core::ExternalDrive> external;
  std::vector<core::NetworkDrive> network;
  std::vector<std::optional<core::NFSCounters>> counters;
  std::vector<std::string> forgotten;
  int networkReads = 0;
  int counterReads = 0;
};

// The initialisers are positional, so they must keep the order in which core::ExternalDrive
// declares its members.
core::ExternalDrive drive(std::string id, bool connected, H health = H::good) {
  return {std::move(id), "Backup", "ext4",       "Samsung PSSD T7",           "USB",
          {2'000, 800},  health,   std::nullopt, core::ReferenceClock::now(), connected};
}

core::NetworkDrive share(std::string name, K kind) {
  return {"/mnt/" + name, name, "nas.local", kind, core::NetworkDrive::Responding{{1'000, 400}}};
}

// Counts the watches alive and lets the test announce a mount.
struct FakeWatches {
  struct Watch final : MountWatching {
    Watch(FakeWatches& owner, std::function<void()> changed) : owner(owner), changed(std::move(changed)) {
      ++owner.alive;
      // The newest watch is the one a test announces a mount through.
      owner.latest = this;
    }
    ~Watch() override {
      --owner.alive;
      // If a replacement is built before the old watch is destroyed, `latest` already points to
      // the new one and must survive this destructor.
      if (owner.latest == this) owner.latest = nullptr;
    }
    FakeWatches& owner;
    std::function<void()> changed;
  };
  int alive = 0;
  Watch* latest = nullptr;
  MountWatcherFactory factory() {
    // The watches keep a reference to this object, so it has to outlive whatever model holds them.
    return [this](std::function<void()> changed) { return std::make_unique<Watch>(*this, std::move(changed)); };
  }
};

// The member order matters: the model is declared last and so destroyed first, while the source,
// the clock and the watch counter its watch writes to still exist.
struct DrivesFixture : ::testing::Test {
  std::shared_ptr<FakeDrives> source = std::make_shared<FakeDrives>();
  FakeWatches watches;
  core::ManualClock clock{core::dateFromReference(800'000'000)};  // whole seconds: exact differences
  MountedDrivesModel model{source, watches.factory()};
  void SetUp() override {
    // Work finishes on the test's own thread before the runner returns, which leaves drain()
    // nothing to miss.
    model.setRunner([](std::function<void()> work) { work(); });
    model.setClock([this] { return clock.now(); });
  }
};

TEST_F(DrivesFixture, MountWatchingFollowsUse) {
  EXPECT_EQ(watches.alive, 0);  // a new model does not watch
  model.useSource(source, true);
  // Asking twice with watching on must leave one watch alive, not two.
  model.useSource(source, true);
  EXPECT_EQ(watches.alive, 1);
  // A mount reloads both lists.
  source->external = {drive("a", true)};
  source->network = {share("media", K::smb)};
  watches.latest->changed();
  drain();
  EXPECT_EQ(model.external().size(), 1u);
  EXPECT_EQ(model.network().size(), 1u);
  // A new source empties the lists; without watching nothing reloads them.
  model.useSource(source, false);
  EXPECT_EQ(watches.alive, 0);
  EXPECT_TRUE(model.external().empty());
  EXPECT_TRUE(model.network().empty());
  EXPECT_FALSE(model.isWatchingMounts());
}

TEST_F(DrivesFixture, ForgettingDropsOnlyThatDrive) {
  source->external = {drive("a", true), drive("b", false), drive("c", false)};
  model.loadExternal();
  drain();
  // Index 1 is "b", which is unplugged, so the source really drops it and the list closes up to
  // "a", "c".
  model.forget(model.external()[1]);
  drain();
  EXPECT_EQ(source->forgotten, (std::vector<std::string>{"b"}));
  ASSERT_EQ(model.external().size(), 2u);
  EXPECT_EQ(model.external()[0].id, "a");
  EXPECT_EQ(model.external()[1].id, "c");

  // The card offers forgetting only for a drive not plugged in.
  ExternalDrivesCard card(model);
  // Row 0 is "a", still plugged in; row 1 is now "c", since "b" has gone.
  EXPECT_TRUE(card.menuItems(0).isEmpty());
  EXPECT_EQ(card.menuItems(1), QStringList{"Forget This Drive"});
  card.forgetRow(1);
  drain();
  ASSERT_EQ(model.external().size(), 1u);
  EXPECT_EQ(model.external()[0].id, "a");
}

TEST_F(DrivesFixture, NetworkReadsDoNotPileUp) {
  // Answers wait until the test lets them land: a second load while one is
  // out asks again once, after the first.
  std::vector<std::function<void()>> held;
  // Replaces the fixture's inline runner, so a read stays out until the test calls it.
  model.setRunner([&held](std::function<void()> work) { held.push_back(std::move(work)); });
  model.loadNetwork();
  model.loadNetwork();
  model.loadNetwork();
  // The second and third loads start no work of their own while the first is out.
  ASSERT_EQ(held.size(), 1u);
  // Finishing the first read sets off one follow-up for both waiting calls: three loads, two
  // reads.
  held[0]();
  drain();
  ASSERT_EQ(held.size(), 2u);
  held[1]();
  drain();
  EXPECT_EQ(source->networkReads, 2);
}

TEST_F(DrivesFixture, NFSRate) {
  source->network = {share("projects", K::nfs)};
  model.loadNetwork();
  drain();
  // `after` is how far the clock moves before the reading is taken, and `rate` is what the model
  // shows once it has landed.
  struct Step {
    const char* name;
    std::optional<core::NFSCounters> counters;
    std::chrono::duration<double> after;
    std::optional<core::NFSCounters::Rate> rate;
  };
  // The steps share one model, so their order matters: each is judged against what the one before
  // left behind. Ten seconds after the base, (1'005 - 1'000) / 10 gives 0.5 and (202 - 200) / 10
  // gives 0.2. At the reset one counter falls from 1'005 to 100, which voids the rate although the
  // other rose, yet the reading becomes the new base: (120 - 100) / 10 is 2. An unreadable reading
  // drops the base, so the one after it has nothing to compare with.
  const Step steps[] = {
      {"the first reading sets the base", core::NFSCounters{1'000, 200}, 0s, std::nullopt},
      {"10 s later", core::NFSCounters{1'005, 202}, 10s, core::NFSCounters::Rate{0.5, 0.2}},
      {"a counter reset gives no rate", core::NFSCounters{100, 300}, 10s, std::nullopt},
      {"and a rate again one reading later", core::NFSCounters{120, 310}, 10s, core::NFSCounters::Rate{2, 1}},
      {"a reading at the same moment", core::NFSCounters{130, 320}, 0s, std::nullopt},
      {"a clock set back", core::NFSCounters{140, 330}, -5s, std::nullopt},
      {"unreadable counters", std::nullopt, 10s, std::nullopt},
      {"then only a base again", core::NFSCounters{150, 340}, 10s, std::nullopt},
  };
  for (const auto& step : steps) {
    // One entry per step: a second read within the same step would find the script empty and get
    // nullopt.
    source->counters = {step.counters};
    clock.advance(std::chrono::duration_cast<core::Duration>(step.after));
    model.sampleNFS();
    drain();
    EXPECT_EQ(model.nfsRate(), step.rate) << step.name;
  }
  // The last NFS share unmounted: the next pass clears the rate without
  // reading the counters.
  source->counters = {core::NFSCounters{160, 350}};
  clock.advance(10s);
  model.sampleNFS();
  drain();
  // Without a rate here, the check that it is cleared later would prove nothing.
  ASSERT_TRUE(model.nfsRate());
  source->network = {share("media", K::smb)};
  model.refresh();
  drain();
  // Taken after refresh(), so that whatever refresh() itself reads is not blamed on the sample
  // below.
  const int reads = source->counterReads;
  model.sampleNFS();
  drain();
  EXPECT_FALSE(model.nfsRate());
  EXPECT_EQ(source->counterReads, reads);
}

TEST(MountedDrivesTextTest, StatusLinesAndHealth) {
  auto plugged = drive("a", true);
  EXPECT_EQ(MountedDrivesText::statusLine(plugged), "Plugged in \u00B7 Samsung PSSD T7 \u00B7 USB \u00B7 ext4");
  // Missing parts take their separator with them, leaving no doubled dot.
  plugged.model.reset();
  plugged.connection.reset();
  EXPECT_EQ(MountedDrivesText::statusLine(plugged), "Plugged in \u00B7 ext4");
  const auto gone = drive("b", false);
  // Just the opening is compared, because the rest depends on the moment the drive was last seen.
  EXPECT_TRUE(MountedDrivesText::statusLine(gone).starts_with("Last seen ")) << MountedDrivesText::statusLine(gone);

  struct Case {
    H health;
    std::optional<std::int64_t> percentUsed;
    const char* label;
    std::string help;
  };
  // The percentage appears for good and wearing drives. A failing drive gets the warning even
  // though it reports 3 percent, and a good one without a figure falls back to the SMART wording.
  // Expected percentages go through Formatters, so they follow the locale as the real text does.
  const Case cases[] = {
      {H::good, 7, "Good", "The drive's own report: " + core::Formatters::percent(7, 0) + " of its rated life used."},
      {H::good, std::nullopt, "Good", "The drive's own SMART status, when it was last plugged in."},
      {H::wearing, 91, "Wearing out",
       "The drive's own report: " + core::Formatters::percent(91, 0) + " of its rated life used."},
      {H::failing, 3, "Reports a problem", "The drive itself says something's wrong. Back it up now."},
      {H::notReported, std::nullopt, "Health not reported",
       "This connection doesn't pass on the drive's own report, which is usual for USB enclosures."},
  };
  for (const auto& c : cases) {
    auto d = drive("x", true, c.health);
    d.percentUsed = c.percentUsed;
    EXPECT_EQ(MountedDrivesText::healthLabel(c.health), c.label);
    EXPECT_EQ(MountedDrivesText::healthHelp(d), c.help) << c.label;
  }
}

TEST(MountedDrivesTextTest, ShareLinesAndNotes) {
  // Holds for the whole test, so the expected notes do not depend on the system they run on.
  ombrelith::testing::SystemNameOverride name("Plumtree OS");
  auto other = share("remote", K::other);
  // With no server known, the line is the kind's name alone.
  other.server.reset();
  EXPECT_EQ(MountedDrivesText::shareLine(other), "Network");
  EXPECT_EQ(MountedDrivesText::shareLine(share("media", K::smb)), "nas.local \u00B7 SMB");

  const std::string waiting =
      "NFS activity shows after a second reading, about 10 seconds. Plumtree OS doesn't count it per share.";
  struct Case {
    const char* name;
    std::vector<K> kinds;
    std::optional<core::NFSCounters::Rate> rate;
    std::vector<std::string> notes;
  };
  // Rates are rounded to whole calls: 0.5 becomes 1, 0.2 becomes 0, and 1'234.5 becomes 1'235,
  // where rounding halves to even would give 1'234. Several NFS shares still produce one note. The
  // other kinds are listed in a fixed order whatever order they were mounted in, two joined by
  // "and", more with commas.
  const Case cases[] = {
      {"no shares", {}, std::nullopt, {}},
      {"NFS alone, no rate yet", {K::nfs, K::nfs}, std::nullopt, {waiting}},
      {"NFS with halves rounded away from zero",
       {K::nfs},
       core::NFSCounters::Rate{0.5, 0.2},
       {"NFS shares together, calls a second: reads 1, writes 0. Plumtree OS doesn't count them per share."}},
      {"the locale's number style",
       {K::nfs},
       core::NFSCounters::Rate{1'234.5, 2},
       {"NFS shares together, calls a second: reads " + core::Formatters::number(1'235, 0) +
        ", writes 2. Plumtree OS doesn't count them per share."}},
      {"other kinds in their fixed order, after NFS",
       {K::other, K::webdav, K::nfs, K::smb, K::afp},
       std::nullopt,
       {waiting,
        "How busy they are can't be shown for SMB, AFP, WebDAV, and Network: Plumtree OS doesn't report "
        "activity for these shares."}},
      {"SMB and AFP",
       {K::afp, K::smb},
       std::nullopt,
       {"How busy they are can't be shown for SMB and AFP: Plumtree OS doesn't report activity for these shares."}},
  };
  for (const auto& c : cases) {
    std::vector<core::NetworkDrive> network;
    for (auto kind : c.kinds) network.push_back(share("s" + std::to_string(network.size()), kind));
    EXPECT_EQ(MountedDrivesText::notes(network, c.rate), c.notes) << c.name;
  }
}

TEST_F(DrivesFixture, NetworkCardShowsSilentSharesAndSamplesWhileShown) {
  // The silent share has no server and carries its last known space, which its row must still
  // show.
  source->network = {
      share("media", K::smb),
      {"/mnt/scratch", "scratch", std::nullopt, K::nfs, core::NetworkDrive::NotResponding{core::DriveSpace{500, 120}}}};
  source->counters = {core::NFSCounters{10, 10}};
  NetworkDrivesCard card(model);
  // Building the card loads nothing; the shares appear after show().
  EXPECT_EQ(card.rowTexts(), QStringList{"No shared folder or NAS volume is mounted."});
  card.show();
  drain();
  const auto rows = card.rowTexts();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[1].contains("Not responding")) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].contains("Last known: ")) << rows[1].toStdString();
  EXPECT_EQ(source->counterReads, 1);  // the first pass once the shares were in
  EXPECT_TRUE(card.isSampling());
  // One note for the NFS share waiting on its second reading, one for the SMB share.
  EXPECT_EQ(card.noteTexts().size(), 2);
  card.hide();
  EXPECT_FALSE(card.isSampling());
}

TEST(LiveMountWatcherTest, AMountReloadsWithinASecond) {
  ombrelith::testing::TestFolder folder;
  // Atomic, so the count holds whichever thread the watcher calls from.
  std::atomic<int> changes = 0;
  // Declared after `changes`, which its callback writes to, and so destroyed before it.
  auto watcher = liveMountWatcher([&changes] { ++changes; });
  ASSERT_NE(watcher, nullptr);
  // The mount point lies inside the test folder, so it must be unmounted before `folder` is
  // destroyed.
  const auto point = folder / "mnt";
  std::filesystem::create_directories(point);
  if (::mount("ombrelith-test", point.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(errno);
  QElapsedTimer clock;
  // Started once the mount has succeeded, so the second covers the watcher's reaction and not the
  // mounting.
  clock.start();
  // Events are processed here because the notice may need this thread's loop; the short sleep
  // keeps the wait from spinning.
  while (changes == 0 && clock.elapsed() < 1'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  ::umount(point.c_str());
  EXPECT_GT(changes, 0);
  EXPECT_LE(clock.elapsed(), 1'000);
}

}  // namespace drive_cards_tests
}  // namespace ombrelith::ui
