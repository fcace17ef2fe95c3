/*
 * Checks the texts of the notifications card and what it shows before its first load, after one,
 * after a catch-up without a readable log, and with an empty store. The card and the model's
 * catch-ups are handed the same in-memory store, while a scripted log decides what a catch-up
 * reads. Outcomes arrive after the call that asked for them, so each load or catch-up is followed
 * by a settle before its effect is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../Checkup/CheckupFakes.h"
#include "Core/Foundation/Formatters.h"
#include "UI/Shared/Security/NotificationsCard.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/NotificationsModel.h"

namespace ombrelith::ui {
namespace notifications_card_tests {

using namespace checkup_fakes;
namespace T = NotificationsTexts;
// A fixed zone keeps expected dates such as Mar 1, 2026 the same on any machine.
const core::LocalCalendar utc{"UTC"};

class ListedNotifications final : public core::NotificationHistoryStore {
 public:
  std::vector<core::NotificationEvent> stored;
  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>& events) override {
    // An equal event is kept once, so reading an overlapping window again adds no duplicates.
    for (const auto& event : events)
      if (std::find(stored.begin(), stored.end(), event) == stored.end()) stored.push_back(event);
    return {};
  }
  // The window is half open: an event exactly at from is returned, one exactly at to is not.
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(Date from, Date to) override {
    std::vector<core::NotificationEvent> found;
    for (const auto& event : stored)
      if (event.at >= from && event.at < to) found.push_back(event);
    return found;
  }
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override {
    // For an empty vector minmax_element gives end iterators, so this return must come before they
    // are dereferenced below.
    if (stored.empty()) return std::optional<RecordedSpan>{};
    auto [first, last] = std::minmax_element(stored.begin(), stored.end(),
                                             [](const auto& a, const auto& b) { return a.at < b.at; });
    return std::optional<RecordedSpan>(RecordedSpan{first->at, last->at});
  }
};

class ScriptedLog final : public core::NotificationLogSource {
 public:
  // Starts unreadable, and the same answer goes to each read, whatever its window, until the test
  // replaces it.
  core::NotificationLogReading answer = core::NotificationLogReading::unreadable();
  core::NotificationLogReading read(Date, Date) override { return answer; }
};

TEST(NotificationsTexts, RowTitlesAndTheFooter) {
  const T::DesktopName names = [](const std::string& id) -> std::optional<std::string> {
    if (id == "org.gnome.Evolution") return "Evolution";
    return std::nullopt;
  };
  EXPECT_EQ(T::displayName("_website", names), "Websites");
  EXPECT_EQ(T::displayName("other:notify-send", names), "notify-send");
  EXPECT_EQ(T::displayName("org.gnome.Evolution", names), "Evolution");
  EXPECT_EQ(T::displayName("com.example.Gone", names), "com.example.Gone");
  EXPECT_EQ(T::iconIdentity("_website", "Websites").iconKey, "other");

  const auto explanation = T::footer(std::nullopt, utc);
  EXPECT_EQ(explanation.find("Recorded since"), std::string::npos);
  EXPECT_EQ(T::footer(utc.date(2026, 3, 1, 9), utc), "Recorded since Mar 1, 2026. " + explanation);
  EXPECT_EQ(T::header(1234, core::HistoryRange::d7),
            core::Formatters::number(1234, 0) + " notifications · " + core::label(core::HistoryRange::d7));
}

TEST(NotificationsCard, ShowsEightAppsCountsAllAndSaysWhenNothingWasRecorded) {
  Hub hub;
  auto store = std::make_shared<ListedNotifications>();
  const Date now = utc.date(2026, 3, 4, 14);
  // Nine apps: app 0 sends one, app 8 nine.
  for (int app = 0; app < 9; ++app)
    for (int n = 0; n <= app; ++n)
      store->stored.push_back({now - secs(3600.0 * (n + 1)), "org.example.App" + std::to_string(app)});
  auto log = std::make_shared<ScriptedLog>();
  NotificationsModel model(log);
  model.setRunner([](std::function<void()> work) { work(); });
  NotificationsCard card(model, store, core::HistoryRange::d7, hub->pageServices());
  card.setClock([now] { return now; });
  card.setCalendar(utc);
  card.setDesktopNames([](const std::string&) { return std::nullopt; });

  // Before the first load: the footer alone.
  EXPECT_FALSE(card.isLoaded());
  EXPECT_EQ(card.texts(), std::vector<std::string>{T::footer(std::nullopt, utc)});

  card.load();
  Hub::settle();
  ASSERT_TRUE(card.isLoaded());
  // 1 + 2 + ... + 9 = 45, which includes the single event of App0 that gets no row; the eight rows
  // alone add up to 44.
  EXPECT_EQ(card.total(), 45);
  ASSERT_EQ(card.rows().size(), 8u);
  // Rows run from most to fewest: App8 with nine down to App1 with two.
  EXPECT_EQ(card.rows().front().app, "org.example.App8");
  EXPECT_EQ(card.rows().back().app, "org.example.App1");
  // The ninth event of App8, nine hours back, is the oldest stored.
  EXPECT_EQ(card.since(), now - secs(3600.0 * 9));

  // A catch-up that finds no log to read puts its notice above what is stored.
  model.catchUp(now, store);
  Hub::settle();
  ASSERT_TRUE(model.unreadable());
  EXPECT_EQ(card.texts().front(), T::unreadableNotice());

  // A range with nothing in it, once loaded, says so.
  store->stored.clear();
  // The log can now be read but holds nothing, so this catch-up clears the notice and leaves the
  // store empty.
  log->answer = core::NotificationLogReading::read({});
  model.catchUp(now + secs(600), store);
  Hub::settle();
  card.load();
  Hub::settle();
  EXPECT_FALSE(model.unreadable());
  EXPECT_EQ(card.texts(), (std::vector<std::string>{T::emptyText(), T::footer(std::nullopt, utc)}));
}

}  // namespace notifications_card_tests
}  // namespace ombrelith::ui
