#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Export/RecordingCSV.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {
namespace start_up_values_tests {

TEST(StartUpValues, StayAwakeKeepsTheDisplayOnOnlyWhenStoredSo) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  EXPECT_FALSE(KeepAwakeModel(prefs).keepsDisplayOn());
  ASSERT_TRUE(prefs.setText(KeepAwakeModel::displayKey, "true"));  // another kind counts as absent
  EXPECT_FALSE(KeepAwakeModel(prefs).keepsDisplayOn());
  ASSERT_TRUE(prefs.setBool(KeepAwakeModel::displayKey, true));
  EXPECT_TRUE(KeepAwakeModel(prefs).keepsDisplayOn());
}

TEST(StartUpValues, RecordingDatesAreInternetDateTimesInTheZone) {
  const core::Date instant = core::dateFromReference(1'790'000'000 - core::ReferenceClock::unixOffset);
  struct Case {
    const char* zone;
    const char* text;
  };
  for (const Case& c : {Case{"Etc/GMT-2", "2026-09-21T16:13:20+02:00"}, Case{"UTC", "2026-09-21T14:13:20Z"},
                        Case{"America/St_Johns", "2026-09-21T11:43:20-02:30"}}) {
    EXPECT_EQ(exporting::InternetDateFormatter(core::LocalCalendar(c.zone)).format(instant), c.text) << c.zone;
  }
  // A fresh recording model follows the system's zone.
  EXPECT_EQ(RecordingModel().dates.format(instant),
            exporting::InternetDateFormatter(core::LocalCalendar::current()).format(instant));
}

TEST(StartUpValues, ModelsStartWithNothingLoaded) {
  EXPECT_EQ(UnusualModel().loadedGeneration, -1);
  EXPECT_EQ(UpdatesModel().loadedGeneration, -1);
  EXPECT_EQ(NextMacModel().days(), 30);
  EXPECT_EQ(AppHistoryModel().span(), AppHistoryModel::Span::month);
  EXPECT_EQ(NetworkHistoryModel().span(), NetworkHistoryModel::Span::day);
  AskModel ask;
  EXPECT_EQ(ask.state(), AskModel::State::idle);
  EXPECT_TRUE(ask.question().empty() && ask.answer().empty());
}

}  // namespace start_up_values_tests
}  // namespace ombrelith::ui
