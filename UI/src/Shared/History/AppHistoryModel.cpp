/*
 * Collects one app's history over a chosen span and hands it to the view as a single set of
 * figures. show() picks the app and drops the old figures, then load() takes a copy of the app and
 * span, numbers the request and lets the runner execute gather(). The result returns through the
 * application's event loop to store(), which checks it against the current selection. load() does
 * nothing until show() has set an app, and neither show() nor setSpan() starts a load, so the
 * caller has to follow them with one.
 */
#include "UI/Shared/History/AppHistoryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <map>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace app_history {

// A missing store and a failed read both come back as an empty series, so the callers can go on to
// bucket and summarise without checking.
std::vector<core::SeriesPoint> seriesOf(core::DailyHistoryStore* store, core::Metric metric, const std::string& appID,
                                        core::Date from, core::Date to) {
  if (!store) return {};
  auto answer = store->series(metric, appID, from, to);
  return answer ? std::move(*answer) : std::vector<core::SeriesPoint>{};
}

// Incoming points with the outgoing point of the same time added (0 where
// there is none); outgoing points without an incoming one are left out.
std::vector<core::SeriesPoint> merged(const std::vector<core::SeriesPoint>& in,
                                      const std::vector<core::SeriesPoint>& out) {
  // The map points into `out`, which outlives it; emplace keeps the first of several points with
  // the same time. An incoming average of 5 with an outgoing 3 gives 8. The maxima are added too,
  // so the sum can lie above the real combined peak when the two peaked at different moments.
  std::map<core::Date, const core::SeriesPoint*> byTime;
  for (const auto& point : out) byTime.emplace(point.at, &point);
  std::vector<core::SeriesPoint> sum;
  sum.reserve(in.size());
  for (const auto& point : in) {
    auto added = point;
    if (const auto found = byTime.find(point.at); found != byTime.end()) {
      added.average += found->second->average;
      added.maximum += found->second->maximum;
    }
    sum.push_back(added);
  }
  return sum;
}

// A crash is the app's when both bundle ids are there and equal; the name
// decides only when either id is missing (two apps may share a name).
bool isCrashOf(const core::CrashReport& report, const core::AppIdentity& app) {
  if (report.bundleID && app.bundleID) return *report.bundleID == *app.bundleID;
  return report.appName == app.name;
}

}  // namespace app_history

// Turns a stored number back into a Span; a number that matches none gives nullopt rather than an
// invalid enum value.
std::optional<AppHistoryModel::Span> AppHistoryModel::span(int rawValue) {
  for (auto span : allSpans)
    if (static_cast<int>(span) == rawValue) return span;
  return std::nullopt;
}

std::string AppHistoryModel::label(Span span) {
  switch (span) {
    case Span::week:
      return uiText("7 days");
    case Span::month:
      return uiText("30 days");
    case Span::quarter:
      break;
  }
  return uiText("90 days");
}

// The enum's numeric value is the count of days, so 7 gives 604,800 seconds. Renumbering the enum
// would change the time range that gather() reads.
double AppHistoryModel::length(Span span) { return static_cast<int>(span) * 86'400.0; }

AppHistoryModel::AppHistoryModel(QObject* parent) : QObject(parent) {}

void AppHistoryModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void AppHistoryModel::setSpan(Span span) {
  if (span == span_) return;
  span_ = span;
  emit spanChanged();
}

// Old figures are dropped even when the same app is shown again. appChanged goes out before that,
// so a slot on it can still see the previous figures. The load number stays as it is: a load
// already under way for the same app and span is still accepted.
void AppHistoryModel::show(const core::AppIdentity& app) {
  if (app_ != app) {
    app_ = app;
    emit appChanged();
  }
  if (loaded_) {
    loaded_.reset();
    emit loadedChanged();
  }
  setPresented(true);
}

// The job works on copies and leaves the model alone; the QPointer is tested only in the queued
// call, on the application object's thread, so a model deleted in the meantime is skipped. Each
// call raises newestLoad_, which makes the results of earlier calls stale.
void AppHistoryModel::load(Sources sources, const Runner& runner, core::Date now, core::LocalCalendar calendar) {
  if (!app_) return;
  const std::uint64_t load = ++newestLoad_;
  auto app = *app_;
  const auto span = span_;
  QPointer<AppHistoryModel> self(this);
  runner([self, load, app, span, sources = std::move(sources), now, calendar = std::move(calendar)] {
    auto loaded = gather(app, span, sources, now, calendar);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, load, app, span, loaded = std::move(loaded)]() mutable {
          if (self) self->store(load, app, span, std::move(loaded));
        },
        Qt::QueuedConnection);
  });
}

void AppHistoryModel::store(std::uint64_t load, const core::AppIdentity& app, Span span, Loaded loaded) {
  // Only the figures of what is shown now: an older load (another app, or
  // the span before) finishing late never replaces them.
  if (load != newestLoad_ || app_ != app || span_ != span) return;
  // The first result after show() differs from the empty optional and is announced; a reload with
  // equal figures stays silent.
  if (loaded_ == loaded) return;
  loaded_ = std::move(loaded);
  emit loadedChanged();
}

