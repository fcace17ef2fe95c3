/*
 * Parses a small part of Markdown (bold, italic, code and links) into styled spans and writes
 * spans out as HTML. The parser walks the text once from left to right and calls itself for the
 * inside of a link or emphasis, with the outer style passed down. An unclosed code run or link
 * target makes the whole parse fail, while a lone star, underscore or bracket stays as plain text.
 * isOpenable decides during parsing whether a link target is kept.
 */
#include "UI/Shell/InlineMarkdown.h"

#include <QString>
#include <algorithm>
#include <cctype>

namespace ombrelith::ui::InlineMarkdown {

namespace {

struct Style {
  bool strong = false;
  bool emphasis = false;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool run(std::vector<Span>& spans) { return inlineRun(0, text_.size(), Style{}, spans); }

 private:
  // Parses [from, to) with the style in force.
  bool inlineRun(std::size_t from, std::size_t to, Style style, std::vector<Span>& spans) {
    // Collects plain characters until the style changes. It has to be flushed before another span
    // is added, or the text would come out in the wrong order.
    std::string plain;
    auto flush = [&] {
      if (plain.empty()) return;
      append(spans, Span{plain, style.strong, style.emphasis, false, std::nullopt});
      plain.clear();
    };
    std::size_t i = from;
    while (i < to) {
      const char c = text_[i];
      // A backslash escapes punctuation only, so \* gives a star, while a backslash before a
      // letter is kept as a character.
      if (c == '\\' && i + 1 < to && std::ispunct(static_cast<unsigned char>(text_[i + 1]))) {
        plain += text_[i + 1];
        i += 2;
        continue;
      }
      if (c == '`') {
        std::size_t ticks = run(i, to, '`');
        // Code closes at a run of the same number of backticks, so code opened with two can
        // contain a single one. Its content is copied as it stands, without escapes or emphasis.
        const std::size_t close = findRun(i + ticks, to, '`', ticks);
        if (close == std::string_view::npos) return false;
        flush();
        append(spans, Span{std::string(text_.substr(i + ticks, close - i - ticks)), style.strong, style.emphasis,
                           true, std::nullopt});
        i = close + ticks;
        continue;
      }
      if (c == '[') {
        const std::size_t closeText = matching(i, to);
        if (closeText != std::string_view::npos && closeText + 1 < to && text_[closeText + 1] == '(') {
          // The target ends at the first closing parenthesis, so it cannot contain one itself.
          const std::size_t closeTarget = text_.find(')', closeText + 2);
          if (closeTarget == std::string_view::npos || closeTarget >= to) return false;
          flush();
          std::string target(text_.substr(closeText + 2, closeTarget - closeText - 2));
          std::vector<Span> inner;
          if (!inlineRun(i + 1, closeText, style, inner)) return false;
          const bool openable = isOpenable(target);
          for (auto& span : inner) {
            // The link is set before append, which compares links when it merges. If the target
            // cannot be opened, the label stays as styled text without a link.
            if (openable) span.link = target;
            append(spans, std::move(span));
          }
          i = closeTarget + 1;
          continue;
        }
      }
      if (c == '*' || c == '_') {
        const std::size_t count = std::min<std::size_t>(run(i, to, c), 2);
        // Opens only before a non-space, and closes at the same run that
        // follows a non-space; otherwise it is a plain character.
        if (i + count < to && !std::isspace(static_cast<unsigned char>(text_[i + count]))) {
          const std::size_t close = findDelimiter(i + count, to, c, count);
          if (close != std::string_view::npos) {
            flush();
            Style inner = style;
            if (count == 2) {
              inner.strong = true;
            } else {
              inner.emphasis = true;
            }
            // Parses the inside with the added style, up to the closing run. "**a *b* c**" gives
            // "a " in bold, "b" in bold italic and " c" in bold.
            if (!inlineRun(i + count, close, inner, spans)) return false;
            i = close + count;
            continue;
          }
        }
        // No closing run or a space right after: the characters stay as text, as the star does in
        // "2 * 3".
        plain.append(count, c);
        i += count;
        continue;
      }
      plain += c;
      ++i;
    }
    flush();
    return true;
  }

