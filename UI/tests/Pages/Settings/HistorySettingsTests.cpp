/*
 * Drives the history pane and the note editor through their public methods and widgets, with a
 * fake store standing behind the pane. The fixture wires that store into the app services, runs
 * background work inline and replaces the dialogs with recorders, so a test sets an answer, calls
 * an action, settles the event loop and reads what was recorded. One test keeps the pane's real
 * dialogs to see what the Return key does. The editor tests need no services: they pass in a
 * calendar, a time and callbacks, which makes daylight saving and locale cases repeatable.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <chrono>
#include <memory>

#include "../../Foundation/DialogKeys.h"
#include "../../Shared/History/HistoryFakes.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Rules/AlertSettings.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Settings/HistorySettings.h"
#include "UI/Shared/History/HistoryNoteEditor.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactorySettings.h"

namespace ombrelith::ui {
namespace history_settings_tests {

// A store that can export and whose erase can fail; it counts its calls.
class ExportingHistory final : public history_fakes::BareHistory, public core::HistoryExporting {
 public:
  // The count goes up before the failure check, so a refused erase still shows as one attempt.
  std::expected<void, core::StoreError> eraseAll() override {
    ++erases;
    if (eraseFails) return std::unexpected(core::StoreError{});
    return {};
  }
  std::uint64_t fileSize() override { return size; }
  void setRetentionDays(std::int64_t days) override { retention.push_back(days); }
  // Remembers the destination even when it is about to fail, and returns a fixed count without
  // writing a file. A test that must prove nothing was exported therefore checks that `exported`
  // is still empty.
  std::expected<std::int64_t, core::StoreError> exportCSV(const std::filesystem::path& file) override {
    exported = file;
    if (exportFails) return std::unexpected(core::StoreError{});
    return 3;
  }
  int erases = 0;
  bool eraseFails = false;
  bool exportFails = false;
  std::uint64_t size = 42'000'000;
  std::vector<std::int64_t> retention;
  std::optional<std::filesystem::path> exported;
};

// Member order matters here. The folder must exist before the preferences file inside it, and the
// metrics, store and preferences before the hub that receives them; destruction then runs the
// other way round.
struct SettingsFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::shared_ptr<ExportingHistory> store = std::make_shared<ExportingHistory>();
  // The same simulated server object fills two parameters, so both roles see one shared state.
  AppServices hub{metrics,
                  store,
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  std::vector<std::string> asked;
  bool answer = true;
  std::optional<std::filesystem::path> chosen;
  std::vector<std::string> alerts;
  std::vector<std::filesystem::path> revealed;

  // Work handed to the hub runs at once on the calling thread, so no test has to wait for another
  // thread to finish.
  SettingsFixture() {
    hub.setRunner([](std::function<void()> work) { work(); });
  }
  // Several passes are made so that events queued while an earlier pass is handled also get
  // delivered before the assertions.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The dialog callbacks capture the fixture, so a pane must not outlive it. Confirmation titles
  // and suggested file names both land in `asked`, in the order they come, which is why tests look
  // at its last entry or its size. `answer` and `chosen` are read when a dialog is called, so a
  // test can change them between actions on the same pane.
  std::unique_ptr<HistorySettings> pane() {
    auto made = std::make_unique<HistorySettings>(settingsServices(hub));
    made->setDialogs({[this](const std::string& title, const std::string&, const std::string&) {
                        asked.push_back(title);
                        return answer;
                      },
                      [this](const std::string& name) {
                        asked.push_back(name);
                        return chosen;
                      },
                      [this](const std::string& text) { alerts.push_back(text); },
                      [this](const std::filesystem::path& file) { revealed.push_back(file); }});
    settle();
    return made;
  }
};

TEST_F(SettingsFixture, ShorterRetentionAsksFirst) {
  auto settings = pane();
  EXPECT_EQ(settings->retentionDays(), 365);
  EXPECT_EQ(settings->sizeBytes(), 42'000'000u);
  answer = false;
  settings->pickRetention(90);  // cancelled: 365 stays
  EXPECT_EQ(asked, std::vector<std::string>{"Delete history older than 90 days?"});
  EXPECT_EQ(settings->retentionDays(), 365);
  EXPECT_TRUE(store->retention.empty());
  answer = true;
  settings->pickRetention(90);
  EXPECT_EQ(settings->retentionDays(), 90);
  settings->pickRetention(90);   // the same value: nothing new
  settings->pickRetention(365);  // longer: at once, no question
  // Four picks leave two writes: the cancelled 90 and the repeated 90 add nothing, the confirmed
  // 90 and the longer 365 do. The two questions are the cancelled one and the accepted one.
  EXPECT_EQ(store->retention, (std::vector<std::int64_t>{90, 365}));
  EXPECT_EQ(asked.size(), 2u);
  (void)prefs.setInteger("historyRetentionDays", 60);  // not a choice: the menu shows none
  auto other = pane();
  EXPECT_EQ(other->retentionMenu().currentIndex(), -1);
  // 30 is shorter than the stored 60, so the question comes even though no menu row was selected.
  other->pickRetention(30);
  EXPECT_EQ(asked.back(), "Delete history older than 30 days?");
}

TEST_F(SettingsFixture, ExportAndDelete) {
  auto settings = pane();
  ASSERT_TRUE(settings->offersExport());
  settings->exportHistory();  // the save panel cancelled: nothing
  EXPECT_FALSE(store->exported.has_value());
  EXPECT_TRUE(alerts.empty());
  // Searching backwards from position 0 is a starts-with test. The rest of the name holds the
  // current date and so cannot be compared here.
  EXPECT_EQ(asked.back().rfind("Ombrelith history ", 0), 0u);
  chosen = folder / "mine.csv";
  settings->exportHistory();
  settle();
  EXPECT_EQ(store->exported, chosen);  // straight to the chosen file
  EXPECT_EQ(revealed, std::vector<std::filesystem::path>{*chosen});
  // `chosen` still holds a file, so this export gets past the save panel and fails in the store
  // itself.
  store->exportFails = true;
  settings->exportHistory();
  settle();
  EXPECT_EQ(alerts, std::vector<std::string>{"Couldn't export the history."});

  store->eraseFails = true;
  const auto generation = hub.historyGeneration();
  // A new size, changed behind the pane's back, shows that the figure is read again after the
  // erase even though the erase fails: 42,000,000 must become 4,096.
  store->size = 4'096;
  settings->deleteHistory();
  settle();
  EXPECT_EQ(store->erases, 1);
  EXPECT_EQ(hub.historyGeneration(), generation + 1);  // a failed erase still reloads every reader once
  EXPECT_EQ(settings->sizeBytes(), 4'096u);
  // The late hour makes the zone count: 23:00 UTC on the 28th is already the 29th in Berlin, so a
  // name built from the wrong zone could carry the wrong day.
  EXPECT_EQ(HistorySettings::exportFileName(core::LocalCalendar("UTC").date(2026, 9, 28, 23), "UTC"),
            "Ombrelith history 2026-09-28.csv");
}

TEST_F(SettingsFixture, ReturnOnTheDesktopConfirmationsDeletesNothing) {
  // The pane's own dialogs, as the app shows them.
  HistorySettings settings(settingsServices(hub));
  settings.show();
  settle();
  // The button is found by its visible text, ellipsis included, so renaming it fails the assertion
  // below and not the erase check.
  QPushButton* erase = nullptr;
  for (auto* button : settings.findChildren<QPushButton*>())
    if (button->text() == "Delete History…") erase = button;
  ASSERT_TRUE(erase);
  {
    // Set up before the click because `pressed()` is read straight after it, with no settling in
    // between: the dialog has to open and close within the click.
    dialog_keys::ReturnOnNextModal returnKey;
    QTest::mouseClick(erase, Qt::LeftButton);
    // Without this check the test would also pass if no dialog had appeared at all, since zero
    // erases would then prove nothing.
    ASSERT_TRUE(returnKey.pressed());
    EXPECT_TRUE(returnKey.closedByReturn());
  }
  settle();
  EXPECT_EQ(store->erases, 0);
  {
    dialog_keys::ReturnOnNextModal returnKey;
    // 30 days is shorter than the 365 in force, so this pick has to raise the confirmation.
    settings.pickRetention(30);
    ASSERT_TRUE(returnKey.pressed());
  }
  EXPECT_TRUE(store->retention.empty());
  EXPECT_EQ(settings.retentionDays(), 365);
}

TEST(NoteEditor, SeedingTheDayAndSaving) {
  const core::LocalCalendar berlin("Europe/Berlin");
  const auto now = berlin.date(2026, 3, 31, 9, 30);
  // Noon and 23:59 by the wall clock, also on the day the clocks go forward.
  NoteDraft spring{core::UUID::random(), std::nullopt, berlin.date(2026, 3, 29, 8)};
  // Berlin skips from 2:00 to 3:00 on this day, which has 23 hours. Adding 12 hours to midnight
  // would give 13:00, and adding 23:59 would land at 00:59 on the 30th, so both times must be set
  // by wall clock.
  EXPECT_EQ(berlin.parts(spring.seedTime(now, berlin)).hour, 12);
  EXPECT_EQ(berlin.parts(spring.latest(berlin)).hour, 23);
  EXPECT_EQ(berlin.parts(spring.latest(berlin)).day, 29);
  NoteDraft today{core::UUID::random(), std::nullopt, berlin.date(2026, 3, 31, 20)};
  // For the current day the seed is the present moment, 9:30, and neither noon nor the 20:00 the
  // draft was made with.
  EXPECT_EQ(today.seedTime(now, berlin), now);

  std::vector<core::HistoryNote> saved, deleted;
  const auto original = core::HistoryNote::tidied(core::UUID::random(), berlin.date(2026, 3, 29, 15, 5), "Driver");
  HistoryNoteEditor editor(
      {core::UUID::random(), original, original.at}, [&](const auto& note) { saved.push_back(note); },
      [&](const auto& note) { deleted.push_back(note); }, berlin, now);
  EXPECT_EQ(editor.timePicker().time(), QTime(15, 5));
  // Blank text of spaces and a line break must not count as a note, so the button stays off until
  // real words are typed.
  editor.textField().setText("  \n ");
  EXPECT_FALSE(editor.saveButton().isEnabled());
  editor.textField().setText("  Installed the new driver  ");
  EXPECT_TRUE(editor.saveButton().isEnabled());
  editor.saveNote();
  ASSERT_EQ(saved.size(), 1u);
  // The draft was opened with a random id of its own; an edited note must keep the id and, as the
  // picker was not touched, the time of the original.
  EXPECT_EQ(saved[0].id, original.id);
  EXPECT_EQ(saved[0].text, "Installed the new driver");
  EXPECT_EQ(saved[0].at, original.at);
  ASSERT_NE(editor.deleteButton(), nullptr);
  editor.deleteNote();  // the note as stored, whatever the form says
  EXPECT_EQ(deleted, std::vector<core::HistoryNote>{original});
}

TEST(NoteEditor, TheTimePickerWritesTheLocalesShortTimeInMinutes) {
  // A 12-hour locale keeps its day period; a 24-hour one its hours; none
  // shows seconds, even where the locale's short form has them.
  const struct {
    const char* locale;
    bool dayPeriod;
  } cases[] = {{"en_US", true}, {"de_DE", false}, {"C", false}, {"ja_JP", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const QString format = HistoryNoteEditor::timeFormat(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_TRUE(format.contains(QLatin1Char('m')));
    EXPECT_FALSE(format.contains(QLatin1Char('s')));
    // Qt writes the day period as "AP" or "ap" in a format string, so the search ignores case.
    EXPECT_EQ(format.contains(QLatin1String("ap"), Qt::CaseInsensitive), c.dayPeriod) << format.toStdString();
  }
  // The default locale is process-wide, so it is changed just while the editor is built and then
  // set to C for the tests that follow. The checks come after that, so they rest on the format the
  // editor took when it was constructed.
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  const core::LocalCalendar utc("UTC");
  const auto now = utc.date(2026, 3, 31, 15, 5);
  HistoryNoteEditor editor(
      {core::UUID::random(), std::nullopt, now}, [](const auto&) {}, [](const auto&) {}, utc, now);
  QLocale::setDefault(QLocale::c());
  // 15:05 must read as 3:05 PM. A colon at index 1 proves a one-digit hour: "03:05" or "15:05"
  // would put it at index 2.
  EXPECT_EQ(editor.timePicker().text().toStdString().find(':'), 1u) << editor.timePicker().text().toStdString();
  EXPECT_NE(editor.timePicker().text().indexOf(QLatin1String("PM"), 0, Qt::CaseInsensitive), -1);
}

}  // namespace history_settings_tests
}  // namespace ombrelith::ui
