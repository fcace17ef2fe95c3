#include "Core/Records/QuickSearch.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Foundation/SortKey.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

namespace {

// ---- Characters ----------------------------------------------------------------

// A text with the byte offsets at which its user-perceived characters start;
// the last offset is the text's end. Every length, prefix and containment
// test below counts and compares characters, never bytes in the middle of one.
class Characters {
 public:
  Characters() : starts_{0} {}
  explicit Characters(std::string text) : text_(std::move(text)) { segment(); }

  const std::string& text() const { return text_; }
  std::size_t length() const { return starts_.size() - 1; }
  bool empty() const { return text_.empty(); }

  bool isBoundary(std::size_t byte) const { return std::ranges::binary_search(starts_, byte); }

  // The character at position k, as bytes.
  std::string_view character(std::size_t k) const {
    return std::string_view(text_).substr(starts_[k], starts_[k + 1] - starts_[k]);
  }

  // Whether the bytes from `at` begin with q and q ends on a character
  // boundary here, within `end`.
  bool matchesAt(std::size_t at, const Characters& q, std::size_t end) const {
    const auto& needle = q.text_;
    if (needle.size() > end - at) return false;
    if (text_.compare(at, needle.size(), needle) != 0) return false;
    return isBoundary(at + needle.size());
  }

  bool beginsWith(const Characters& q) const { return matchesAt(0, q, text_.size()); }

  bool contains(const Characters& q) const {
    if (q.empty()) return true;
    for (auto at = text_.find(q.text_); at != std::string::npos; at = text_.find(q.text_, at + 1))
      if (isBoundary(at) && isBoundary(at + q.text_.size())) return true;
    return false;
  }

  // Byte ranges of the words between separator characters, empty ones left out.
  template <class IsSeparator>
  std::vector<std::pair<std::size_t, std::size_t>> words(IsSeparator isSeparator) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t wordStart = 0;
    for (std::size_t k = 0; k < length(); ++k) {
      if (!isSeparator(character(k))) continue;
      if (starts_[k] > wordStart) out.emplace_back(wordStart, starts_[k]);
      wordStart = starts_[k + 1];
    }
    if (text_.size() > wordStart) out.emplace_back(wordStart, text_.size());
    return out;
  }

  // How many characters start within the byte range.
  std::size_t charactersIn(std::size_t start, std::size_t end) const {
    return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), end) -
                                    std::lower_bound(starts_.begin(), starts_.end(), start));
  }

  // Characters before the first space, or absent when there is none.
  std::optional<std::size_t> charactersBeforeSpace() const {
    for (std::size_t k = 0; k < length(); ++k)
      if (character(k) == " ") return k;
    return std::nullopt;
  }

 private:
  void segment();

  std::string text_;
  std::vector<std::size_t> starts_;
};

void Characters::segment() {
  starts_.clear();
  bool ascii = std::ranges::all_of(text_, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // Every ASCII byte is a character of its own, except that a carriage
    // return and the line feed after it are one.
    for (std::size_t i = 0; i < text_.size(); ++i)
      if (!(i > 0 && text_[i] == '\n' && text_[i - 1] == '\r')) starts_.push_back(i);
    starts_.push_back(text_.size());
    return;
  }
  // One character iterator per thread: creating one is far dearer than using it.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText* utext =
      iterator ? utext_openUTF8(nullptr, text_.data(), static_cast<int64_t>(text_.size()), &status) : nullptr;
  if (!iterator || U_FAILURE(status) || !utext) {
    // Without segmentation, fall back to code points.
    for (std::size_t i = 0; i < text_.size();) {
      starts_.push_back(i);
      UChar32 c;
      int32_t at = static_cast<int32_t>(i);
      U8_NEXT(text_.data(), at, static_cast<int32_t>(text_.size()), c);
      (void)c;
      i = static_cast<std::size_t>(at);
    }
    starts_.push_back(text_.size());
    if (utext) utext_close(utext);
    return;
  }
  iterator->setText(utext, status);
  for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
    starts_.push_back(static_cast<std::size_t>(at));
  utext_close(utext);
  if (starts_.empty() || starts_.front() != 0) starts_.insert(starts_.begin(), 0);
  if (starts_.back() != text_.size()) starts_.push_back(text_.size());
}

// ---- Code points -----------------------------------------------------------------

// The first code point of a UTF-8 text; U+FFFD for invalid bytes.
UChar32 firstCodePoint(std::string_view s) {
  if (s.empty()) return U_SENTINEL;
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
  return c < 0 ? 0xFFFD : c;
}

