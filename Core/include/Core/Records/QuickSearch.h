#pragma once

// The engine behind the quick-search panel: what the user typed becomes an
// ordered list of at most twelve results (pages, built-in actions, days of
// the timeline, a question for the assistant, apps and processes of the
// latest snapshot, listening ports of running dev servers). Pure: it keeps no
// state and touches nothing outside its arguments, so any thread may call it.
//
// The panel searches on every keystroke over every app and process, so the
// names are folded once per snapshot into a QuickSearchIndex and each query
// only compares folded texts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Core/Developer/DevServer.h"
#include "Core/Developer/Project.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

// A page quick search may offer.
struct QuickSearchPage {
  std::string id;     // the page's stable key
  std::string title;  // as shown, localized by the caller

  friend bool operator==(const QuickSearchPage&, const QuickSearchPage&) = default;
};
OMBRELITH_RECORD(QuickSearchPage, id, title);

// One row of the panel; identified by id(), by which duplicates are removed.
struct QuickSearchResult {
  // Run the why-is-my-machine-slow check.
  struct Diagnose {
    friend bool operator==(const Diagnose&, const Diagnose&) = default;
  };
  // Record activity.
  struct Record {
    friend bool operator==(const Record&, const Record&) = default;
  };
  // Open the next-machine (upgrade) report.
  struct NextMac {
    friend bool operator==(const NextMac&, const NextMac&) = default;
  };
  struct Page {
    QuickSearchPage page;
    friend bool operator==(const Page&, const Page&) = default;
  };
  // Open the day timeline of a day: 0 today, 1 yesterday.
  struct Day {
    std::int64_t daysBack = 0;
    friend bool operator==(const Day&, const Day&) = default;
  };
  // Lock the keyboard for cleaning.
  struct CleanKeyboard {
    friend bool operator==(const CleanKeyboard&, const CleanKeyboard&) = default;
  };
  // Compare two days.
  struct Compare {
    friend bool operator==(const Compare&, const Compare&) = default;
  };
  // Ask the assistant: the query trimmed, not folded.
  struct Ask {
    std::string question;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  struct App {
    AppAggregate app;
    friend bool operator==(const App&, const App&) = default;
  };
  struct Process {
    ProcessSample process;
    friend bool operator==(const Process&, const Process&) = default;
  };
  // A dev server's listening port.
  struct Port {
    std::uint16_t port = 0;
    DevServer server;
    std::string project;  // the project's name
    friend bool operator==(const Port&, const Port&) = default;
  };

  std::variant<Diagnose, Record, NextMac, Page, Day, CleanKeyboard, Compare, Ask, App, Process, Port> value;

  static QuickSearchResult diagnose() { return {Diagnose{}}; }
  static QuickSearchResult record() { return {Record{}}; }
  static QuickSearchResult nextMac() { return {NextMac{}}; }
  static QuickSearchResult page(QuickSearchPage page) { return {Page{std::move(page)}}; }
  static QuickSearchResult day(std::int64_t daysBack) { return {Day{daysBack}}; }
  static QuickSearchResult cleanKeyboard() { return {CleanKeyboard{}}; }
  static QuickSearchResult compare() { return {Compare{}}; }
  static QuickSearchResult ask(std::string question) { return {Ask{std::move(question)}}; }
  static QuickSearchResult app(AppAggregate app) { return {App{std::move(app)}}; }
  static QuickSearchResult process(ProcessSample process) { return {Process{std::move(process)}}; }
  static QuickSearchResult port(std::uint16_t port, DevServer server, std::string project) {
    return {Port{port, std::move(server), std::move(project)}};
  }

  // "diagnose", "page:<page id>", "day:1", "app:<app id>", "pid:42",
  // "port:3000:42" (the port, then the server's pid) and so on.
  std::string id() const;

  friend bool operator==(const QuickSearchResult&, const QuickSearchResult&) = default;
};
OMBRELITH_RECORD(QuickSearchResult::Diagnose);
OMBRELITH_RECORD(QuickSearchResult::Record);
OMBRELITH_RECORD(QuickSearchResult::NextMac);
OMBRELITH_RECORD(QuickSearchResult::CleanKeyboard);
OMBRELITH_RECORD(QuickSearchResult::Compare);
OMBRELITH_RECORD(QuickSearchResult::Page, page);
OMBRELITH_RECORD(QuickSearchResult::Day, daysBack);
OMBRELITH_RECORD(QuickSearchResult::Ask, question);
OMBRELITH_RECORD(QuickSearchResult::App, app);
OMBRELITH_RECORD(QuickSearchResult::Process, process);
OMBRELITH_RECORD(QuickSearchResult::Port, port, server, project);
OMBRELITH_RECORD(QuickSearchResult, value);

// Action results with their titles in the interface language; empty when
// the interface is in English.
using QuickSearchActionTitles = std::unordered_map<QuickSearchResult, std::string>;

// The apps and processes of one snapshot with their names folded once.
// Copies share the folded names; build one per snapshot, not per query.
class QuickSearchIndex {
 public:
  // No snapshot yet: only actions, pages, ports and the assistant are found.
  QuickSearchIndex();
  explicit QuickSearchIndex(std::optional<Snapshot> snapshot);

  const std::optional<Snapshot>& snapshot() const;

  struct Data;

 private:
  friend struct QuickSearch;
  std::shared_ptr<const Data> data_;
};

struct QuickSearch {
  QuickSearch() = delete;

  static constexpr std::size_t maxResults = 12;

  // Lower case, without diacritics (é reads e), with full-width and
  // half-width forms read as their ordinary forms.
  static std::string fold(std::string_view text);

  // Whether any character is a CJK ideograph, hiragana, katakana or a Hangul
  // syllable.
  static bool containsCJK(std::string_view text);

  // The results for a query, in the order to show them: a plain question for
  // the assistant, ports, actions and days, pages, apps, processes, and a
  // question-like query's ask last. Projects and pages are walked in the
  // order given.
  static std::vector<QuickSearchResult> results(std::string_view query, const QuickSearchIndex& index,
                                                const std::vector<Project>& projects, bool canAsk,
                                                const std::vector<QuickSearchPage>& pages,
                                                const QuickSearchActionTitles& actionTitles);

  // The same over a snapshot folded for this one query.
  static std::vector<QuickSearchResult> results(std::string_view query, const std::optional<Snapshot>& snapshot,
                                                const std::vector<Project>& projects, bool canAsk,
                                                const std::vector<QuickSearchPage>& pages,
                                                const QuickSearchActionTitles& actionTitles);

  // The actions and days the English keywords find for a folded query.
  static std::vector<QuickSearchResult> keywordActions(std::string_view foldedQuery);

  // Whether an action's folded title (in the interface language) is found by
  // a folded query.
  static bool titleMatches(std::string_view foldedTitle, std::string_view foldedQuery, const QuickSearchResult& result);

  // The assistant's question tests.

  // Ends with a question mark (or begins with "¿") and is long enough, or
  // begins with a question word and has a second word.
  static bool isPlainQuestion(std::string_view text);
  // Long enough, and a plain question or more than two words.
  static bool looksLikeQuestion(std::string_view text);
  // The question words of English, German, French, Spanish, Italian, Dutch
  // and Portuguese, folded.
  static const std::unordered_set<std::string>& questionWords();
};

}  // namespace ombrelith::core
