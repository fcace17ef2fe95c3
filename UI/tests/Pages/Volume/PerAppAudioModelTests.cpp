/*
 * Tests the per-app audio model and the widgets that draw it against a scripted source instead of
 * a sound server. Data runs from the source's client list through refresh into grouped rows.
 * Changes run the other way, and the model shows them before the source has answered. Answers
 * arrive through the Qt event loop, so the tests call settleAudio before reading a result, except
 * where the immediate change is what they check.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <deque>
#include <mutex>

#include "Core/Records/Snapshot.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Audio/AudioAppRow.h"
#include "UI/Shared/Audio/CompactVolumeSection.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {
namespace {

using Row = PerAppAudioModel::Row;
using core::AudioClient;

void settleAudio() {
  // Handling one event may post another, so a single pass might stop halfway. processEvents does
  // not wait for work that hasn't been posted yet.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

AudioClient audioClient(std::int32_t pid, std::string key, double volume = 1, bool muted = false,
                        std::optional<std::string> output = std::nullopt) {
  // The key is used twice, also as the sixth field, so it is copied while the output is moved. The
  // identity cases below show that sixth field supplying the shown name when no app is matched.
  return {pid, key, volume, muted, std::move(output), key, false};
}

// A source that answers what the test sets, writes down every change and
// fails the next one when told to.
class ScriptedAudio final : public core::AudioSource {
 public:
  std::vector<AudioClient> listed;
  std::vector<core::AudioOutputDevice> devices{{"speakers", "Speakers", true}, {"headset", "Headset", false}};
  std::vector<std::string> calls;
  std::optional<core::AudioChangeFailure> failNext;

  std::vector<AudioClient> clients() override { return listed; }
  std::expected<void, core::AudioChangeFailure> setVolume(double volume, std::int32_t pid) override {
    // to_string writes six decimals, so 0.8 becomes "0.800000" and the first four characters leave
    // "0.80". This cuts and does not round.
    return note(fmt("volume", pid, std::to_string(volume).substr(0, 4)));
  }
  std::expected<void, core::AudioChangeFailure> setMuted(bool muted, std::int32_t pid) override {
    return note(fmt("mute", pid, muted ? "on" : "off"));
  }
  std::expected<void, core::AudioChangeFailure> setOutputDevice(const std::optional<std::string>& uid,
                                                                std::int32_t pid) override {
    // No uid means the system default, which is logged as "default".
    return note(fmt("output", pid, uid.value_or("default")));
  }
  std::expected<void, core::AudioChangeFailure> reset(std::int32_t pid) override { return note(fmt("reset", pid, "")); }
  std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> outputDevices() override {
    return devices;
  }
  void setEnabled(bool) override {}

 private:
  static std::string fmt(const std::string& what, std::int32_t pid, const std::string& value) {
    // An empty value leaves no trailing space, so a reset of 300 is logged as "reset 300".
    return what + " " + std::to_string(pid) + (value.empty() ? "" : " " + value);
  }
  std::expected<void, core::AudioChangeFailure> note(std::string call) {
    // Logged before the failure is decided, so calls also holds the attempts that failed.
    calls.push_back(std::move(call));
    // The exchange empties failNext as it is read: one change fails and the following one succeeds
    // without the test resetting anything.
    if (failNext) return std::unexpected(*std::exchange(failNext, std::nullopt));
    return {};
  }
};

TEST(PerAppAudioModel, GroupsClientsByKeyInTheOrderOfTheirLowestPid) {
  // The lowest pids are 100 for B, 300 for org.a and 900 for A, which gives the expected order. It
  // differs both from the input order and from the order of the keys.
  const auto rows = PerAppAudioModel::rowsFrom(
      {audioClient(512, "org.a", 0.2), audioClient(900, "A"), audioClient(300, "org.a", 0.7), audioClient(100, "B")});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, "B");
  EXPECT_EQ(rows[1].key, "org.a");
  EXPECT_EQ(rows[1].pids, (std::vector<std::int32_t>{300, 512}));
  EXPECT_EQ(rows[1].client.volume, 0.7) << "the lowest pid's values";
  EXPECT_EQ(rows[2].key, "A");
}

TEST(PerAppAudioModel, AChangeShowsAtOnceAndAFailureRollsItBack) {
  auto source = std::make_shared<ScriptedAudio>();
  source->listed = {audioClient(512, "org.a", 0.5, true), audioClient(300, "org.a", 0.5, true)};
  PerAppAudioModel model;
  EXPECT_TRUE(model.rows().empty());
  // A call sent from here would turn up as an extra entry in the exact comparison of calls further
  // down.
  model.setVolume(0.5, Row{"org.a", {300}, audioClient(300, "org.a")});  // never refreshed: nothing happens
  model.refresh(source);
  settleAudio();
  ASSERT_EQ(model.rows().size(), 1u);
  EXPECT_EQ(model.devices().size(), 2u);

  int announcements = 0;
  QObject::connect(&model, &PerAppAudioModel::changed, [&] { ++announcements; });
  // The source still lists the same two clients, so this pass must not emit changed.
  model.refresh(source);
  settleAudio();
  EXPECT_EQ(announcements, 0) << "nothing new, nothing drawn";

  source->failNext = core::AudioChangeFailure{false, "That app isn't playing audio any more."};
  model.setVolume(0.8, model.rows()[0]);
  // Read before settleAudio, so this is the model's own immediate value and not an answer from the
  // source.
  EXPECT_EQ(model.rows()[0].client.volume, 0.8) << "at once";
  EXPECT_FALSE(model.rows()[0].client.isMuted) << "moving the volume unmutes";
  settleAudio();
  // The exact list also shows that the unmuting is not sent as a mute call of its own and that pid
  // 512 gets no call.
  EXPECT_EQ(source->calls, (std::vector<std::string>{"volume 300 0.80"})) << "sent for the lowest pid";
  EXPECT_EQ(model.failureMessage(), "That app isn't playing audio any more.");
  // The scripted source never applies a change to its list, so reading it again brings back 0.5
  // and muted.
  EXPECT_EQ(model.rows()[0].client.volume, 0.5) << "read again: the immediate change is undone";
  EXPECT_TRUE(model.rows()[0].client.isMuted);

  // With the first field true the failure counts as a missing permission: it raises
  // needsPermission, and its text stays out of failureMessage.
  source->failNext = core::AudioChangeFailure{true, "permission"};
  model.setMuted(false, model.rows()[0]);
  settleAudio();
  EXPECT_TRUE(model.needsPermission());
  EXPECT_EQ(model.failureMessage(), std::nullopt);
  model.refresh(source);
  settleAudio();
  EXPECT_TRUE(model.needsPermission()) << "a refresh never clears it";
  // failNext was used up by the mute, so this reset succeeds.
  model.reset(model.rows()[0]);
  settleAudio();
  EXPECT_FALSE(model.needsPermission()) << "a change that succeeds does";

  source->listed.clear();
  model.refresh(source);
  settleAudio();
  EXPECT_TRUE(model.rows().empty());
  EXPECT_EQ(model.failureMessage(), std::nullopt);
}

TEST(PerAppAudioModel, ChangesOfOneRowReachTheSourceInOrderAndWaitingVolumesCollapse) {
  auto source = std::make_shared<ScriptedAudio>();
  source->listed = {audioClient(300, "org.a")};
  std::deque<std::function<void()>> tasks;
  // This runner only stores the tasks, which lets the test choose when and in what order they run.
  // The deque is declared before the model because the lambda refers to it.
  PerAppAudioModel model([&](std::function<void()> task) { tasks.push_back(std::move(task)); });
  model.refresh(source);
  tasks.front()();
  tasks.pop_front();
  settleAudio();
  ASSERT_EQ(model.rows().size(), 1u);
  // A copy, since the model's rows change while the calls below keep passing the row as it was
  // first read.
  const Row row = model.rows()[0];

  // The first volume, 0.2, goes out at once and the rest wait. 0.5, 0.6 and 0.7 collapse into 0.7,
  // but 0.3 stays because the mute stands between it and them. That makes four calls out of six.
  model.setVolume(0.2, row);
  model.setVolume(0.3, row);
  model.setMuted(true, row);
  model.setVolume(0.5, row);
  model.setVolume(0.6, row);
  model.setVolume(0.7, row);
  EXPECT_EQ(tasks.size(), 1u) << "one change of a row at a time";
  // A refresh that answers meanwhile keeps what the user set.
  model.refresh(source);
  while (!tasks.empty()) {
    // Run the newest task first: only an order the model keeps survives it.
    auto task = std::move(tasks.back());
    // Removed before it runs, because a running task or the events after it may add new tasks to
    // the deque.
    tasks.pop_back();
    task();
    settleAudio();
    // The source still lists volume 1, so a refresh that overwrote the pending change would show
    // up here. Once no work is left the check stops, as the source's own value may then return.
    if (!tasks.empty() || model.hasChangesUnderWay()) {
      ASSERT_FALSE(model.rows().empty());
      EXPECT_EQ(model.rows()[0].client.volume, 0.7);
    }
  }
  EXPECT_EQ(source->calls,
            (std::vector<std::string>{"volume 300 0.20", "volume 300 0.30", "mute 300 on", "volume 300 0.70"}));
}

TEST(PerAppAudioModel, IdentityOfARow) {
  core::Snapshot snapshot;
  snapshot.apps.push_back({core::AppIdentity{"org.gnome.Music", "Music", std::string("org.gnome.Music"), "music",
                                             core::AppIdentity::Kind::app}});
  snapshot.apps.push_back({core::AppIdentity{"system", "Debian", std::nullopt, "", core::AppIdentity::Kind::system}});
  snapshot.processes.push_back({});
  snapshot.processes.back().pid = 44;
  snapshot.processes.back().app = "org.gnome.Music";
  // Pid 7 is listed only here and not among the processes, so its case has to be resolved through
  // systemPIDs.
  snapshot.systemPIDs = {7};

  struct Case {
    const char* name;
    AudioClient client;
    const core::Snapshot* snapshot;
    std::string id, shown;
  };
  // The first two cases match by pid although their keys say something else, and the third matches
  // by key alone. The others keep their key as id and take the name from the client: the last part
  // of a path, "PID 4711" for "pid:4711", or the desktop id itself.
  const Case cases[] = {
      {"the app its process was grouped under", audioClient(44, "/usr/bin/x"), &snapshot, "org.gnome.Music", "Music"},
      {"a system process", audioClient(7, "other:7"), &snapshot, "system", "Debian"},
      {"an app of the same id", audioClient(90, "org.gnome.Music"), &snapshot, "org.gnome.Music", "Music"},
      {"an executable", {91, "other:91", 1, false, {}, "/opt/Tool/bin/tool", false}, &snapshot, "other:91", "tool"},
      {"nothing known", {4711, "other:4711", 1, false, {}, "pid:4711", false}, nullptr, "other:4711", "PID 4711"},
      {"a desktop id", audioClient(92, "org.example.Player"), nullptr, "org.example.Player", "org.example.Player"},
  };
  for (const auto& c : cases) {
    const auto identity = PerAppAudioModel::identity(c.client, c.snapshot);
    EXPECT_EQ(identity.id, c.id) << c.name;
    EXPECT_EQ(identity.name, c.shown) << c.name;
  }
}

struct VolumeViews : ::testing::Test {
  std::shared_ptr<ScriptedAudio> source = std::make_shared<ScriptedAudio>();
  PerAppAudioModel model;
  LiveMetrics metrics{std::make_shared<simulated::SimulatedSnapshotSource>(), true};

  // Replaces the whole list and waits until the model has taken it over; widgets built afterwards
  // start from filled rows.
  void show(std::vector<AudioClient> clients) {
    source->listed = std::move(clients);
    model.refresh(source);
    settleAudio();
  }
};

TEST_F(VolumeViews, TheTrayCardShowsFourRowsACountAndTheLastFailure) {
  std::vector<AudioClient> six;
  for (int i = 1; i <= 6; ++i) six.push_back(audioClient(100 * i, "org.app" + std::to_string(i)));
  show(six);
  CompactVolumeSection section(model, metrics);
  EXPECT_EQ(section.shownRows().size(), 4u);
  // isHidden tells whether the widget itself was hidden. isVisible would be false throughout,
  // because the section is never put on screen.
  EXPECT_FALSE(section.moreLabel()->isHidden());
  // Six apps less the four rows shown leaves two.
  EXPECT_EQ(section.moreLabel()->text(), "2 more in the Sound tab");
  EXPECT_TRUE(section.failureLabel()->parentWidget()->isHidden());

  // The pointer is kept to check below that the update after the failed change reuses this widget.
  auto* firstRow = section.shownRows()[0];
  source->failNext = core::AudioChangeFailure{false, "That app isn't playing audio any more."};
  firstRow->muteButton()->click();
  settleAudio();
  EXPECT_FALSE(section.failureLabel()->parentWidget()->isHidden());
  EXPECT_EQ(section.failureLabel()->text(), "That app isn't playing audio any more.");
  EXPECT_EQ(section.shownRows()[0], firstRow) << "the same apps keep their row widgets";

  // Exactly four apps fit, so there is nothing left to count.
  six.resize(4);
  show(six);
  EXPECT_TRUE(section.moreLabel()->isHidden());
  show({});
  EXPECT_TRUE(section.isHidden());
}

TEST_F(VolumeViews, ARowsControls) {
  // One row per case: org.a has three processes at full volume, org.b is just below full, and
  // org.c is muted and set to "usb", which the source's devices don't include. 0.999 must still
  // enable the reset button, so near full does not count as full.
  show({audioClient(300, "org.a", 1), audioClient(301, "org.a"), audioClient(302, "org.a"),
        audioClient(400, "org.b", 0.999), audioClient(500, "org.c", 0.4, true, std::string("usb"))});
  const auto& rows = model.rows();
  AudioAppRow full(rows[0], PerAppAudioModel::identity(rows[0].client, nullptr), model.devices(), model, false);
  EXPECT_FALSE(full.resetButton()->isEnabled()) << "nothing to reset";
  EXPECT_TRUE(full.nameLabel()->toolTip().contains("org.a (3 processes)"));
  AudioAppRow almost(rows[1], PerAppAudioModel::identity(rows[1].client, nullptr), model.devices(), model, false);
  EXPECT_TRUE(almost.resetButton()->isEnabled());
  EXPECT_EQ(almost.nameLabel()->toolTip(), plainToolTip(std::string("org.b")));

  AudioAppRow muted(rows[2], PerAppAudioModel::identity(rows[2].client, nullptr), model.devices(), model, true);
  EXPECT_EQ(muted.figure()->text(), "Muted");
  EXPECT_EQ(muted.slider()->accessibleDescription(), "Muted");
  EXPECT_EQ(muted.outputMenu()->currentText(), "Disconnected device");
  EXPECT_EQ(
      muted.outputMenu()->toolTip(),
      plainToolTip(std::string("That device isn't connected. org.c plays on the system default until it's back.")));
  // The slider counts in thousandths, so 600 is volume 0.6. Moving it also unmutes the row.
  muted.slider()->setValue(600);
  EXPECT_FALSE(model.rows()[2].client.isMuted);
  EXPECT_DOUBLE_EQ(model.rows()[2].client.volume, 0.6);
  // No section owns this row widget, so the test hands it the updated row itself.
  muted.display(model.rows()[2], PerAppAudioModel::identity(model.rows()[2].client, nullptr), model.devices());
  EXPECT_EQ(muted.figure()->text(), "60%");
  // Qt emits activated when the user picks an entry, not when code sets the index, so the test
  // emits it by hand. Entry 0 stands for the system default and is sent without a uid.
  emit muted.outputMenu()->activated(0);
  settleAudio();
  EXPECT_EQ(source->calls, (std::vector<std::string>{"volume 500 0.60", "output 500 default"}));

  // The wide row falls back to two lines when the width runs out.
  full.show();
  // The row is shown first because Qt holds back the resize events of a hidden widget. The two
  // widths lie 40 pixels either side of the limit.
  full.resize(AudioAppRow::oneLineWidth() + 40, 40);
  settleAudio();
  EXPECT_TRUE(full.isOneLine());
  EXPECT_GE(full.nameLabel()->width(), AudioAppRow::oneLineNameWidth);
  EXPECT_GE(full.muteButton()->x(), full.nameLabel()->geometry().right()) << "nothing overlaps the name";
  full.resize(AudioAppRow::oneLineWidth() - 40, 60);
  settleAudio();
  EXPECT_FALSE(full.isOneLine());
}

}  // namespace
}  // namespace ombrelith::ui
