/*
 * Pairs a closed set of language values with fixed texts, one per value, through an EnumCases
 * specialization. These texts are identifiers spelled like the enumerators, while title() supplies
 * the name shown to the user, so the two can differ: cAndCPP against "C and C++".
 */
#pragma once

// The programming languages a project folder can be recognised by.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

// A new language needs an enumerator here and a matching row in the EnumCases table below; the
// compiler does not tie the two together.
enum class ProjectLanguage {
  swift,
  objectiveC,
  rust,
  go,
  typeScript,
  javaScript,
  python,
  ruby,
  java,
  kotlin,
  elixir,
  dart,
  zig,
  php,
  // C and C++ share this one value, so a list of languages cannot tell them apart.
  cAndCPP,
};

// The display name; only "C and C++" is translated, the others are product names.
std::string title(ProjectLanguage language);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::ProjectLanguage> {
  using L = ombrelith::core::ProjectLanguage;
  // The size must equal the number of rows: with 16 and only 15 rows, the last pair would be
  // value-initialized to swift with an empty text, while too small a size does not compile.
  static constexpr std::array<std::pair<L, std::string_view>, 15> values{{{L::swift, "swift"},
                                                                          {L::objectiveC, "objectiveC"},
                                                                          {L::rust, "rust"},
                                                                          {L::go, "go"},
                                                                          {L::typeScript, "typeScript"},
                                                                          {L::javaScript, "javaScript"},
                                                                          {L::python, "python"},
                                                                          {L::ruby, "ruby"},
                                                                          {L::java, "java"},
                                                                          {L::kotlin, "kotlin"},
                                                                          {L::elixir, "elixir"},
                                                                          {L::dart, "dart"},
                                                                          {L::zig, "zig"},
                                                                          {L::php, "php"},
                                                                          {L::cAndCPP, "cAndCPP"}}};
};
