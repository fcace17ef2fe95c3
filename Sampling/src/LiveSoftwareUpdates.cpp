/*
 * Collects the software updates already installed, from apt's history logs, and those still
 * waiting, from PackageKit over the bus. For the first, the logs are parsed into transactions in
 * time order, and each app's desktop entry is traced through dpkg's file lists to the package
 * whose newest change is reported. For the second, a PackageKit transaction sends its packages as
 * signals, which are gathered until it says it has finished. Sources that cannot be read count as
 * having nothing to report, so an empty list does not prove that the system is up to date.
 */
#include "Sampling/LiveSoftwareUpdates.h"

#include <algorithm>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/SystemName.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::sampling {

namespace {

using AptAction = AptTransaction::Change::Action;

// "2024-03-01  10:15:22", in the machine's local time.
std::optional<core::Date> aptStartDate(std::string_view text, const core::LocalCalendar& calendar) {
  // The log puts two blanks between day and time, so a run of blanks has to count as one separator
  // for the test on two words to hold.
  const auto words = platform::splitWords(text, " \t");
  if (words.size() != 2) return std::nullopt;
  const auto day = platform::splitWords(words[0], "-");
  const auto time = platform::splitWords(words[1], ":");
  if (day.size() != 3 || time.size() != 3) return std::nullopt;
  int fields[6];
  // One pass fills both halves: "2024-03-01  10:15:22" becomes 2024, 3, 1, 10, 15, 22. A single
  // part that is no number rejects the whole date.
  for (int i = 0; i < 3; ++i) {
    auto d = platform::parseNumber<int>(day[i]);
    auto t = platform::parseNumber<int>(time[i]);
    if (!d || !t) return std::nullopt;
    fields[i] = *d;
    fields[i + 3] = *t;
  }
  // Second 60 is let through for leap seconds. The day is held against 31 whatever the month.
  if (fields[0] < 1970 || fields[0] > 9999 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 ||
      fields[3] > 23 || fields[4] > 59 || fields[5] > 60 || fields[3] < 0 || fields[4] < 0 || fields[5] < 0)
    return std::nullopt;
  return calendar.date(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

// "libssl3:amd64 (3.0.11-1, 3.0.13-1), openssl:amd64 (3.0.11-1, 3.0.13-1)"
void aptChanges(std::string_view list, AptAction action, std::vector<AptTransaction::Change>& out) {
  // Walks from one pair of parentheses to the next instead of splitting at commas, since commas
  // stand both between the packages and inside the parentheses. A missing parenthesis ends the
  // walk and keeps what was found so far.
  std::size_t at = 0;
  while (at < list.size()) {
    const auto open = list.find('(', at);
    if (open == std::string_view::npos) break;
    const auto close = list.find(')', open);
    if (close == std::string_view::npos) break;
    // From the second item on, the text before the parenthesis begins with the separator: ",
    // openssl:amd64 " is trimmed to "openssl:amd64", and the architecture is cut off below.
    auto name = platform::trimmed(list.substr(at, open - at), " ,\t");
    const auto inside = platform::splitWords(list.substr(open + 1, close - open - 1), ",");
    // Moves on before the checks that skip an item; after them, a skipped item would be read again
    // forever.
    at = close + 1;
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name = name.substr(0, colon);
    // Debian package names hold neither blanks nor colons.
    if (name.empty() || name.find_first_of(" :") != std::string_view::npos || inside.empty()) continue;
    // An upgrade or downgrade lists the old version, then the new one; an
    // install its version and perhaps "automatic".
    const bool twoVersions = action == AptAction::upgrade || action == AptAction::downgrade;
    if (twoVersions && inside.size() != 2) continue;
    // For an upgrade "3.0.11-1, 3.0.13-1" gives 3.0.13-1, the version now installed; for an
    // install "1.2-1, automatic" gives 1.2-1.
    const auto version = platform::trimmed(inside[twoVersions ? 1 : 0], " ");
    if (version.empty()) continue;
    out.push_back({action, std::string(name), std::string(version)});
  }
}

// A run that started exactly at the given date is included.
bool isAptDate(const AptTransaction& transaction, core::Date since) { return transaction.start >= since; }

}  // namespace

LiveSoftwareUpdates::LiveSoftwareUpdates(Places places, BusOpener openBus, core::LocalCalendar calendar)
    : places_(std::move(places)), openBus_(std::move(openBus)), calendar_(std::move(calendar)) {}

// Turns the log text into transactions, in the order of the text. A run with a readable date is
// kept even if no change in it could be read; its list is then empty.
std::vector<AptTransaction> LiveSoftwareUpdates::parseHistory(std::string_view text,
                                                              const core::LocalCalendar& calendar) {
  // Each prefix includes its colon and blank, so its size is also where the package list begins.
  // Lines with other fields, such as "Remove: ", match none and are passed over.
  static constexpr std::pair<std::string_view, AptAction> fields[] = {{"Install: ", AptAction::install},
                                                                      {"Upgrade: ", AptAction::upgrade},
                                                                      {"Downgrade: ", AptAction::downgrade},
                                                                      {"Reinstall: ", AptAction::reinstall}};
  std::vector<AptTransaction> transactions;
  // True only while the last transaction is the block being read, which the use of back() below
  // relies on. Lines before the first readable start date are therefore ignored.
  bool inBlock = false;
  platform::forEachLine(text, [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("Start-Date: ")) {
      // Twelve is the length of "Start-Date: ". With an unreadable date the flag goes false, so
      // the changes of that block are skipped and not added to the transaction before it. A block
      // that lacks its end line is closed here by the next start.
      auto start = aptStartDate(line.substr(12), calendar);
      inBlock = start.has_value();
      if (inBlock) transactions.push_back({*start, {}});
      return;
    }
    if (line.starts_with("End-Date: ")) {
      inBlock = false;
      return;
    }
    if (!inBlock) return;
    for (const auto& [field, action] : fields)
      if (line.starts_with(field)) aptChanges(line.substr(field.size()), action, transactions.back().changes);
  });
  return transactions;
}

// Searches dpkg's lists, which name one installed path per line, and stops at the first package
// that has the file. A file that no package brought gives nothing.
std::optional<std::string> LiveSoftwareUpdates::owningPackage(const std::filesystem::path& file,
                                                              const std::filesystem::path& dpkgInfo) {
  for (const auto& list : platform::entriesOf(dpkgInfo)) {
    if (list.extension() != ".list") continue;
    auto text = core::readFile(list, 16 << 20);
    if (!text) continue;
    bool found = false;
    // The whole line must equal the path, so a longer path that begins the same way is no match.
    // The old value comes first in the test because the lines after a hit are still visited.
    platform::forEachLine(*text, [&](std::string_view line) { found = found || line == file.native(); });
    if (!found) continue;
    auto package = list.stem().string();
    // Lists can carry the architecture: "libssl3:amd64.list" gives "libssl3", the form in which
    // parseHistory stores its names.
    if (const auto colon = package.find(':'); colon != std::string::npos) package.resize(colon);
    return package;
  }
  return std::nullopt;
}

// The older file is read first so that the joined list runs forward in time; installedUpdates
// walks it backwards to find the newest run. A log that cannot be read is left out.
std::vector<AptTransaction> LiveSoftwareUpdates::history() const {
  std::vector<AptTransaction> all;
  // The rotated log holds the older runs; compressed rotations are not read.
  for (const char* name : {"history.log.1", "history.log"}) {
    auto text = core::readFile(places_.aptLogs / name, 64 << 20);
    if (!text) continue;
    auto part = parseHistory(*text, calendar_);
    all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return all;
}

// The system's release package gets an entry for each of its changes since the date, while an app
// gets at most one, for its newest change.
std::vector<core::InstalledUpdate> LiveSoftwareUpdates::installedUpdates(const std::vector<core::AppIdentity>& apps,
                                                                         core::Date since) {
  const auto transactions = history();
  std::vector<core::InstalledUpdate> updates;
  for (const auto& transaction : transactions) {
    if (!isAptDate(transaction, since)) continue;
    for (const auto& change : transaction.changes)
      if (change.package == releasePackage)
        updates.push_back({std::nullopt, core::systemName(), change.version, transaction.start});
  }

  for (const auto& app : apps) {
    // On Linux an app's bundle is its desktop entry; the system's own
    // programs are no apps of the user's.
    if (app.kind != core::AppIdentity::Kind::app || !app.iconKey.ends_with(".desktop") ||
        app.iconKey.starts_with("/System/"))
      continue;
    // For a desktop app the icon key is the path of its desktop entry, which can be looked up as a
    // file. An app that came without a dpkg package is left out.
    const auto package = owningPackage(app.iconKey, places_.dpkgInfo);
    if (!package) continue;
    // The newest run since the date that installed or upgraded the package.
    for (auto transaction = transactions.rbegin(); transaction != transactions.rend(); ++transaction) {
      if (!isAptDate(*transaction, since)) continue;
      auto change = std::find_if(transaction->changes.begin(), transaction->changes.end(),
                                 [&](const AptTransaction::Change& c) { return c.package == *package; });
      // A run that did not touch the package is passed over and the search goes on to older ones;
      // the first hit ends it.
      if (change == transaction->changes.end()) continue;
      updates.push_back({app, app.name, change->version, transaction->start});
      break;
    }
  }
  // Newest first. Packages changed in one apt run share its start time, and the stable sort keeps
  // those in the order they were added: the system, then the apps as given.
  std::stable_sort(updates.begin(), updates.end(), [](const core::InstalledUpdate& a, const core::InstalledUpdate& b) {
    return a.installedAt > b.installedAt;
  });
  return updates;
}

std::vector<core::PendingUpdate> LiveSoftwareUpdates::pendingUpdates() {
  // Shared by both failure messages and by later calls, so that a system without PackageKit does
  // not fill the log at every reading.
  static core::LogOnce unavailable;
  auto log = [] { return core::logger("sampling", "updates"); };
  if (!openBus_) return {};
  auto bus = openBus_();
  if (!bus) {
    if (unavailable()) log()->info("PackageKit unavailable: {}", bus.error().describe());
    return {};
  }
  const std::string service = "org.freedesktop.PackageKit";
  // PackageKit does its work in transaction objects: this call answers with the path of a new one,
  // which the subscriptions and GetUpdates below address.
  auto created =
      bus->call({service, "/org/freedesktop/PackageKit", service, "CreateTransaction", {}, packageKitLimit, "o"});
  if (!created) {
    if (unavailable()) log()->info("PackageKit unavailable: {}", created.error().describe());
    return {};
  }
  const auto* transaction = (*created)[0].text();
  if (!transaction) return {};

  // The signal handlers write to these two through references, so they are declared before the
  // subscriptions and outlive them.
  std::vector<core::PendingUpdate> pending;
  bool finished = false;
  // Both subscriptions must stand before GetUpdates is called, because the transaction may send
  // its first packages, or even its end, before the call returns.
  auto packages = bus->subscribe({service, *transaction, service + ".Transaction", "Package", ""},
                                 [&](const platform::BusSignal& signal) {
                                   if (signal.arguments.size() < 2) return;
                                   const auto* id = signal.arguments[1].text();
                                   if (!id) return;
                                   // "name;version;arch;repository"
                                   const std::string_view text = *id;
                                   // Takes the first two fields: "firefox;124.0;amd64;stable"
                                   // gives the name "firefox" and the version "124.0". Text
                                   // without a semicolon is a name as a whole, with the version
                                   // unknown.
                                   const auto first = text.find(';');
                                   const auto name = text.substr(0, first);
                                   if (name.empty()) return;
                                   std::optional<std::string> version;
                                   if (first != std::string_view::npos) {
                                     auto rest = text.substr(first + 1);
                                     rest = rest.substr(0, rest.find(';'));
                                     if (!rest.empty()) version = std::string(rest);
                                   }
                                   pending.push_back({std::string(name), version});
                                 });
  auto done = bus->subscribe({service, *transaction, service + ".Transaction", "Finished", ""},
                             [&](const platform::BusSignal&) { finished = true; });
  if (!packages || !done) return {};
  // Filter 0: no filter; the updates of every installed package.
  auto asked = bus->call({service,
                          *transaction,
                          service + ".Transaction",
                          "GetUpdates",
                          {platform::BusValue(std::uint64_t{0})},
                          packageKitLimit,
                          std::nullopt});
  if (!asked) return {};
  // One deadline for the whole answer: each round waits only for the time left, so a steady
  // trickle of signals cannot stretch it. The steady clock is not moved by changes to the system
  // time.
  const auto end = std::chrono::steady_clock::now() + packageKitLimit;
  while (!finished) {
    // Dispatch comes before the wait, since signals may already have been received during the call
    // above; waiting first could sleep although the end is at hand. For the same reason the flag
    // is tested again right after.
    if (!bus->dispatch()) return {};
    if (finished) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};  // a list cut short would mislead
    if (!bus->wait(-1, left)) return {};
  }
  return pending;
}

}  // namespace ombrelith::sampling
