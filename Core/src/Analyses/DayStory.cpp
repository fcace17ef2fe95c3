/*
 * Builds one day's timeline out of raw history: power events, sampled series, alerts, crashes,
 * agent use, network and sensor changes, and notes. The entry point is events, which limits the
 * sources to the day, turns them into events, partly through helpers, and sorts the result by
 * start and id. Slow spells are found before busy stretches, because a busy stretch that overlaps
 * a spell is dropped. The bucket is the number of seconds one sample stands for; it sets how runs
 * are joined and how rates become volumes, so it must match the spacing of the data.
 */
#include "Core/Analyses/DayStory.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <optional>

#include "ClockHour.h"
#include "Core/Developer/AgentWeek.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Network/NetworkSession.h"
#include "Core/Privacy/SensorMoments.h"
#include "Core/Privacy/SensorSessions.h"

namespace ombrelith::core {

namespace {

std::vector<SeriesPoint> inDay(const std::vector<SeriesPoint>& points, DateInterval day) {
  std::vector<SeriesPoint> out;
  for (const auto& p : points)
    if (day.contains(p.at)) out.push_back(p);
  return out;
}

void stableSortByTime(std::vector<SeriesPoint>& points) {
  // A total order, so a point without a real time cannot break the sort.
  std::stable_sort(points.begin(), points.end(), [](const SeriesPoint& a, const SeriesPoint& b) {
    return std::strong_order(referenceSeconds(a.at), referenceSeconds(b.at)) < 0;
  });
}

}  // namespace

std::vector<DayEvent> DayStory::events(const DayStoryInputs& in, const LocalCalendar& calendar) {
  std::vector<DayEvent> out;
  const DateInterval day = in.day;

  for (const auto& p : in.power) {
    if (!day.contains(p.at)) continue;
    if (p.kind == PowerEvent::Kind::sleep) {
      out.push_back({p.at, std::nullopt, DayEvent::Sleep{}});
    } else {
      // A wake without a recorded reason still makes an event, just with no cause.
      std::optional<WakeCause> cause;
      if (p.reason) cause = wakeCause(*p.reason);
      out.push_back({p.at, std::nullopt, DayEvent::Wake{cause}});
    }
  }

  const auto cpu = inDay(in.cpu, day);
  const auto spells = SlowSpells::find(cpu, inDay(in.memoryPressure, day), inDay(in.thermal, day), in.bucket);
  for (const auto& s : spells) out.push_back({s.start, s.end, DayEvent::Slowdown{s.causes}});

  for (auto& e : busyEvents(cpu, spells, in.bucket)) out.push_back(std::move(e));
  // The battery levels are passed uncut, so the reading nearest to a change may lie outside the
  // day.
  for (auto& e : batteryEvents(inDay(in.onBattery, day), in.batteryLevel)) out.push_back(std::move(e));
  for (auto& e : downloadEvents(inDay(in.netIn, day), in.bucket, calendar)) out.push_back(std::move(e));

  // One event per title (letter case counts), at its first firing.
  std::vector<const Alert*> alerts;
  for (const auto& a : in.alerts)
    if (day.contains(a.firedAt)) alerts.push_back(&a);
  std::stable_sort(alerts.begin(), alerts.end(),
                   [](const Alert* a, const Alert* b) { return a->firedAt < b->firedAt; });
  std::vector<DayEvent::AlertFired> byTitle;
  std::vector<Date> firstFired;
  std::map<std::string, std::size_t> titleIndex;
  for (const Alert* a : alerts) {
    // An existing entry is left alone by emplace, so it->second is the title's slot either way.
    // Firings A, B, A give A with count 2 at its first time and B with count 1; the app shown is
    // the one from the first firing.
    auto [it, fresh] = titleIndex.emplace(a->title, byTitle.size());
    if (fresh) {
      byTitle.push_back({a->title, a->app, 0});
      firstFired.push_back(a->firedAt);
    }
    ++byTitle[it->second].count;
  }
  for (std::size_t i = 0; i < byTitle.size(); ++i) out.push_back({firstFired[i], std::nullopt, byTitle[i]});

  for (const auto& c : in.crashes)
    if (day.contains(c.at))
      out.push_back({c.at, std::nullopt, DayEvent::Crash{c.appName, c.kind == CrashReport::Kind::hang}});

  std::vector<AgentUsage> agentRows;
  for (const auto& r : in.agents)
    if (day.contains(r.start)) agentRows.push_back(r);
  for (const auto& s : AgentWeek::stretches(agentRows))
    out.push_back({s.start, s.end, DayEvent::Agent{s.agent, s.project}});

  for (auto& e : networkEvents(in.networkChanges, day)) out.push_back(std::move(e));

  for (const auto& n : in.notes)
    if (day.contains(n.at)) out.push_back({n.at, std::nullopt, DayEvent::Note{n.id, n.text}});

  for (auto& e : sensorEvents(in.sensorChanges, day)) out.push_back(std::move(e));

  // By start, then by id (code-point order, which byte order of UTF-8 keeps).
  std::vector<std::pair<std::string, DayEvent>> keyed;
  keyed.reserve(out.size());
  for (auto& e : out) {
    // The id is built before e is moved from, and kept beside the event so that the sort need not
    // rebuild it for each comparison.
    std::string id = e.id();
    keyed.emplace_back(std::move(id), std::move(e));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const auto order = std::strong_order(referenceSeconds(a.second.start), referenceSeconds(b.second.start));
    if (order != 0) return order < 0;
    return a.first < b.first;
  });
  out.clear();
  for (auto& [id, e] : keyed) out.push_back(std::move(e));
  return out;
}

