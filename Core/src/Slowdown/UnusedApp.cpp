/*
 * Lists running apps that hold a good deal of memory but have long gone unused, as candidates for
 * quitting. find joins the running entries to their resource figures by app id, drops those that
 * are exempt, unmeasured, small or busy, and dates the idleness of the rest from the latest moment
 * that could count as use. Nothing is kept between calls except the fixed list of exempt ids.
 */
#include "Core/Slowdown/UnusedApp.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

namespace {

const std::set<std::string>& alwaysOpenApps() {
  // Mail, messaging, calendars, music and calls are open all day on purpose:
  // suggesting to quit them would only annoy.
  static const std::set<std::string> ids{
      "com.apple.mail",     "com.apple.MobileSMS",       "com.apple.iCal",        "com.apple.reminders",
      "com.apple.FaceTime", "com.apple.Music",           "com.apple.podcasts",    "com.apple.TV",
      "com.spotify.client", "com.tinyspeck.slackmacgap", "com.microsoft.teams2",  "com.microsoft.Outlook",
      "com.hnc.Discord",    "net.whatsapp.WhatsApp",     "ru.keepcoder.Telegram", "org.whispersystems.signal-desktop",
      "us.zoom.xos",
      // The same apps by the desktop ids they carry on Linux (distribution
      // packages, Flatpak and Snap).
      "org.mozilla.Thunderbird", "thunderbird", "org.gnome.Evolution", "org.gnome.Geary", "org.gnome.Calendar",
      "org.gnome.Music", "org.gnome.Rhythmbox3", "org.gnome.Podcasts", "com.spotify.Client", "spotify",
      "spotify_spotify", "com.slack.Slack", "slack", "slack_slack", "com.github.IsmaelMartinez.teams_for_linux",
      "com.discordapp.Discord", "discord", "discord_discord", "org.telegram.desktop", "telegram-desktop",
      "telegram-desktop_telegram-desktop", "org.signal.Signal", "signal-desktop", "signal-desktop_signal-desktop",
      "us.zoom.Zoom", "Zoom", "zoom-client_zoom-client",
  };
  return ids;
}

}  // namespace

bool UnusedApps::isAlwaysOpen(const std::string& id) { return alwaysOpenApps().contains(id); }

std::vector<UnusedApp> UnusedApps::find(const std::vector<AppAggregate>& apps, const std::vector<Running>& running,
                                        const std::map<std::string, Date>& lastFront,
                                        std::optional<Date> recordingSince, const std::optional<std::string>& own,
                                        Date now) {
  std::vector<UnusedApp> out;
  // Without a start of recording there is no telling how long an app has gone unseen, so nothing
  // is suggested.
  if (!recordingSince) return out;

  // The first aggregate of an id wins.
  std::unordered_map<std::string, const AppAggregate*> byID;
  // The map holds pointers into apps, which must stay unchanged while the loop below runs.
  for (const auto& aggregate : apps) byID.emplace(aggregate.app.id, &aggregate);

  for (const auto& entry : running) {
    if (own && *own == entry.id) continue;
    if (isAlwaysOpen(entry.id)) continue;
    const auto found = byID.find(entry.id);
    if (found == byID.end()) continue;
    const AppAggregate& aggregate = *found->second;
    if (aggregate.app.kind != AppIdentity::Kind::app) continue;
    // Written so that a NaN CPU figure counts as busy.
    if (aggregate.memoryBytes < smallest || !(aggregate.cpuPercent < idleCPUPercent)) continue;

    std::optional<Date> front;
    if (auto it = lastFront.find(entry.id); it != lastFront.end()) front = it->second;
    // Idleness counts from the latest of three moments. With recording since day 1, last in front
    // on day 2 and launched on day 3, it starts on day 3, so a fresh launch is not blamed for an
    // earlier run.
    Date latest = *recordingSince;
    if (front && *front > latest) latest = *front;
    if (entry.launchedAt && *entry.launchedAt > latest) latest = *entry.launchedAt;

    const double unusedFor = referenceSeconds(now) - referenceSeconds(latest);
    // front may be empty here: the app was never seen in front, and unusedFor then runs from the
    // launch or the start of recording.
    if (unusedFor >= idleLimit) out.push_back(UnusedApp{aggregate.app, aggregate.memoryBytes, front, unusedFor});
  }
  // Largest memory first, then by name; full ties keep the order of running.
  std::stable_sort(out.begin(), out.end(), [](const UnusedApp& a, const UnusedApp& b) {
    if (a.memoryBytes != b.memoryBytes) return a.memoryBytes > b.memoryBytes;
    return a.app.name < b.app.name;
  });
  return out;
}

}  // namespace ombrelith::core
