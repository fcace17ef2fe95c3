/*
 * Works out which notifications were delivered by reading the system log. events runs the log tool
 * over a date range, and parse pairs two kinds of lines by uuid: a delivery line, which names the
 * app, and an outcome line, which says whether the delivery took place. A delivery is held back
 * until its outcome shows up. Wording that doesn't fit gives nullopt for the whole reading, so a
 * caller can tell an unreadable log from an empty list.
 */
#include "PrivateAPIs/NotificationLog.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "LogTool.h"

namespace ombrelith::privateapis {

namespace {

constexpr std::string_view deliveryFormat = "Delivering %{public}s to %{public}s";
constexpr std::string_view outcomeFormat = "actually deliver %{public}s";
constexpr std::string_view outcomePrefix = "actually deliver ";
constexpr std::string_view outcomeSeparator = ": deliveredChanged: ";
// The endings of the delivery format strings the daemon is known to write;
// the parse treats them all alike.
constexpr std::string_view deliveryEndings[] = {
    ": askBeforePresenting:",
    " without presenting.",
    " without presentation, just updating existing record.",
};

constexpr std::string_view recordPrefix = "Delivering <NotificationRecord app:\"";
constexpr std::string_view uuidMarker = " uuid:\"";
constexpr std::string_view webCenter = "_WEB_CENTER_:";
constexpr std::string_view systemCenter = "_SYSTEM_CENTER_:";

struct Pending {
  std::string app;
  core::Date at;
};

}  // namespace

std::optional<std::vector<core::NotificationEvent>> NotificationLog::events(core::Date from, core::Date to,
                                                                           const std::string& tool) {
  auto output = detail::runLogTool(tool, logShowArguments(from, to, predicate), timeoutSeconds);
  if (!output) return std::nullopt;
  return parse(*output);
}

// Cuts the app and uuid out of a record's text: app:"a.b" and uuid:"U1" yield a.b and U1. A
// _SYSTEM_CENTER_: prefix is dropped from the app, while a _WEB_CENTER_: app becomes the shared
// website value, whatever follows the prefix. An empty app or uuid gives nullopt, which parse
// treats as unknown wording.
std::optional<NotificationLog::Delivery> NotificationLog::delivery(std::string_view message) {
  if (!message.starts_with(recordPrefix)) return std::nullopt;
  const std::string_view rest = message.substr(recordPrefix.size());

  const auto appEnd = rest.find('"');
  if (appEnd == std::string_view::npos) return std::nullopt;
  std::string_view rawApp = rest.substr(0, appEnd);

  const auto marker = rest.find(uuidMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view uuid = rest.substr(marker + uuidMarker.size());
  uuid = uuid.substr(0, uuid.find('"'));  // to the end when the quote is missing
  if (uuid.empty()) return std::nullopt;

  std::string app;
  if (rawApp.starts_with(webCenter)) {
    app = core::NotificationEvent::website;
  } else {
    if (rawApp.starts_with(systemCenter)) rawApp.remove_prefix(systemCenter.size());
    if (rawApp.empty()) return std::nullopt;
    app = rawApp;
  }
  return Delivery{std::move(app), std::string(uuid)};
}

std::optional<std::vector<core::NotificationEvent>> NotificationLog::parse(std::string_view output) {
  std::unordered_map<std::string, Pending> pending;
  std::vector<core::NotificationEvent> events;
  std::int64_t deliveries = 0, outcomes = 0, delivered = 0;

  for (const auto& line : logLines(output)) {
    if (!line.formatString || !line.eventMessage || !line.timestamp) continue;
    const std::string_view format = *line.formatString;
    const std::string_view message = *line.eventMessage;

    if (format.starts_with(deliveryFormat)) {
      // The format string decides the kind of line, since it is free of the values filled in; an
      // unknown ending fails the parse.
      const std::string_view ending = format.substr(deliveryFormat.size());
      if (std::none_of(std::begin(deliveryEndings), std::end(deliveryEndings),
                       [&](std::string_view known) { return ending.starts_with(known); }))
        return std::nullopt;
      auto record = delivery(message);
      if (!record) return std::nullopt;
      ++deliveries;
      // A second delivery with the same uuid replaces the first, so app and time come from the
      // latest one.
      pending.insert_or_assign(std::move(record->uuid), Pending{std::move(record->app), *line.timestamp});
    } else if (format.starts_with(outcomeFormat)) {
      if (!message.starts_with(outcomePrefix)) return std::nullopt;
      const auto separator = message.find(outcomeSeparator, outcomePrefix.size());
      if (separator == std::string_view::npos) return std::nullopt;
      const std::string uuid(message.substr(outcomePrefix.size(), separator - outcomePrefix.size()));
      const std::string_view flag = message.substr(separator + outcomeSeparator.size());
      if (flag.starts_with("true")) {
        ++outcomes;
        ++delivered;
        // There may be no entry, for instance if the delivery was logged before the range began;
        // the line then counts as delivered but makes no event. Erasing the entry keeps a repeated
        // "true" from adding a second event.
        if (auto entry = pending.find(uuid); entry != pending.end()) {
          events.push_back({entry->second.at, std::move(entry->second.app)});
          pending.erase(entry);
        }
      } else if (flag.starts_with("false")) {
        ++outcomes;  // not delivered (yet): a later "true" may still come
      } else {
        return std::nullopt;
      }
    }
  }

  // Counts that cannot come from the wording this parse knows: the lines
  // were selected, but one half of them, or every match, went missing.
  if (deliveries >= 3 && outcomes == 0) return std::nullopt;
  if (outcomes >= 3 && deliveries == 0) return std::nullopt;
  if (delivered >= 3 && events.empty()) return std::nullopt;

  // Events were added in outcome order but carry delivery times. If A is delivered at 1 s, B at 2
  // s and B is confirmed first, the list holds B, A until this sort.
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return events;
}

}  // namespace ombrelith::privateapis
