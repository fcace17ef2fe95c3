#pragma once

// The inline part of Markdown that the assistant's answers use: emphasis,
// strong emphasis, code spans and links, with every other character (line
// breaks and runs of spaces included) kept as it stands. Block syntax is
// plain text here. A code span or a link left open fails the whole parse, and
// the caller shows the text as it is.
//
// The answers are written by a model that has read process and app names,
// so a link's target is outside text: only http and https links are offered
// for opening, any other shows as its plain text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::ui::InlineMarkdown {

struct Span {
  std::string text;
  bool strong = false;
  bool emphasis = false;
  bool code = false;
  // An openable link's target (http or https only).
  std::optional<std::string> link;
  friend bool operator==(const Span&, const Span&) = default;
};

std::optional<std::vector<Span>> parse(std::string_view text);

// Whether a link target may be opened: http and https, case-insensitive.
bool isOpenable(std::string_view target);

// Rich text for a label: escaped, white space kept, links with their target
// (in `linkColor`, a "#rrggbb" text, when one is given).
std::string html(const std::vector<Span>& spans, std::string_view linkColor = {});

}  // namespace ombrelith::ui::InlineMarkdown