AppHistoryModel::Loaded AppHistoryModel::gather(const core::AppIdentity& app, Span span, const Sources& sources,
                                                core::Date now, const core::LocalCalendar& calendar) {
  using core::Metric;
  // The window is a rolling one counted back from now, not from midnight, so its first day is
  // usually partial.
  const auto from = core::dateFromReference(core::referenceSeconds(now) - length(span));
  const auto bucket = span == Span::week ? core::AppRhythm::Bucket::hour : core::AppRhythm::Bucket::day;
  // The history store may implement several interfaces. A cast that fails, or a null history,
  // gives null here and just leaves the figures that depend on it at their defaults.
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(sources.history.get());

  Loaded loaded;
  const auto cpu = app_history::seriesOf(daily, Metric::cpu, app.id, from, now);
  const auto memory = app_history::seriesOf(daily, Metric::memory, app.id, from, now);
  const auto energy = app_history::seriesOf(daily, Metric::energyImpact, app.id, from, now);
  const auto netIn = app_history::seriesOf(daily, Metric::netIn, app.id, from, now);
  const auto netOut = app_history::seriesOf(daily, Metric::netOut, app.id, from, now);
  loaded.cpu = core::AppRhythm::bucketed(cpu, bucket, calendar);
  loaded.memory = core::AppRhythm::bucketed(memory, bucket, calendar);
  loaded.energy = core::AppRhythm::bucketed(energy, bucket, calendar);
  loaded.network = core::AppRhythm::bucketed(app_history::merged(netIn, netOut), bucket, calendar);
  // The rhythm and the summaries are worked out from the raw points, not from the hour or day
  // buckets used for the charts.
  loaded.rhythm = core::AppRhythm::week(cpu, calendar);
  loaded.cpuSummary = core::AppRhythm::summary(cpu);
  loaded.memorySummary = core::AppRhythm::summary(memory);

  if (auto* focus = dynamic_cast<core::FocusStore*>(sources.history.get()))
    if (auto answer = focus->timeByApp(from, now, 500))
      for (const auto& total : *answer)
        if (total.app.id == app.id) {
          loaded.frontSeconds = total.value;
          break;
        }

  if (sources.crashReports) {
    // Crashes only (no hangs) of apps with a bundle id, of the version
    // installed now where that is known.
    for (const auto& report :
         CrashFilter::forInstalledVersions(sources.crashReports->reports(from), sources.installedVersion))
      if (app_history::isCrashOf(report, app)) ++loaded.crashes;
  }

  // recentAlerts() takes no start date, so alerts from before the span are filtered out here.
  if (sources.alertLog)
    if (auto answer = sources.alertLog->recentAlerts(2000))
      for (const auto& alert : *answer)
        if (alert.app.id == app.id && alert.firedAt >= from) ++loaded.alerts;

  if (daily) {
    const auto today = calendar.startOfDay(now);
    // Filled on first need and reused for the remaining metrics, so the past is read at most once,
    // and not at all when the sources supply the usual figure.
    std::optional<core::Baselines::Past> past;
    for (const auto metric : core::Baselines::metrics) {
      std::optional<double> usual;
      if (sources.usual) {
        usual = sources.usual(app.id, metric);
      } else {
        // The usual day as the out-of-the-ordinary list learns it: over the
        // days that hold data, five of them at least.
        if (!past) past = core::Baselines::readPast(*daily, today, calendar);
        usual = core::Baselines::learnedUsual(*past, metric, app.id);
      }
      // A metric without a usual figure gets no entry, so the list can be shorter than the metrics
      // it was built from.
      if (!usual) continue;
      // Stays 0 when the read fails or the app is not in the answer; the entry is still added.
      double todayFigure = 0;
      if (auto answer = daily->topApps(metric, today, now, 200))
        for (const auto& total : *answer)
          if (total.app.id == app.id) {
            todayFigure = total.value;
            break;
          }
      loaded.usual.push_back({app, metric, todayFigure, *usual});
    }
  }

  if (auto* launches = dynamic_cast<core::AppLaunchStore*>(sources.history.get())) {
    // Launch times have their own window, independent of the chosen span.
    const auto start = core::dateFromReference(core::referenceSeconds(now) - core::AppLaunchTimes::earlierWindow);
    if (auto answer = launches->launches(start, now)) {
      std::vector<core::AppLaunch> own;
      for (const auto& launch : *answer)
        if (launch.appID == app.id) own.push_back(launch);
      // Only this app's launches are passed in, so the first entry is its own.
      const auto times = core::AppLaunchTimes::byApp(own, now);
      if (!times.empty()) loaded.launch = times.front().recent;
    }
  }
  return loaded;
}

}  // namespace ombrelith::ui
