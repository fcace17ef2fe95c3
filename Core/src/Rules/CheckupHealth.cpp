// The checkup's rules about the machine's health: notifications, security
// settings, the startup disk, drives, the battery, sleep, crashes, memory,
// heat, startup and accessories.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "CheckupRules.h"
#include "CheckupText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Foundation/TextCompare.h"
#include "Core/Rules/DriveHealthVerdict.h"

namespace ombrelith::core::checkuprules {

namespace {

using Area = CheckupItem::Area;
using Severity = CheckupItem::Severity;
using ruletext::Unit;

// Works together with lowFreeBytes, and falling below either limit is enough. The two meet at a
// 200 GB disk, where a tenth is 20 GB: on smaller disks the fixed amount is the stricter limit, on
// larger ones the share.
constexpr double lowFreeShare = 0.1;
constexpr std::uint64_t lowFreeBytes = 20'000'000'000;
// Forecasts beyond this many days are not reported. Within it, those of urgentForecastDays or less
// become attention: 14 days is attention, 15 a suggestion.
constexpr double forecastDays = 30;
constexpr double urgentForecastDays = 14;
// Below this amount reclaimHint names no figure and gives its general hint instead.
constexpr std::uint64_t worthReclaiming = 1'000'000'000;

// Supplies the closing sentence for both findings of diskFindings. An unknown reclaimable amount
// is handled like a small one.
std::string reclaimHint(const CheckupInputs& in) {
  if (in.reclaimableBytes && *in.reclaimableBytes >= worthReclaiming)
    return localized("Storage → Clean Up can get back %@.", Formatters::bytes(*in.reclaimableBytes));
  // The fixed hint never changes while the program runs.
  static const std::string fixed = localized("Storage shows what's taking the space.");
  return fixed;
}

// Strips blanks from both ends and leaves those inside alone. memoryFindings needs it when its
// last placeholder is empty.
std::string trimmed(std::string text) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  // Text that is empty or all blanks ends here, so the arithmetic below never works with npos.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  // Both positions are inclusive, hence the + 1: in " ab " first is 1 and last is 2, giving a
  // length of 2.
  return text.substr(first, last - first + 1);
}

// Seconds as a duration; kept within what a duration holds.
Duration wholeSeconds(double seconds) {
  // Infinity and NaN are replaced by 0 before the clamp, because clamp would hand a NaN straight
  // on to the duration cast. Negative values become 0 too.
  const double bounded = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, 1e12);
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(bounded));
}

// Gives nothing for a good drive, and nothing either when problem() has no text, since the detail
// is built from that text. A failing drive gets attention; any other verdict that is not good is
// worded as wear and stays a suggestion.
std::optional<CheckupItem> driveFinding(const DriveHealth& drive) {
  const auto judged = verdict(drive);
  if (judged == DriveHealthVerdict::good) return std::nullopt;
  const auto text = problem(drive);
  if (!text) return std::nullopt;
  // The drive's own id keeps findings for two drives of the same model apart.
  std::string id = "drive:" + drive.id();
  if (judged == DriveHealthVerdict::failing)
    // Translators: checkup; a drive's model name.
    return finding(std::move(id), Area::disk, Severity::attention, localized("%@ reports a problem", drive.model),
                   *text + " " + localized("Make sure your backups are current."));
  // Translators: checkup; a drive's model name.
  return finding(std::move(id), Area::disk, Severity::suggestion, localized("%@ is wearing out", drive.model),
                 *text + " " + localized("Plan to replace it; until then, keep backups current."));
}

// Three crashes or more raise the finding to attention. crashFindings passes on counts from 2 up,
// so in practice exactly two crashes make a suggestion.
CheckupItem crashFinding(const std::string& app, std::int64_t count) {
  return finding("crash-" + app, Area::crashes, count >= 3 ? Severity::attention : Severity::suggestion,
                 localized("%@ crashes this week: %lld", app, count),
                 localized("An update often fixes it. History → Crashes and hangs has the reports."));
}

