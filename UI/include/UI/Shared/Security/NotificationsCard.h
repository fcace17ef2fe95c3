#pragma once

// The Notifications section of the History page: how many notifications
// arrived in the page's range, the eight apps that sent the most with a
// 24-hour strip of when theirs arrive, and what is counted since when. When
// shown it asks the model to catch up (if the last attempt is five minutes
// old), then reads the stored notifications, and again every five minutes
// while it stays shown; its own reloads start no catch-up.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Metric.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class NotificationsModel;
class PageServices;

namespace NotificationsTexts {
inline constexpr std::size_t rowLimit = 8;
inline constexpr double reloadSeconds = 300;

// An app's desktop name by its desktop id; none when no entry names it.
using DesktopName = std::function<std::optional<std::string>(const std::string& id)>;
DesktopName desktopEntryNames();

// A row's title: "Websites" for the website marker, the rest of an "other:"
// identity, the desktop entry's name, else the identity as it stands.
std::string displayName(const std::string& app, const DesktopName& desktopName);
// A row's icon: the desktop file where there is one, the generic icon
// otherwise (always for the websites).
core::AppIdentity iconIdentity(const std::string& app, const std::string& name);
// "3 PM": today at that hour of the calendar.
std::string hourLabel(int hour, core::Date now, const core::LocalCalendar& calendar);
// "42 notifications · 24 Hours".
std::string header(std::int64_t total, core::HistoryRange range);
// "Slack, 12 notifications, most often around 9 AM".
std::string accessibleRow(const std::string& title, std::int64_t count, const std::string& busiestHour);
std::string unreadableNotice();
std::string emptyText();
std::string footer(const std::optional<core::Date>& since, const core::LocalCalendar& calendar);
// The rows of a load: one per app, most first, at most eight.
std::vector<core::NotificationStats::AppRow> rows(const std::vector<core::NotificationEvent>& events,
                                                  const core::LocalCalendar& calendar);
}  // namespace NotificationsTexts

class NotificationsCard : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<core::Date()>;
  // Waits `seconds` on the continuous clock, then calls back on the
  // interface thread.
  using Delay = std::function<void(double seconds, std::function<void()>)>;

  NotificationsCard(NotificationsModel& model, std::shared_ptr<core::NotificationHistoryStore> store,
                    core::HistoryRange range, PageServices& services, QWidget* parent = nullptr);

  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }
  void setDelay(Delay delay) { delay_ = std::move(delay); }
  void setDesktopNames(NotificationsTexts::DesktopName names) { desktopName_ = std::move(names); }

  core::HistoryRange range() const { return range_; }
  // A new range is read at once while the card is shown, else when it next is.
  void setRange(core::HistoryRange range);
  // A replaced store: read from the next load on.
  void setStore(std::shared_ptr<core::NotificationHistoryStore> store) { store_ = std::move(store); }

  // Reads the stored notifications of the range (no catch-up).
  void load();
  // What showing does: a catch-up when due, then a load and the reload loop.
  void start();

  const std::vector<core::NotificationStats::AppRow>& rows() const { return rows_; }
  std::int64_t total() const { return total_; }
  const std::optional<core::Date>& since() const { return since_; }
  bool isLoaded() const { return loaded_; }
  // Every text the card shows now, top to bottom.
  std::vector<std::string> texts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void scheduleReload(std::uint64_t cycle);

  NotificationsModel& model_;
  std::shared_ptr<core::NotificationHistoryStore> store_;
  core::HistoryRange range_;
  PageServices& services_;
  Clock clock_;
  core::LocalCalendar calendar_;
  Delay delay_;
  NotificationsTexts::DesktopName desktopName_;

  std::vector<core::NotificationStats::AppRow> rows_;
  std::int64_t total_ = 0;
  std::optional<core::Date> since_;
  bool loaded_ = false;
  // A new cycle (shown again, a new history generation) makes the waits and
  // loads of the old one harmless.
  std::uint64_t cycle_ = 0;
  std::uint64_t loads_ = 0;
  QVBoxLayout* body_ = nullptr;
};

}  // namespace ombrelith::ui
