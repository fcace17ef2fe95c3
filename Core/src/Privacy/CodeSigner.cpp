/*
 * Sorts the signing facts of a piece of code into one Signer case, and writes and reads that case
 * as JSON. Signer::from goes through its checks in a fixed order and the first match decides. In
 * JSON a signer is an object whose key names the case and whose value holds the details. Both
 * directions depend on caseKeys, which ties the position of each case to its name.
 */
#include "Core/Privacy/CodeSigner.h"

#include <array>
#include <string_view>

#include "Core/Foundation/Hashing.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

constexpr std::string_view appStoreLeaf = "Apple Mac OS Application Signing";
constexpr std::string_view developerIDPrefix = "Developer ID Application: ";
constexpr std::string_view appleDevelopmentPrefix = "Apple Development: ";
constexpr std::string_view macDeveloperPrefix = "Mac Developer: ";

// Drops a trailing team identifier in parentheses: "Jane Doe (ABCDE12345)"
// becomes "Jane Doe". A text that does not end with ")" stays as it is.
std::string cleanName(std::string_view text) {
  // The last parenthesis is used, so a name with its own stays whole: "Acme (UK) (ABCDE12345)"
  // becomes "Acme (UK)".
  auto open = text.rfind('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::string(text);
  std::string_view kept = text.substr(0, open);
  auto first = kept.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = kept.find_last_not_of(" \t");
  return std::string(kept.substr(first, last - first + 1));
}

std::optional<std::string> nameAfter(std::string_view leaf, std::string_view prefix) {
  // The prefix may stand anywhere in the leaf; whatever comes before it is dropped.
  auto at = leaf.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  return cleanName(leaf.substr(at + prefix.size()));
}

// The order must match the alternatives of the signer's variant, whose index picks the key when
// writing, and the case numbers in fromJSON. Changing a name makes JSON written with the old one
// unreadable.
constexpr std::array<std::string_view, 7> caseKeys{"apple",     "appStore", "developer", "development",
                                                   "adHoc",     "unsigned", "unknown"};

}  // namespace

Signer Signer::from(const SigningFacts& facts) {
  // This comes first, so no other fact counts once the signature is invalid.
  if (!facts.signatureValid) return unknown();
  if (facts.platform && *facts.platform > 0) return apple();
  // Must be tested before the leaf, because an ad hoc signature carries no certificate and would
  // otherwise be reported as unsigned.
  if (facts.adHoc) return adHoc();
  if (!facts.leaf) return unsignedCode();
  std::string_view leaf = *facts.leaf;
  std::string team = facts.team.value_or("");
  if (leaf == appStoreLeaf) return appStore();
  if (leaf.starts_with("Software Signing")) return apple();
  if (leaf.starts_with("macOS Software Signing")) return apple();
  // The team keeps the two kinds apart: "Apple Development: Jane Doe (ABCDE12345)" with a team
  // passes this line and becomes a development signer named "Jane Doe".
  if (leaf.starts_with("Apple ") && !facts.team) return apple();
  if (auto name = nameAfter(leaf, developerIDPrefix)) return developer(std::move(*name), std::move(team));
  if (auto name = nameAfter(leaf, appleDevelopmentPrefix)) return development(std::move(*name));
  if (auto name = nameAfter(leaf, macDeveloperPrefix)) return development(std::move(*name));
  return developer(cleanName(leaf), std::move(team));
}

void toJSON(json::Value& out, const Signer& signer, json::Encoder& encoder) {
  json::Value& values = json::writeCase(out, caseKeys[signer.value.index()]);
  if (const auto* d = std::get_if<Signer::Developer>(&signer.value)) {
    json::ObjectWriter(values, encoder).field("name", d->name).field("team", d->team);
  } else if (const auto* d = std::get_if<Signer::Development>(&signer.value)) {
    json::ObjectWriter(values, encoder).field("name", d->name);
  }
}

void fromJSON(const json::Value& in, Signer& signer, json::Decoder& decoder) {
  if (!in.is_object()) return decoder.fail(std::string("expected an object, found ") + json::typeName(in));
  // Keys that name no case are ignored; exactly one must name a case.
  std::size_t found = 0;
  std::size_t index = 0;
  const json::Value* values = nullptr;
  for (std::size_t i = 0; i < caseKeys.size(); ++i) {
    auto it = in.find(std::string(caseKeys[i]));
    if (it == in.end()) continue;
    ++found;
    index = i;
    values = &*it;
  }
  // Both none and several are refused: an empty object fails, and so does one that holds "apple"
  // and "adHoc" together.
  if (found != 1) return decoder.fail("Invalid number of keys found, expected one.");
  auto scope = decoder.key(caseKeys[index]);
  // This holds for cases without details too, so "apple" needs an object as its value.
  if (!values->is_object())
    return decoder.fail(std::string("expected the case's values as an object, found ") + json::typeName(*values));
  switch (index) {
    case 0: signer = Signer::apple(); break;
    case 1: signer = Signer::appStore(); break;
    case 2: {
      json::ObjectReader o(*values, decoder);
      auto name = o.required<std::string>("name");
      auto team = o.required<std::string>("team");
      // The signer is set only once both fields were read; on failure it keeps its former value.
      if (!decoder.failed()) signer = Signer::developer(std::move(name), std::move(team));
      break;
    }
    case 3: {
      json::ObjectReader o(*values, decoder);
      auto name = o.required<std::string>("name");
      if (!decoder.failed()) signer = Signer::development(std::move(name));
      break;
    }
    case 4: signer = Signer::adHoc(); break;
    case 5: signer = Signer::unsignedCode(); break;
    default: signer = Signer::unknown(); break;
  }
}

}  // namespace ombrelith::core