// The characters a trim removes: the space separators and the tab. Line
// breaks stay.
bool isTrimmed(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string_view trim(std::string_view s) {
  int32_t begin = 0, end = static_cast<int32_t>(s.size());
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s.data(), next, end, c);
    if (c < 0 || !isTrimmed(c)) break;
    begin = next;
  }
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s.data(), begin, previous, c);
    if (c < 0 || !isTrimmed(c)) break;
    end = previous;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool isCJK(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

std::vector<std::string_view> splitAtSpaces(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto space = s.find(' ', start);
    if (space == std::string_view::npos) space = s.size();
    if (space > start) out.push_back(s.substr(start, space - start));
    start = space + 1;
  }
  return out;
}

// ---- Matching ---------------------------------------------------------------------

constexpr int exactGrade = -1;

// A folded name with its name words (split at space, full stop and hyphen).
struct FoldedName {
  Characters name;
  std::vector<std::pair<std::size_t, std::size_t>> words;

  explicit FoldedName(std::string_view text) : name(QuickSearch::fold(text)) {
    words = name.words([](std::string_view c) { return c == " " || c == "." || c == "-"; });
  }

  // -1 when the name is q, 0 when it begins with q, 1 when a word does, 2
  // when it contains q; absent when it does not match.
  std::optional<int> grade(const Characters& q) const {
    if (name.text() == q.text()) return exactGrade;
    if (name.beginsWith(q)) return 0;
    for (const auto& [start, end] : words)
      if (name.matchesAt(start, q, end)) return 1;
    if (name.contains(q)) return 2;
    return std::nullopt;
  }
};

bool hasCharacters(const Characters& q, std::size_t count) { return q.length() >= count; }

}  // namespace

// ---- Index --------------------------------------------------------------------------

struct QuickSearchIndex::Data {
  struct App {
    std::size_t index;  // in the snapshot's apps
    FoldedName name;
    std::string canonicalName;  // the unfolded name in canonical form, for the last tie-break
  };
  struct Process {
    std::size_t index;  // in the snapshot's processes
    FoldedName name;
    std::string pidText;
  };

  std::optional<Snapshot> snapshot;
  std::vector<App> apps;               // every app but the system's own, in snapshot order
  std::vector<std::size_t> appsByCPU;  // positions in `apps`, busiest first, ties in snapshot order
  std::vector<Process> processes;
};

QuickSearchIndex::QuickSearchIndex() : data_(std::make_shared<Data>()) {}

QuickSearchIndex::QuickSearchIndex(std::optional<Snapshot> snapshot) {
  auto data = std::make_shared<Data>();
  data->snapshot = std::move(snapshot);
  if (data->snapshot) {
    const auto& s = *data->snapshot;
    for (std::size_t i = 0; i < s.apps.size(); ++i) {
      const auto& identity = s.apps[i].app;
      if (identity.kind == AppIdentity::Kind::system) continue;
      data->apps.push_back({i, FoldedName(identity.name), canonicalText(identity.name)});
    }
    for (std::size_t i = 0; i < data->apps.size(); ++i) data->appsByCPU.push_back(i);
    std::ranges::stable_sort(data->appsByCPU, [&](std::size_t a, std::size_t b) {
      return sortKey(s.apps[data->apps[a].index].cpuPercent) > sortKey(s.apps[data->apps[b].index].cpuPercent);
    });
    data->processes.reserve(s.processes.size());
    for (std::size_t i = 0; i < s.processes.size(); ++i)
      data->processes.push_back({i, FoldedName(s.processes[i].name), std::to_string(s.processes[i].pid)});
  }
  data_ = std::move(data);
}

const std::optional<Snapshot>& QuickSearchIndex::snapshot() const { return data_->snapshot; }

// ---- Results ------------------------------------------------------------------------

std::string QuickSearchResult::id() const {
  struct Id {
    std::string operator()(const Diagnose&) const { return "diagnose"; }
    std::string operator()(const Record&) const { return "record"; }
    std::string operator()(const NextMac&) const { return "nextMac"; }
    std::string operator()(const Page& p) const { return "page:" + p.page.id; }
    std::string operator()(const Day& d) const { return "day:" + std::to_string(d.daysBack); }
    std::string operator()(const CleanKeyboard&) const { return "cleanKeyboard"; }
    std::string operator()(const Compare&) const { return "compare"; }
    std::string operator()(const Ask&) const { return "ask"; }
    std::string operator()(const App& a) const { return "app:" + a.app.app.id; }
    std::string operator()(const Process& p) const { return "pid:" + std::to_string(p.process.pid); }
    std::string operator()(const Port& p) const {
      return "port:" + std::to_string(p.port) + ":" + std::to_string(p.server.pid);
    }
  };
  return std::visit(Id{}, value);
}