// Uses the accessory's id for the finding and its name for the title, so two accessories with
// equal names keep separate findings.
CheckupItem accessoryFinding(const PeripheralBattery& accessory) {
  return finding("accessory-" + accessory.id, Area::accessories, Severity::suggestion,
                 localized("%@ is at %@", accessory.name, Formatters::percent(accessory.percent, 0)),
                 localized("Charge it soon."));
}

}  // namespace

Items notificationFindings(const CheckupInputs& in) {
  if (!in.notificationsOff) return {};
  return {finding("notifications", Area::notifications, Severity::attention,
                  localized("Ombrelith can't send notifications"),
                  localized("Alerts only show inside the app, and the weekly summary can't reach you. The Alerts tab "
                            "can turn them on."))};
}

// Reports each protection separately, in a fixed order, and only when it is known to be off. A
// setting that could not be read produces no finding, so silence here does not mean the protection
// is on.
Items securityFindings(const CheckupInputs& in) {
  if (!in.security) return {};
  const auto& s = *in.security;
  Items out;
  // True only for a setting that is present and false. Testing the optional alone would confuse an
  // unknown setting with one that is on.
  auto isOff = [](const std::optional<bool>& setting) { return setting && !*setting; };
  if (isOff(s.fileVault))
    // Translators: checkup: disk encryption is off.
    out.push_back(finding("security-filevault", Area::security, Severity::attention,
                          localized("Disk encryption is off"),
                          localized("Anyone who gets your computer can read its disk.")));
  // The kernel's protections stand where program assessment and system
  // integrity protection would; lockdown follows Secure Boot on this system,
  // so it has no finding of its own.
  if (s.accessControl.state == ProtectionState::off) {
    // Only the title depends on the module: every module other than seLinux gets the AppArmor
    // wording.
    const bool seLinux = s.accessControl.module == AccessControl::Module::seLinux;
    // Translators: checkup: the mandatory access control (AppArmor or SELinux) enforces nothing.
    out.push_back(finding("security-access-control", Area::security, Severity::attention,
                          seLinux ? localized("SELinux isn't enforcing") : localized("AppArmor is off"),
                          localized("Programs run without the limits their profiles set, so one that is taken over "
                                    "can reach the rest of the system.")));
  }
  // Tests for off specifically, so any other state, including one that is not on, stays silent.
  if (s.secureBoot == ProtectionState::off)
    // Translators: checkup: the firmware starts unsigned boot loaders and kernels.
    out.push_back(finding("security-secure-boot", Area::security, Severity::attention,
                          localized("Secure Boot is off"),
                          localized("The computer starts any boot loader and kernel, signed or not.")));
  if (isOff(s.securityResponses))
    // Translators: checkup.
    out.push_back(finding("security-responses", Area::security, Severity::attention,
                          localized("Security fixes don't install by themselves"),
                          localized("Turn on automatic security updates.")));
  return out;
}

// Returns at most one finding, as both cases use the id "disk". A disk that is low now takes
// precedence, and the forecast is looked at only if that check did not return.
Items diskFindings(const CheckupInputs& in) {
  // Both sizes must be known, and a total of 0 is excluded because the share below divides by it.
  // The forecast can still be reported when this test fails.
  if (in.diskFreeBytes && in.diskTotalBytes && *in.diskTotalBytes != 0) {
    const auto free = *in.diskFreeBytes;
    const auto total = *in.diskTotalBytes;
    // For example, 45 GB free of 500 GB is a share of 0.09 and fires although 45 GB is above the
    // fixed limit; 18 GB free of 120 GB is a share of 0.15 and fires on the fixed limit.
    if (static_cast<double>(free) / static_cast<double>(total) < lowFreeShare || free < lowFreeBytes)
      return {
          finding("disk", Area::disk, Severity::attention, localized("Your startup disk is almost full"),
                  localized("%@ free of %@. %@", Formatters::bytes(free), Formatters::bytes(total), reclaimHint(in)))};
  }
  if (in.diskDaysUntilFull && *in.diskDaysUntilFull <= forecastDays) {
    const double days = *in.diskDaysUntilFull;
    // Converts days to seconds and never shows less than one day: a forecast of 0.3 days would be
    // 25,920 s and is raised to 86,400. The severity is still judged on the unraised figure.
    const double seconds = std::max(days * 86'400, 86'400.0);
    return {finding(
        "disk", Area::disk, days <= urgentForecastDays ? Severity::attention : Severity::suggestion,
        localized("Your startup disk fills up in about %@", ruletext::inUnits(seconds, {Unit::weeks, Unit::days}, 1)),
        localized("At the rate of the last 30 days. %@", reclaimHint(in)))};
  }
  return {};
}

