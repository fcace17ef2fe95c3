/*
 * Exercises the quick search, which turns typed text into an ordered list of results: actions,
 * ports, pages, apps, processes and a question for the assistant. Small fixtures stand for a
 * machine, its dev servers and the app's pages; a snapshot or an index built from it goes into the
 * search with them. Table tests reduce the results to ids, so a row checks both content and order.
 * Separate tests cover the records the results carry, translated titles, question detection and
 * the text folding that matching relies on.
 */
#include <gtest/gtest.h>

#include "Core/Records/QuickSearch.h"

namespace ombrelith::core {
namespace quick_search_tests {

// The id also fills the icon key, so it is copied into both places while the name is moved.
AppAggregate app(std::string id, std::string name, double cpu, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  AppAggregate a;
  a.app = AppIdentity{id, std::move(name), std::nullopt, id, kind};
  a.processCount = 1;
  a.cpuPercent = cpu;
  return a;
}

// The second text is the id of the owning app. An id such as "other:yes" matches no app in the
// fixture, so that process has to be found on its own.
ProcessSample process(std::int32_t pid, std::string name, std::string appID, double cpu = 0) {
  ProcessSample p;
  p.pid = pid;
  p.app = std::move(appID);
  p.name = std::move(name);
  p.cpuPercent = cpu;
  return p;
}

// Values are picked to collide on purpose. Safari and Mail tie at 30 so that ties show their
// order, the system has the highest use yet must not appear, and App 42 owns a process whose pid
// is also 42.
Snapshot fixtureSnapshot() {
  Snapshot s;
  s.apps = {app("system", "macOS", 50, AppIdentity::Kind::system),
            app("safari", "Safari", 30),
            app("code", "Visual Studio Code", 12),
            app("cafe", "Cafe", 5),
            app("app42", "App 42", 1),
            app("mail", "Mail", 30)};
  s.processes = {process(100, "Safari", "safari", 20),
                 process(101, "Safari Web Content", "safari", 10),
                 process(42, "App 42", "app42"),
                 process(43, "App 42 Helper", "app42"),
                 process(300, "s3sync", "other:s3sync", 0.5),
                 process(301, "mds_stores", "system"),
                 process(302, "launchd", "system", 0.1),
                 process(303, "yes", "other:yes")};
  s.processCount = static_cast<std::int64_t>(s.processes.size());
  return s;
}

// Only the pid and the ports vary; the other fields are constant, so two servers built from the
// same arguments compare equal.
DevServer devServer(std::int32_t pid, std::vector<std::uint16_t> ports) {
  return DevServer{pid, "node", "node server.js", DevRuntime::node,           std::move(ports),
                   0,   Date{}, Duration{},       ProjectActivity::working(), TerminationTarget::process(pid)};
}

std::vector<Project> fixtureProjects() {
  // Ports 3000 and 3001 both begin with 30, yet a query lists one per server. In the second
  // project 8000 does not fit "30", so 30080 is the first that does.
  return {Project("/code/site", "site", {devServer(101, {3000, 3001}), devServer(102, {5173})}),
          Project("/code/api", "api", {devServer(103, {8000, 30080})})};
}

// The history page is given twice to show that a repeated id is listed once.
std::vector<QuickSearchPage> fixturePages() {
  return {
      {"overview", "Overview"}, {"history", "History"}, {"mac-report", "Your next computer"}, {"history", "History"}};
}

// Keeps the order of the results, so comparing the returned list also checks ranking.
std::vector<std::string> ids(const std::vector<QuickSearchResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.id());
  return out;
}

struct Case {
  const char* query;
  std::vector<std::string> expected;
};

TEST(QuickSearch, ResultsForTypedQueries) {
  // Built once and passed to each query in the table.
  const QuickSearchIndex index(fixtureSnapshot());
  // Pids must be typed in full: "30" lists none of 300 to 303, and "3" reaches pid 300 through the
  // name s3sync. Port text above 65535, too long or padded with many zeros finds nothing. Keywords
  // need enough letters: "compar" finds the action, "compa" does not, and "clean" waits for the
  // start of a second word. The invalid bytes are written as a separate literal because a hex
  // escape would otherwise swallow the following digit.
  const Case cases[] = {
      // Nothing typed: the check and the busiest apps, ties in snapshot order, never the system.
      {"", {"diagnose", "app:safari", "app:mail", "app:code", "app:cafe", "app:app42"}},
      {" \t ", {"diagnose", "app:safari", "app:mail", "app:code", "app:cafe", "app:app42"}},
      // Ports: the first fitting port of each server.
      {"30", {"port:3000:101", "port:30080:103"}},
      {":30", {"port:3000:101", "port:30080:103"}},
      {"\uFF13\uFF10", {"port:3000:101", "port:30080:103"}},
      {"3", {"port:3000:101", "port:30080:103", "pid:300"}},
      {"3000x", {}},
      {"70000", {}},
      {":", {}},
      {"99999999999999999999999999999999", {}},
      {":000000000000000003000", {}},
      {"\xFF\xFE"
       "3",
       {}},
      // Actions and days by keyword, ahead of pages, apps and processes.
      {"mac", {"nextMac"}},
      {"comput", {"diagnose", "nextMac", "page:mac-report"}},
      {"slow", {"diagnose"}},
      {"rec", {"record"}},
      {"recording", {"record"}},
      {"compar", {"compare"}},
      {"compa", {}},
      {"clean", {}},
      {"clean k", {"cleanKeyboard"}},
      {"lock k", {"cleanKeyboard"}},
      {"keyboard l", {"cleanKeyboard"}},
      // A name typed in full comes before the actions and pages its letters find.
      {"yes", {"pid:303", "day:1"}},
      {"YES ", {"pid:303", "day:1"}},
      {"tod", {"day:0"}},
      {"tim", {"day:0"}},
      {"your d", {"day:0"}},
      {"your", {"nextMac", "day:0", "page:mac-report"}},
      // Two characters find pages but no action; one finds neither; a page id is listed once.
      {"hi", {"page:history"}},
      {"h", {"pid:43", "pid:302"}},
      // Names in any case, width or accent.
      {"SAFARI", {"app:safari"}},
      {"\uFF53\uFF41\uFF46\uFF41\uFF52\uFF49", {"app:safari"}},
      {"caf\u00E9", {"app:cafe"}},
      {"code", {"app:code"}},
      {"studio", {"app:code"}},
      {"tudio", {"app:code"}},
      // A pid typed in full is listed even when its app matched; the app's other processes are not.
      {"42", {"app:app42", "pid:42"}},
      // Grade first, then processor use.
      {"s", {"app:safari", "app:code", "pid:300", "pid:301", "pid:303"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Asking is switched off here, so that no question result is added to the expected lists.
    auto results = QuickSearch::results(c.query, index, fixtureProjects(), false, fixturePages(), {});
    EXPECT_EQ(ids(results), c.expected);
  }
}

TEST(QuickSearch, ResultsCarryTheirRecords) {
  auto results = QuickSearch::results("5173", fixtureSnapshot(), fixtureProjects(), false, {}, {});
  ASSERT_EQ(results.size(), 1u);
  // Equality covers the whole record: the port that matched, its server and the name of the
  // project it belongs to.
  EXPECT_EQ(results[0], QuickSearchResult::port(5173, devServer(102, {5173}), "site"));

  results = QuickSearch::results("safari", fixtureSnapshot(), {}, false, {}, {});
  // The matching app stands for its processes: pids 100 and 101 also contain "safari" but are not
  // listed beside it.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], QuickSearchResult::app(fixtureSnapshot().apps[1]));

  // Without a snapshot there are no apps to offer, so the check is the one result left. Being
  // allowed to ask adds nothing when nothing is typed.
  EXPECT_EQ(ids(QuickSearch::results("", std::nullopt, fixtureProjects(), true, fixturePages(), {})),
            std::vector<std::string>{"diagnose"});
  // Ports come from the projects, so they are found even when the index holds nothing.
  EXPECT_EQ(ids(QuickSearch::results("30", QuickSearchIndex(), fixtureProjects(), false, {}, {})),
            (std::vector<std::string>{"port:3000:101", "port:30080:103"}));
}

TEST(QuickSearch, OffersTheAssistant) {
  const QuickSearchIndex index(fixtureSnapshot());
  // Defaults to allowing the ask, so the cases below turn it off explicitly where that is the
  // point.
  auto search = [&](std::string_view q, bool canAsk = true) {
    return QuickSearch::results(q, index, fixtureProjects(), canAsk, fixturePages(), {});
  };
  // A plain question leads, with the query trimmed but not folded.
  auto plain = search("  What is using my Safari?  ");
  // Guards the next line: front() on an empty vector is undefined.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), QuickSearchResult::ask("What is using my Safari?"));
  // Question-like queries get the ask last.
  EXPECT_EQ(search("memory hog apps"), std::vector{QuickSearchResult::ask("memory hog apps")});
  // Opens with a question word but is too short to be worth asking, so nothing is offered.
  EXPECT_TRUE(search("is it").empty());
  EXPECT_TRUE(search("memory hog apps", false).empty());

  // Many matches: eleven of them and the ask.
  Snapshot busy;
  // Fifteen processes with the same name and no processor use, owned by an app that is not in the
  // snapshot. None can be folded into an app result, and their ties keep snapshot order.
  for (int i = 0; i < 15; ++i) busy.processes.push_back(process(1000 + i, "worker x y", "other:worker"));
  auto results = QuickSearch::results("worker x y", busy, {}, true, {}, {});
  // The list is capped at twelve. With asking allowed one place is reserved, so matches fill
  // indexes 0 to 10, pids 1000 to 1010, and the ask takes index 11.
  ASSERT_EQ(results.size(), 12u);
  EXPECT_EQ(results[10].id(), "pid:1010");
  EXPECT_EQ(results[11], QuickSearchResult::ask("worker x y"));
  // With asking off the total stays twelve, because a twelfth match takes the reserved place.
  EXPECT_EQ(QuickSearch::results("worker x y", busy, {}, false, {}, {}).size(), 12u);
}

TEST(QuickSearch, FindsActionsByTranslatedTitles) {
  // Pairs an action with the title shown to the user, so that a search in another language finds
  // it although the keywords are English.
  const QuickSearchActionTitles titles{
      {QuickSearchResult::cleanKeyboard(), "Tastatur reinigen"},
      {QuickSearchResult::record(), "Aktivit\u00E4t aufzeichnen\u2026"},
      {QuickSearchResult::compare(), "\u6BD4\u8F03\u3059\u308B"},
      {QuickSearchResult::day(0), "\u4ECA\u65E5"},
      {QuickSearchResult::diagnose(), "Why is my computer slow?"},
  };
  // The start of a word inside the title is enough, with accents ignored, but short Latin queries
  // are held back: "aufz" matches and "auf" does not. Two Chinese or Japanese characters suffice,
  // as they carry more meaning per character.
  const Case cases[] = {
      {"tastatur r", {"cleanKeyboard"}},
      {"tastatur", {}},
      {"aufz", {"record"}},
      {"aktivitat", {"record"}},
      {"auf", {}},
      {"\u6BD4\u8F03", {"compare"}},
      {"\u4ECA\u65E5", {"day:0"}},
      // Found by keyword: not added again by title.
      {"slow", {"diagnose"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Index, projects and pages are all empty, so whatever is found must come from an action.
    EXPECT_EQ(ids(QuickSearch::results(c.query, QuickSearchIndex(), {}, false, {}, titles)), c.expected);
  }
}

TEST(QuickSearch, QuestionTests) {
  // Holds two separate verdicts. A plain question puts the ask first; text that merely looks like
  // one gets the ask last.
  struct QuestionCase {
    const char* text;
    bool plain;
    bool looksLike;
  };
  // The verdicts differ in both directions. "is it" starts with a question word but is too short
  // to look like a question, while "memory hog apps" has no question word but enough words. A
  // question mark helps only from a certain length: "hello?" counts, "help?" does not. The
  // full-width mark works like the ASCII one.
  const QuestionCase cases[] = {
      {"\u00BFqu\u00E9 pasa", true, true},
      {"\u306A\u305C\u9045\u3044\uFF1F", true, true},
      {"\u306A\u305C\u9045\u3044", false, false},
      {"hello?", true, true},
      {"help?", false, false},
      {"is it", true, false},
      {"Warum ist", true, true},
      {"What's up", true, true},
      {"  why   slow \t", true, true},
      {"hello", false, false},
      {"memory hog apps", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuickSearch::isPlainQuestion(c.text), c.plain);
    EXPECT_EQ(QuickSearch::looksLikeQuestion(c.text), c.looksLike);
  }
  // Fixes the size of the word list, so a dropped or added word is noticed.
  EXPECT_EQ(QuickSearch::questionWords().size(), 60u);
}

TEST(QuickSearch, FoldsCaseAccentsAndWidth) {
  // The composed letter here and the letter plus combining mark on the next line must fold to the
  // same text; otherwise a match would depend on how a name was typed.
  EXPECT_EQ(QuickSearch::fold("Caf\u00E9"), "cafe");
  EXPECT_EQ(QuickSearch::fold("Cafe\u0301"), "cafe");
  EXPECT_EQ(QuickSearch::fold("\uFF21\uFF22\uFF23"), "abc");
  // Half-width katakana becomes the ordinary form, the opposite direction from full-width Latin
  // letters, which become ASCII.
  EXPECT_EQ(QuickSearch::fold("\uFF76\uFF80"), "\u30AB\u30BF");
  // Folding can change the length of a text, so positions in the folded form do not map back to
  // the original.
  EXPECT_EQ(QuickSearch::fold("Stra\u00DFe"), "strasse");
  EXPECT_EQ(QuickSearch::fold("\u0130stanbul"), "istanbul");
  EXPECT_EQ(QuickSearch::fold("\uD55C\uAE00"), "\uD55C\uAE00");  // Hangul syllables survive

  EXPECT_FALSE(QuickSearch::containsCJK("abc"));
  EXPECT_TRUE(QuickSearch::containsCJK("a\u6F22"));
  EXPECT_TRUE(QuickSearch::containsCJK("\u3072"));
  EXPECT_TRUE(QuickSearch::containsCJK("\uD55C"));
  // Looks at the text as given: half-width katakana does not count until folding has widened it.
  EXPECT_FALSE(QuickSearch::containsCJK("\uFF76"));
}

TEST(QuickSearch, ComparesWholeCharacters) {
  // A flag is one character: its first half alone neither begins nor is
  // contained in the name.
  Snapshot s;
  // The name starts with a flag made of two code points. The first one alone is a byte prefix of
  // the name, so a plain prefix or substring test would wrongly match it.
  s.apps = {app("flag", "\U0001F1E9\U0001F1EA Tools", 1)};
  EXPECT_EQ(ids(QuickSearch::results("\U0001F1E9", s, {}, false, {}, {})), std::vector<std::string>{});
  EXPECT_EQ(ids(QuickSearch::results("\U0001F1E9\U0001F1EA", s, {}, false, {}, {})),
            std::vector<std::string>{"app:flag"});
}

TEST(QuickSearch, ResultIdsAndHashing) {
  EXPECT_EQ(QuickSearchResult::page({"storage", "Storage"}).id(), "page:storage");
  EXPECT_EQ(QuickSearchResult::day(1).id(), "day:1");
  // The id is written from the signed pid, so a negative one keeps its sign.
  EXPECT_EQ(QuickSearchResult::process(process(-5, "x", "y")).id(), "pid:-5");
  // The id leaves out the question, so it stays the same while the user goes on typing.
  EXPECT_EQ(QuickSearchResult::ask("anything").id(), "ask");
  std::hash<QuickSearchResult> h;
  // Equal results must hash equally. Different hashes for different results are not demanded, as
  // collisions are allowed.
  EXPECT_EQ(h(QuickSearchResult::day(1)), h(QuickSearchResult::day(1)));
  EXPECT_NE(QuickSearchResult::record(), QuickSearchResult::compare());
}

}  // namespace quick_search_tests
}  // namespace ombrelith::core