std::string QuickSearch::fold(std::string_view text) {
  bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);

  // Full-width and half-width forms become their ordinary forms.
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString widthFolded;
  for (int32_t i = 0; i < source.length();) {
    UChar32 c = source.char32At(i);
    auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    icu::UnicodeString decomposition;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, decomposition))
      widthFolded.append(decomposition);
    else
      widthFolded.append(c);
    i += U16_LENGTH(c);
  }

  // Case folding first, so that marks it introduces (İ folds to i and a dot)
  // are removed with the rest.
  widthFolded.foldCase();
  icu::UnicodeString decomposed = nfd->normalize(widthFolded, status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    i += U16_LENGTH(c);
  }
  icu::UnicodeString composed = nfc->normalize(bare, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  composed.toUTF8String(out);
  return out;
}

bool QuickSearch::containsCJK(std::string_view text) {
  int32_t i = 0, n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c >= 0 && isCJK(c)) return true;
  }
  return false;
}

const std::unordered_set<std::string>& QuickSearch::questionWords() {
  static const std::unordered_set<std::string> words{
      "what",   "why",     "which",   "how",    "is",      "are",    "does", "did",      "who",     "when",
      "should", "can",     "whats",   "what's", "warum",   "was",    "wie",  "welche",   "welcher", "welches",
      "wer",    "wann",    "ist",     "sind",   "hat",     "kann",   "soll", "pourquoi", "quel",    "quelle",
      "quels",  "quelles", "comment", "qui",    "quand",   "est-ce", "por",  "que",      "cual",    "cuales",
      "como",   "quien",   "cuando",  "perche", "quale",   "quali",  "come", "cosa",     "chi",     "quando",
      "waarom", "wat",     "welke",   "hoe",    "wanneer", "porque", "qual", "quais",    "quem",    "quanto"};
  return words;
}

namespace {

// Long enough to be taken for a question: more than 2 characters in CJK
// scripts (one ideograph says much), more than 5 elsewhere.
bool longEnoughForQuestion(const Characters& trimmed) {
  return QuickSearch::containsCJK(trimmed.text()) ? trimmed.length() > 2 : trimmed.length() > 5;
}

}  // namespace

bool QuickSearch::isPlainQuestion(std::string_view text) {
  Characters trimmed{std::string(trim(text))};
  if (longEnoughForQuestion(trimmed) && trimmed.length() > 0) {
    auto last = trimmed.character(trimmed.length() - 1);
    if (last == "?" || last == "\uFF1F" || trimmed.character(0) == "\u00BF") return true;
  }
  const std::string folded = fold(trimmed.text());  // the pieces point into it
  auto pieces = splitAtSpaces(folded);
  if (pieces.size() < 2) return false;
  return questionWords().contains(std::string(pieces.front()));
}

bool QuickSearch::looksLikeQuestion(std::string_view text) {
  std::string_view trimmed = trim(text);
  if (!longEnoughForQuestion(Characters{std::string(trimmed)})) return false;
  if (isPlainQuestion(trimmed)) return true;
  return splitAtSpaces(trimmed).size() > 2;
}

std::vector<QuickSearchResult> QuickSearch::keywordActions(std::string_view foldedQuery) {
  const Characters q{std::string(foldedQuery)};
  std::vector<QuickSearchResult> out;
  if (q.length() < 3) return out;
  auto term = [](std::string_view t) { return Characters{std::string(t)}; };

  if (term("why is my computer slow").contains(q) || q.contains(term("slow")))
    out.push_back(QuickSearchResult::diagnose());
  if (term("record activity").contains(q) || q.beginsWith(term("record"))) out.push_back(QuickSearchResult::record());
  for (auto t : {"your next computer", "new computer", "upgrade", "laptop", "macbook", "hardware", "buy a computer"}) {
    auto c = term(t);
    if (c.contains(q) || q.contains(c)) {
      out.push_back(QuickSearchResult::nextMac());
      break;
    }
  }
  if (term("compare days").beginsWith(q) && q.length() >= 6) out.push_back(QuickSearchResult::compare());
  for (auto t : {"clean keyboard", "lock keyboard", "keyboard clean", "keyboard lock"}) {
    // The first word, the space and at least one more character.
    auto c = term(t);
    auto firstWord = c.charactersBeforeSpace();
    if (c.beginsWith(q) && (!firstWord || q.length() > *firstWord + 1)) {
      out.push_back(QuickSearchResult::cleanKeyboard());
      break;
    }
  }
  if (term("yesterday").beginsWith(q)) {
    out.push_back(QuickSearchResult::day(1));
  } else {
    for (auto t : {"today", "your day", "timeline"})
      if (term(t).beginsWith(q)) {
        out.push_back(QuickSearchResult::day(0));
        break;
      }
  }
  return out;
}