  std::size_t run(std::size_t at, std::size_t to, char c) const {
    std::size_t n = 0;
    while (at + n < to && text_[at + n] == c) ++n;
    return n;
  }

  // The next run of exactly `count` of `c` from `at`.
  std::size_t findRun(std::size_t at, std::size_t to, char c, std::size_t count) const {
    for (std::size_t i = at; i < to;) {
      if (text_[i] != c) {
        ++i;
        continue;
      }
      const std::size_t n = run(i, to, c);
      if (n == count) return i;
      // Skips the whole run, so that part of a longer run is not taken for a match.
      i += n;
    }
    return std::string_view::npos;
  }

  // A closing delimiter run of `count`, after a non-space, outside code.
  std::size_t findDelimiter(std::size_t at, std::size_t to, char c, std::size_t count) const {
    for (std::size_t i = at; i < to;) {
      // Jumps over code, so in "*a `*` b*" the star between the backticks does not close the
      // emphasis.
      if (text_[i] == '`') {
        const std::size_t ticks = run(i, to, '`');
        const std::size_t close = findRun(i + ticks, to, '`', ticks);
        if (close == std::string_view::npos) return std::string_view::npos;
        i = close + ticks;
        continue;
      }
      if (text_[i] == '\\') {
        i += 2;
        continue;
      }
      if (text_[i] != c) {
        ++i;
        continue;
      }
      const std::size_t n = run(i, to, c);
      // Requiring i > at rules out empty emphasis, and the check of the character before it keeps
      // a run that follows a space from closing.
      if (n >= count && i > at && !std::isspace(static_cast<unsigned char>(text_[i - 1]))) return i;
      i += n;
    }
    return std::string_view::npos;
  }

  // Counts nested brackets, starting with the one at open. For "[a [b] c]" the depth goes 1, 2, 1,
  // 0 and the result is the last bracket.
  std::size_t matching(std::size_t open, std::size_t to) const {
    int depth = 0;
    for (std::size_t i = open; i < to; ++i) {
      if (text_[i] == '[') ++depth;
      if (text_[i] == ']' && --depth == 0) return i;
    }
    return std::string_view::npos;
  }

  // Drops empty spans and joins neighbours that share style and link, so "**a**__b__" ends up as
  // one bold span "ab".
  static void append(std::vector<Span>& spans, Span span) {
    if (span.text.empty()) return;
    if (!spans.empty()) {
      auto& last = spans.back();
      if (last.strong == span.strong && last.emphasis == span.emphasis && last.code == span.code &&
          last.link == span.link) {
        last.text += span.text;
        return;
      }
    }
    spans.push_back(std::move(span));
  }

  // Does not own the text, which must outlive the parser. parse keeps both within one call.
  std::string_view text_;
};

}  // namespace

std::optional<std::vector<Span>> parse(std::string_view text) {
  std::vector<Span> spans;
  if (!Parser(text).run(spans)) return std::nullopt;
  return spans;
}

bool isOpenable(std::string_view target) {
  std::string lower;
  for (char c : target.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// Escapes the text before wrapping it, as escaping later would break the tags. Code goes
// innermost, then italic, bold and the link. The target is escaped too, so a quote in it cannot
// end the attribute.
std::string html(const std::vector<Span>& spans, std::string_view linkColor) {
  // Without pre-wrap, line breaks and repeated spaces in the text would collapse.
  QString out = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
  for (const auto& span : spans) {
    QString text = QString::fromStdString(span.text).toHtmlEscaped();
    if (span.code) text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
    if (span.emphasis) text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
    if (span.strong) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    if (span.link)
      text = QStringLiteral("<a href=\"") + QString::fromStdString(*span.link).toHtmlEscaped() + QStringLiteral("\"") +
             (linkColor.empty() ? QString()
                                : QStringLiteral(" style=\"color: ") +
                                      QString::fromUtf8(linkColor.data(), static_cast<qsizetype>(linkColor.size())) +
                                      QStringLiteral("\"")) +
             QStringLiteral(">") + text + QStringLiteral("</a>");
    out += text;
  }
  out += QStringLiteral("</span>");
  return out.toStdString();
}

}  // namespace ombrelith::ui::InlineMarkdown
