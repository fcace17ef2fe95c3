/*
 * Holds the two dates, the span and the figures of a side-by-side comparison, and signals when
 * they change. load() copies the dates and span, works out both sides through the given runner,
 * and stores them through setSides() only if the copy still matches. loadSide() walks the days of
 * one side, then asks the daily store for averages, totals and top apps. shifts() works on the
 * stored sides, so it returns an empty list until there are any.
 */
#include "UI/Shared/History/CompareModel.h"

#include <tuple>

#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Shared/History/DayStory.h"

namespace ombrelith::ui {

std::string CompareModel::title(Span span) {
  return span == Span::week ? uiText("Weeks") : uiText("Days");
}

CompareModel::CompareModel(QObject* parent) : QObject(parent), now_([] { return core::ReferenceClock::now(); }) {
  first_ = second_ = now_();
}

core::LocalCalendar CompareModel::calendar() const {
  return calendar_ ? *calendar_ : core::LocalCalendar::current();
}

void CompareModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void CompareModel::setFirst(core::Date date) {
  if (date == first_) return;
  first_ = date;
  emit datesChanged();
}

void CompareModel::setSecond(core::Date date) {
  if (date == second_) return;
  second_ = date;
  emit datesChanged();
}

// A new span also moves the second date to the period just before the first: from 10 March, a week
// gives 3 March and a day gives 9 March. A second date picked earlier is overwritten.
void CompareModel::setSpan(Span span) {
  if (span == span_) return;
  span_ = span;
  second_ = calendar().addingDays(first_, span == Span::week ? -7 : -1);
  emit datesChanged();
}

void CompareModel::setSides(std::optional<Sides> sides) {
  if (sides == sides_) return;
  sides_ = std::move(sides);
  emit sidesChanged();
}

// Writes the fields directly so that one datesChanged covers all three. The old sides are cleared
// before the view is presented, so figures for other dates don't show under the new ones.
void CompareModel::open(core::Date day) {
  const auto cal = calendar();
  first_ = cal.startOfDay(day);
  second_ = cal.addingDays(first_, -1);
  span_ = Span::day;
  emit datesChanged();
  setSides(std::nullopt);
  setPresented(true);
}

void CompareModel::load(const Runner& runner, const DayStorySources& sources) {
  if (isFixed) return;
  const auto now = now_();
  // The worker gets copies as well and doesn't touch the model, whose dates can change while it
  // runs.
  const auto remembered = std::tuple{first_, second_, span_};
  const auto cal = calendar();
  loadOffInterfaceThread(
      runner, this,
      [sources, now, cal, first = first_, second = second_, days = static_cast<int>(span_)] {
        // The two sides one after the other, both at the same moment.
        Sides sides;
        sides.left = loadSide(core::DayComparison::interval(first, days, now, cal), now, sources, cal);
        sides.right = loadSide(core::DayComparison::interval(second, days, now, cal), now, sources, cal);
        return sides;
      },
      [this, remembered](Sides sides) {
        // Dates or span changed meanwhile: the load the change started fills the sides.
        if (std::tuple{first_, second_, span_} != remembered || isFixed) return;
        setSides(std::move(sides));
      });
}

CompareModel::Side CompareModel::loadSide(core::DateInterval interval, core::Date now, const DayStorySources& sources,
                                          const core::LocalCalendar& calendar) {
  Side side;
  for (core::Date day = interval.start; day < interval.end;) {
    const core::Date next = calendar.addingDays(day, 1);
    // A calendar that failed to move forward would otherwise keep this loop running forever.
    if (next <= day) break;
    const auto story = DayStoryLoader::load(day, now, sources, calendar).story;
    side.slowdowns += core::DayComparison::slowdowns(story);
    side.alerts += core::DayComparison::alerts(story);
    side.inUse += story.activeSeconds;
    day = next;
  }
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(sources.history);
  // Without a daily store or a positive length, the side keeps what the day stories gave and the
  // rest stays at its defaults.
  if (!daily || !(interval.seconds() > 0)) return side;
  side.cpu = average(core::Metric::cpu, *daily, interval);
  side.memory = average(core::Metric::memory, *daily, interval);
  side.power = average(core::Metric::energy, *daily, interval);
  side.received = total(core::Metric::netIn, *daily, interval);
  side.sent = total(core::Metric::netOut, *daily, interval);
  side.written = total(core::Metric::diskWrite, *daily, interval);
  for (const auto metric : {core::Metric::cpu, core::Metric::memory}) {
    auto apps = daily->topApps(metric, interval.start, interval.end, static_cast<int>(appLimit));
    side.apps[metric] = apps ? std::move(*apps) : std::vector<core::AppTotal>{};
  }
  return side;
}

// Every point weighs the same: 0.2, 0.4 and 0.6 give 0.4. A failed or empty read gives nullopt
// rather than 0, so missing data can't pass for an idle period.
std::optional<double> CompareModel::average(core::Metric metric, core::DailyHistoryStore& store,
                                            core::DateInterval interval) {
  auto points = store.series(metric, std::nullopt, interval.start, interval.end);
  if (!points || points->empty()) return std::nullopt;
  double sum = 0;
  for (const auto& point : *points) sum += point.average;
  return sum / static_cast<double>(points->size());
}

// A sum of zero is reported like a failed read, as nullopt.
std::optional<double> CompareModel::total(core::Metric metric, core::DailyHistoryStore& store,
                                          core::DateInterval interval) {
  auto value = store.total({metric}, interval.start, interval.end);
  if (!value || !(*value > 0)) return std::nullopt;
  return *value;
}

std::vector<core::AppShift> CompareModel::shifts(core::Metric metric) const {
  if (!sides_) return {};
  const auto list = [metric](const Side& side) {
    // loadSide() fills only the processor and memory lists; a metric without a list compares as
    // empty.
    const auto found = side.apps.find(metric);
    return found == side.apps.end() ? std::vector<core::AppTotal>{} : found->second;
  };
  return core::DayComparison::shifts(metric, list(sides_->left), list(sides_->right), shiftLimit);
}

}  // namespace ombrelith::ui