bool QuickSearch::titleMatches(std::string_view foldedTitle, std::string_view foldedQuery,
                               const QuickSearchResult& result) {
  const Characters q{std::string(foldedQuery)};
  // Titles may end in an ellipsis or a question mark that nobody types.
  Characters full{std::string(foldedTitle)};
  std::size_t first = 0, last = full.length();
  auto isTrimmedMark = [&](std::size_t k) {
    auto c = full.character(k);
    return c == "\u2026" || c == "?" || c == "\uFF1F";
  };
  while (first < last && isTrimmedMark(first)) ++first;
  while (last > first && isTrimmedMark(last - 1)) --last;
  std::string trimmed;
  for (std::size_t k = first; k < last; ++k) trimmed += full.character(k);
  const Characters t{std::move(trimmed)};
  const bool cjk = containsCJK(t.text());

  if (std::holds_alternative<QuickSearchResult::Compare>(result.value))
    return cjk ? t.beginsWith(q) && q.length() >= 2 : t.beginsWith(q) && q.length() > 5;
  if (std::holds_alternative<QuickSearchResult::CleanKeyboard>(result.value)) {
    if (cjk) return t.beginsWith(q) && q.length() >= 3;
    auto firstWord = t.charactersBeforeSpace();
    return t.beginsWith(q) && (!firstWord || q.length() > *firstWord + 1);
  }
  if (cjk) return t.contains(q) && q.length() >= 2;
  if (q.length() < 4) return false;
  // Words are runs of letters and numbers.
  auto isSeparator = [](std::string_view c) {
    return (U_GET_GC_MASK(firstCodePoint(c)) & (U_GC_L_MASK | U_GC_N_MASK)) == 0;
  };
  for (const auto& [start, end] : t.words(isSeparator)) {
    if (t.charactersIn(start, end) >= 5 && t.matchesAt(start, q, end)) return true;
  }
  return false;
}

std::vector<QuickSearchResult> QuickSearch::results(std::string_view query, const std::optional<Snapshot>& snapshot,
                                                    const std::vector<Project>& projects, bool canAsk,
                                                    const std::vector<QuickSearchPage>& pages,
                                                    const QuickSearchActionTitles& actionTitles) {
  return results(query, QuickSearchIndex(snapshot), projects, canAsk, pages, actionTitles);
}