// Keeps the order of in.drives and skips those for which driveFinding has nothing to say.
Items driveFindings(const CheckupInputs& in) {
  Items out;
  for (const auto& drive : in.drives)
    if (auto item = driveFinding(drive)) out.push_back(std::move(*item));
  return out;
}

// Health already under 80 returns first, which matters because a forecast of reaching 80% would
// make no sense then. Exactly 80, or an unknown health, goes on to the forecast.
Items batteryFindings(const CheckupInputs& in) {
  if (in.batteryHealthPercent && *in.batteryHealthPercent < 80)
    return {finding("battery", Area::battery, Severity::attention,
                    localized("Battery health is %@", Formatters::percent(*in.batteryHealthPercent, 0)),
                    std::string())};
  // Only forecasts above zero and up to a year count.
  if (in.batteryMonthsTo80 && *in.batteryMonthsTo80 > 0 && *in.batteryMonthsTo80 <= 12) {
    // Rounds up and then holds the result to at least 2, which suits a text that has only the
    // plural form: 6.2 becomes 7, and 0.4 becomes 1 and then 2.
    const auto months = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(*in.batteryMonthsTo80)), 2);
    return {finding("battery", Area::battery, Severity::suggestion,
                    localized("Battery health reaches 80% in about %lld months", months),
                    localized("At its rate over the last year."))};
  }
  return {};
}

// Last night's result and the apps blocking sleep now are separate findings, so both can appear.
// An unknown night is treated like one without trouble.
Items sleepFindings(const CheckupInputs& in) {
  Items out;
  if (in.awakeLastNight && *in.awakeLastNight)
    out.push_back(finding("sleep-night", Area::sleep, Severity::attention,
                          localized("Your computer didn't sleep last night"),
                          localized("History → Sleep shows the night and what woke it.")));
  std::vector<std::string> names;
  for (const auto& blocker : in.sleepBlockers) {
    // Blockers that don't keep the system itself awake are left out, and so, on the next line, are
    // those belonging to the system, which the advice to quit the app would not fit.
    if (blocker.keeps != SleepBlocker::Keeps::system) continue;
    if (blocker.app.kind == AppIdentity::Kind::system) continue;
    // Compares names because names are all the title shows; several blockers from one app would
    // otherwise repeat it. There is no cap on how many are listed.
    if (std::find(names.begin(), names.end(), blocker.app.name) == names.end()) names.push_back(blocker.app.name);
  }
  if (!names.empty())
    out.push_back(finding("sleep-now", Area::sleep, Severity::suggestion,
                          localized("Keeping your computer awake: %@", Formatters::andList(names)),
                          localized("While it runs, your computer won't sleep when idle. Quit it when you're done to "
                                    "save power.")));
  return out;
}

// A single crash in the week is ignored. Apps with two or more get one finding each, the most
// frequent first.
Items crashFindings(const CheckupInputs& in) {
  std::vector<std::pair<std::string, std::int64_t>> apps;
  for (const auto& [app, count] : in.crashesThisWeek)
    if (count >= 2) apps.emplace_back(app, count);
  // Counts go from high to low and equal counts are ordered by name, so the result does not depend
  // on the order in which the inputs list the apps. checkup severity sorting keeps this order, as
  // it is stable.
  std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return canonicalLess(a.first, b.first);
  });
  Items out;
  for (const auto& [app, count] : apps) out.push_back(crashFinding(app, count));
  return out;
}