std::vector<DayEvent> DayStory::busyEvents(const std::vector<SeriesPoint>& cpuPoints,
                                           const std::vector<SlowSpell>& spells, double bucket) {
  struct Run {
    double start, end, peak;
  };
  auto points = cpuPoints;
  stableSortByTime(points);
  std::vector<Run> runs;
  for (const auto& p : points) {
    // Written as a negation so that a NaN average is skipped as well.
    if (!(p.average >= busyCPU)) continue;
    const double at = referenceSeconds(p.at);
    // Since end is already one bucket past the last busy point, a single missing or quiet bucket
    // is bridged. With bucket 300, points at 0 and 600 join (600 - 300 <= 300) and run to 900,
    // while points at 0 and 900 make two runs.
    if (!runs.empty() && at - runs.back().end <= bucket) {
      runs.back().end = at + bucket;
      runs.back().peak = std::max(runs.back().peak, p.average);
    } else {
      runs.push_back({at, at + bucket, p.average});
    }
  }
  std::vector<DayEvent> out;
  for (const auto& r : runs) {
    if (!(r.end - r.start >= minimumBusy)) continue;
    const bool slow = std::any_of(spells.begin(), spells.end(), [&](const SlowSpell& s) {
      // A spell that ends just as the run starts does not hide it, but a real overlap drops the
      // whole run, not only the shared part.
      return referenceSeconds(s.start) < r.end && referenceSeconds(s.end) > r.start;
    });
    if (slow) continue;
    out.push_back({dateFromReference(r.start), dateFromReference(r.end), DayEvent::Busy{r.peak}});
  }
  return out;
}

std::vector<DayEvent> DayStory::batteryEvents(const std::vector<SeriesPoint>& onBattery,
                                              const std::vector<SeriesPoint>& levels) {
  auto points = onBattery;
  stableSortByTime(points);
  auto levelAt = [&](Date at) -> std::optional<double> {
    // Nearest reading by absolute distance, before or after; on a tie the one earlier in the list
    // stays. With no usable reading the event has no level.
    const SeriesPoint* nearest = nullptr;
    double best = 0;
    for (const auto& l : levels) {
      const double distance = std::abs(referenceSeconds(l.at) - referenceSeconds(at));
      if (std::isnan(distance)) continue;
      if (!nearest || distance < best) {
        nearest = &l;
        best = distance;
      }
    }
    return nearest ? std::optional<double>(nearest->average) : std::nullopt;
  };
  std::vector<DayEvent> out;
  // Events come from changes between neighbours, so the first point sets the starting state and
  // makes none. Averages 0, 0.2, 0.8, 0.9 give one Unplugged, at the 0.8 point.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const bool before = points[i - 1].average >= 0.5;
    const bool now = points[i].average >= 0.5;
    if (before == now) continue;
    const auto level = levelAt(points[i].at);
    if (now)
      out.push_back({points[i].at, std::nullopt, DayEvent::Unplugged{level}});
    else
      out.push_back({points[i].at, std::nullopt, DayEvent::PluggedIn{level}});
  }
  return out;
}