std::vector<QuickSearchResult> QuickSearch::results(std::string_view query, const QuickSearchIndex& index,
                                                    const std::vector<Project>& projects, bool canAsk,
                                                    const std::vector<QuickSearchPage>& pages,
                                                    const QuickSearchActionTitles& actionTitles) {
  const auto& data = *index.data_;
  const std::string trimmed(trim(query));
  const Characters q{fold(trimmed)};
  std::vector<QuickSearchResult> out;

  if (q.empty()) {
    // Nothing typed: the check and the busiest apps.
    out.push_back(QuickSearchResult::diagnose());
    for (std::size_t position : data.appsByCPU) {
      if (out.size() >= maxResults) break;
      out.push_back(QuickSearchResult::app(data.snapshot->apps[data.apps[position].index]));
    }
    return out;
  }

  bool askOffered = false;
  if (canAsk && looksLikeQuestion(trimmed)) {
    askOffered = true;
    // A plain question leads the list.
    if (isPlainQuestion(trimmed)) out.push_back(QuickSearchResult::ask(trimmed));
  }
  // Apps and processes named exactly what was typed come next, ahead of
  // the actions and pages a few letters also find ("yes" is the process
  // before it is yesterday's timeline).
  const auto exactPlace = static_cast<std::ptrdiff_t>(out.size());
  std::vector<QuickSearchResult> exact;

  // Ports: digits, with or without a leading colon. A port has at most five
  // digits, so a longer run can begin none and is turned away before it is
  // converted.
  std::string_view digits = q.text();
  if (digits.starts_with(':')) digits.remove_prefix(1);
  if (!digits.empty() && digits.size() <= 5 &&
      std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && end == digits.data() + digits.size() && value <= 65535) {
      for (const auto& project : projects)
        for (const auto& server : project.servers)
          for (std::uint16_t port : server.ports)
            if (std::to_string(port).starts_with(digits)) {
              out.push_back(QuickSearchResult::port(port, server, project.name));
              break;
            }
    }
  }

  // Actions and days, by English keyword and by translated title.
  if (hasCharacters(q, containsCJK(q.text()) ? 2 : 3)) {
    auto actions = keywordActions(q.text());
    std::vector<std::pair<std::string, const QuickSearchActionTitles::value_type*>> byID;
    for (const auto& entry : actionTitles) byID.emplace_back(entry.first.id(), &entry);
    std::ranges::sort(byID, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, entry] : byID) {
      if (std::ranges::find(actions, entry->first) != actions.end()) continue;
      if (titleMatches(fold(entry->second), q.text(), entry->first)) actions.push_back(entry->first);
    }
    out.insert(out.end(), actions.begin(), actions.end());
  }

  // Pages, by the start of their title or of one of its words.
  if (hasCharacters(q, 2)) {
    for (const auto& page : pages) {
      Characters t{fold(page.title)};
      bool found = t.beginsWith(q);
      if (!found)
        for (const auto& [start, end] : t.words([](std::string_view c) { return c == " "; }))
          if (t.matchesAt(start, q, end)) {
            found = true;
            break;
          }
      if (found) out.push_back(QuickSearchResult::page(page));
    }
  }

  if (data.snapshot) {
    const auto& snapshot = *data.snapshot;

    // Apps by name.
    struct Graded {
      int grade;
      std::size_t position;
    };
    std::vector<Graded> apps;
    for (std::size_t i = 0; i < data.apps.size(); ++i)
      if (auto grade = data.apps[i].name.grade(q)) apps.push_back({*grade, i});
    std::ranges::stable_sort(apps, [&](const Graded& a, const Graded& b) {
      if (a.grade != b.grade) return a.grade < b.grade;
      double ca = sortKey(snapshot.apps[data.apps[a.position].index].cpuPercent);
      double cb = sortKey(snapshot.apps[data.apps[b.position].index].cpuPercent);
      if (ca != cb) return ca > cb;
      return data.apps[a.position].canonicalName < data.apps[b.position].canonicalName;
    });
    std::unordered_set<std::string> matchedAppIDs;
    for (const auto& a : apps) {
      const auto& app = snapshot.apps[data.apps[a.position].index];
      matchedAppIDs.insert(app.app.id);
      (a.grade == exactGrade ? exact : out).push_back(QuickSearchResult::app(app));
    }

    // Processes by pid typed in full, or by name unless their app is listed.
    std::vector<Graded> processes;
    for (std::size_t i = 0; i < data.processes.size(); ++i) {
      const auto& entry = data.processes[i];
      if (entry.pidText == q.text()) {
        processes.push_back({0, i});
        continue;
      }
      if (matchedAppIDs.contains(snapshot.processes[entry.index].app)) continue;
      if (auto grade = entry.name.grade(q)) processes.push_back({*grade, i});
    }
    std::ranges::stable_sort(processes, [&](const Graded& a, const Graded& b) {
      if (a.grade != b.grade) return a.grade < b.grade;
      const auto& pa = snapshot.processes[data.processes[a.position].index];
      const auto& pb = snapshot.processes[data.processes[b.position].index];
      double ca = sortKey(pa.cpuPercent), cb = sortKey(pb.cpuPercent);
      if (ca != cb) return ca > cb;
      return pa.pid < pb.pid;
    });
    for (const auto& p : processes)
      (p.grade == exactGrade ? exact : out)
          .push_back(QuickSearchResult::process(snapshot.processes[data.processes[p.position].index]));
  }
  out.insert(out.begin() + exactPlace, exact.begin(), exact.end());

  // One row per id, the first kept; at most twelve.
  std::unordered_set<std::string> seen;
  std::vector<QuickSearchResult> unique;
  for (auto& result : out) {
    if (unique.size() >= maxResults) break;
    if (seen.insert(result.id()).second) unique.push_back(std::move(result));
  }

  // A question-like query that is no plain question is offered last.
  if (askOffered) {
    auto ask = QuickSearchResult::ask(trimmed);
    if (std::ranges::find(unique, ask) == unique.end()) {
      if (unique.size() > maxResults - 1) unique.resize(maxResults - 1);
      unique.push_back(std::move(ask));
    }
  }
  return unique;
}

}  // namespace ombrelith::core