// Missing readings count as 0, so one known reading can still trigger the rule. It then prints the
// missing one as 0.
Items memoryFindings(const CheckupInputs& in) {
  const double pressure = in.memoryPressureDay.value_or(0);
  const std::uint64_t swap = in.swapBytes.value_or(0);
  // Either limit is enough: a pressure of 40 with 5 GB in swap is reported. The negated comparison
  // makes a NaN pressure count as not high, leaving the decision to swap.
  if (!(pressure >= 60) && swap < 4'000'000'000) return {};
  // Translators: checkup: the app using the most memory.
  const std::string advice =
      in.biggestMemoryApp ? localized("Quitting %@ would free the most.", *in.biggestMemoryApp) : std::string();
  // Without a biggest app the advice is empty and the sentence would end in a blank after its full
  // stop; trimmed removes it.
  return {finding("memory", Area::memory, Severity::suggestion, localized("Memory has been tight today"),
                  trimmed(localized("Pressure averaged %@, with %@ in swap. %@", Formatters::percent(pressure, 0),
                                    Formatters::bytes(swap), advice)))};
}

// Exactly 15 minutes is enough, while an unknown or NaN reading gives nothing.
Items heatFindings(const CheckupInputs& in) {
  if (!in.throttledMinutesToday || !(*in.throttledMinutesToday >= 15)) return {};
  // inUnits takes seconds, hence the factor: 90 minutes are passed on as 5,400.
  const std::string time = ruletext::inUnits(*in.throttledMinutesToday * 60, {Unit::hours, Unit::minutes}, 2);
  return {finding("heat", Area::heat, Severity::suggestion, localized("Your computer slowed down to stay cool"),
                  localized("For %@ today. The CPU tab shows which apps were busiest.", time))};
}

// The count alone decides, and several broken items share one finding.
Items startupFindings(const CheckupInputs& in) {
  if (in.brokenStartupItems < 1) return {};
  return {finding("startup", Area::startup, Severity::suggestion,
                  localized("Broken startup items: %lld", in.brokenStartupItems),
                  localized("They point to apps or files that are gone. Startup shows them."))};
}

// Has three outcomes: no settling time recorded means still busy, 300 seconds or more gives a
// title with the time, and anything shorter gives no finding. A settling time of 480 s is
// reported, one of 299 s is not.
Items slowStartupFindings(const CheckupInputs& in) {
  if (!in.lastStartup) return {};
  std::string title;
  const auto& settled = in.lastStartup->settledAfter;
  // Has to be tested before the value is read, since the next branch dereferences the optional.
  if (!settled) {
    // Translators: checkup: the last login.
    title = localized("Your computer was still busy 10 minutes after logging in");
  } else if (*settled >= 300) {
    // Translators: checkup: how long the processor stayed busy after the last login, e.g. 8m.
    title = localized("Your computer took %@ to settle after logging in", Formatters::duration(wholeSeconds(*settled)));
  } else {
    return {};  // settled soon enough (a reading that is not a number says nothing either)
  }
  // Translators: checkup: the apps busiest after login, e.g. Dropbox and Adobe Creative Cloud.
  std::string detail = in.lastStartupApps.empty()
                           ? localized("Startup shows what opens with your computer.")
                           : localized("Busiest then: %@. Startup shows what opens with your computer.",
                                       Formatters::andList(in.lastStartupApps));
  return {finding("slow-startup", Area::startup, Severity::suggestion, std::move(title), std::move(detail))};
}

// Applies no battery limit itself: every accessory in lowAccessories gets a finding, so the choice
// of what counts as low is made where that list is filled.
Items accessoryFindings(const CheckupInputs& in) {
  Items out;
  for (const auto& accessory : in.lowAccessories) out.push_back(accessoryFinding(accessory));
  return out;
}

}  // namespace ombrelith::core::checkuprules