std::vector<DayEvent> DayStory::downloadEvents(const std::vector<SeriesPoint>& netIn, double bucket,
                                               const LocalCalendar& calendar) {
  std::map<double, double> hours;  // ordered by start
  for (const auto& p : netIn) {
    const double at = referenceSeconds(p.at);
    // The average is a rate per second, so the bucket's seconds turn it into a volume: 2,000,000
    // over 300 seconds is 600,000,000 bytes.
    const double bytes = p.average * bucket;
    // A point without a real time or volume belongs to no hour.
    if (!std::isfinite(at) || !std::isfinite(bytes)) continue;
    hours[referenceSeconds(analyses::clockHourStart(p.at, calendar))] += bytes;
  }
  struct Run {
    double start, end, bytes;
  };
  std::vector<Run> runs;
  for (const auto& [start, total] : hours) {
    if (!(total >= bigDownload)) continue;
    // Hours below bigDownload do not get here, so a small hour between two big ones splits the
    // run. Big hours starting at 9, 10 and 12 give one event from 9 to 11 and one from 12 to 13.
    if (!runs.empty() && runs.back().end == start) {
      runs.back().end = start + 3600;
      runs.back().bytes += total;
    } else {
      runs.push_back({start, start + 3600, total});
    }
  }
  std::vector<DayEvent> out;
  for (const auto& r : runs)
    out.push_back({dateFromReference(r.start), dateFromReference(r.end), DayEvent::Download{r.bytes}});
  return out;
}

std::vector<DayEvent> DayStory::networkEvents(const std::vector<NetworkChange>& changes, DateInterval day) {
  auto sessions = NetworkSession::sessions(changes, day.start, day.end);
  std::reverse(sessions.begin(), sessions.end());  // earliest first
  std::erase_if(sessions, [&](const NetworkSession& s) { return !(s.start < day.end); });

  // A session that is still open, or runs past the day, is counted up to day.end.
  auto effectiveEnd = [&](const NetworkSession& s) { return std::min(s.end.value_or(day.end), day.end); };
  auto length = [&](const NetworkSession& s) { return referenceSeconds(effectiveEnd(s)) - referenceSeconds(s.start); };

  std::map<NetworkKind, double> totals;
  double sum = 0;
  for (const auto& s : sessions) {
    if (s.kind == NetworkKind::offline || s.kind == NetworkKind::asleep) continue;
    totals[s.kind] += length(s);
    sum += length(s);
  }
  // Judged on connected time, and more than half is required, so at most one kind can qualify.
  // Ethernet for 5 hours, wifi for 2 and vpn for 1 sum to 8; ethernet has 5 > 4 and is dominant.
  std::optional<NetworkKind> dominant;
  if (sum > 0)
    for (const auto& [kind, total] : totals)
      if (total > sum / 2) dominant = kind;

  std::vector<DayEvent> out;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const auto& s = sessions[i];
    bool shown = false;
    switch (s.kind) {
      case NetworkKind::hotspot:
        shown = true;
        break;
      case NetworkKind::ethernet:
      case NetworkKind::vpn:
        // The connection used for most of the day is left out. With no dominant kind the empty
        // optional differs from s.kind, so the session is shown.
        shown = dominant != s.kind;
        break;
      case NetworkKind::offline: {
        // The neighbours are the sessions just before and after in time, which relies on the
        // reversal above. Offline time that borders on sleep is left out, as is a gap shorter than
        // a minute.
        const bool asleepBefore = i > 0 && sessions[i - 1].kind == NetworkKind::asleep;
        const bool asleepAfter = i + 1 < sessions.size() && sessions[i + 1].kind == NetworkKind::asleep;
        shown = length(s) >= 60 && !asleepBefore && !asleepAfter;
        break;
      }
      case NetworkKind::wifi:
      case NetworkKind::cellular:
      case NetworkKind::other:
      case NetworkKind::asleep:
        break;
    }
    if (shown) out.push_back({s.start, effectiveEnd(s), DayEvent::Network{s.kind}});
  }
  return out;
}

std::vector<DayEvent> DayStory::sensorEvents(const std::vector<SensorChange>& changes, DateInterval day) {
  const auto moments = SensorMoment::moments(SensorSessions::sessions(changes, day.start, day.end), day.end);
  std::vector<DayEvent> out;
  for (const auto& m : moments) {
    if (!day.contains(m.start)) continue;
    // An open moment is measured to day.end for this test, but its event keeps the missing end.
    const double length = referenceSeconds(m.end.value_or(day.end)) - referenceSeconds(m.start);
    const bool screenOnly = m.sensors.size() == 1 && m.sensors.front() == PrivacySensor::screen;
    // The minimum applies to the screen alone; when another sensor shares the moment, even a short
    // one is kept.
    if (screenOnly && length < minimumScreenRecording) continue;
    out.push_back({m.start, m.end, DayEvent::Sensor{m.sensors, m.app}});
  }
  return out;
}

}  // namespace ombrelith::core
