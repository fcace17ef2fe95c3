/*
 * Turns text that other code has gathered into installed software records, and a record back into
 * the command that updates it. JSON documents pass through small typed readers, which treat a
 * value of the wrong type as missing, and then through one builder for formulae and one for casks.
 * Folder names of version managers pass through cleanVersion before runtime builds a record from
 * them. Nothing here reads a disk or starts a process, and the one piece of shared data is a
 * constant table of folders. An entry that lacks a required field is dropped by itself, without
 * failing the rest of its list.
 */
#include "Projects/InstalledSoftwareParsing.h"

#include <nlohmann/json.hpp>

#include "Core/Foundation/JsonCoding.h"
#include "Platform/TextFields.h"
#include "Projects/ProcessRecords.h"

namespace ombrelith::projects {

namespace {

using SoftwareJson = core::json::Value;
using SoftwareOrigin = core::InstalledSoftware::Origin;

// A value of the wrong type counts as missing: never a silent conversion.
std::optional<std::string> softwareText(const SoftwareJson& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Callers add value_or(false), so a missing flag, the text "true" and the number 1 all count as
// not set.
std::optional<bool> softwareFlag(const SoftwareJson& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// The pointer leads into the parsed document and is valid only while the caller keeps that
// document. An empty array still gives a pointer; nullptr means the key is missing or holds
// something else.
const SoftwareJson* softwareList(const SoftwareJson& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

// Disabled is tested before deprecated, so an object with both flags is reported as disabled, with
// the reason for that. The reason stays empty when the document has no text for it.
std::optional<core::InstalledSoftware::Deprecation> softwareDeprecation(const SoftwareJson& object) {
  if (softwareFlag(object, "disabled").value_or(false))
    return core::InstalledSoftware::Deprecation{true, softwareText(object, "disable_reason")};
  if (softwareFlag(object, "deprecated").value_or(false))
    return core::InstalledSoftware::Deprecation{false, softwareText(object, "deprecation_reason")};
  return std::nullopt;
}

// Needs a name and at least one installed entry with a version text; otherwise the formula is left
// out of the inventory.
std::optional<core::InstalledSoftware> softwareFormula(const SoftwareJson& object) {
  auto name = softwareText(object, "name");
  const SoftwareJson* installed = softwareList(object, "installed");
  if (!name || !installed) return std::nullopt;
  std::vector<std::string> versions;
  bool onRequest = false;
  // One entry per installed version. The formula counts as requested as soon as one of its entries
  // does, even if that entry has no version text.
  for (const auto& entry : *installed) {
    if (!entry.is_object()) continue;
    if (auto version = softwareText(entry, "version")) versions.push_back(*version);
    onRequest = onRequest || softwareFlag(entry, "installed_on_request").value_or(false);
  }
  if (versions.empty()) return std::nullopt;
  // The last version in the list is the default, and the linked one replaces it only when it is
  // really among those installed. With 3.11.1 and 3.12.0 installed, a link to 3.11.1 gives 3.11.1,
  // while a link to 3.10.0 is ignored and gives 3.12.0.
  std::string version = versions.back();
  if (auto linked = softwareText(object, "linked_keg");
      linked && std::find(versions.begin(), versions.end(), *linked) != versions.end())
    version = *linked;
  core::InstalledSoftware item;
  item.name = *name;
  item.version = version;
  // The stable version is copied only for an outdated formula, so a filled latest field means that
  // an update exists, not merely that the newest version is known.
  if (softwareFlag(object, "outdated").value_or(false)) {
    if (auto found = object.find("versions"); found != object.end() && found->is_object())
      item.latest = softwareText(*found, "stable");
  }
  item.origin = SoftwareOrigin::homebrew;
  item.onRequest = onRequest;
  item.deprecation = softwareDeprecation(object);
  item.runtime = core::Runtime::homebrew(item.name, item.version);
  return item;
}

// For a cask "installed" is the version text itself, not an array of entries as for a formula;
// null there means no record.
std::optional<core::InstalledSoftware> softwareCask(const SoftwareJson& object) {
  auto token = softwareText(object, "token");
  auto installed = softwareText(object, "installed");
  if (!token || !installed) return std::nullopt;
  core::InstalledSoftware item;
  item.name = *token;
  item.version = *installed;
  // A cask that updates itself is never reported as outdated.
  if (softwareFlag(object, "outdated").value_or(false) && !softwareFlag(object, "auto_updates").value_or(false))
    item.latest = softwareText(object, "version");
  item.origin = SoftwareOrigin::homebrewCask;
  item.onRequest = true;
  item.deprecation = softwareDeprecation(object);
  return item;
}

// Gives the spelling that updateCommand writes for asdf and mise. Each name returned here is one
// that kind() maps back to the same value, though kind() also accepts "node" and "postgresql".
std::string_view softwarePlugin(core::Runtime::Kind kind) {
  switch (kind) {
    case core::Runtime::Kind::python:
      return "python";
    case core::Runtime::Kind::node:
      return "nodejs";
    case core::Runtime::Kind::ruby:
      return "ruby";
    case core::Runtime::Kind::php:
      return "php";
    case core::Runtime::Kind::postgresql:
      return "postgres";
    case core::Runtime::Kind::mysql:
      return "mysql";
  }
  return {};
}

std::string shellWord(const std::string& word) { return ProcessDetails::commandLine({word}); }

}  // namespace

const std::vector<InstalledSoftwareParsing::Place>& InstalledSoftwareParsing::places() {
  using K = core::Runtime::Kind;
  // Paths are relative to the home folder. A place with a kind holds version folders directly; one
  // without a kind holds a folder per tool first, whose name goes through kind(). The list is
  // built on the first call and lives until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Place> list{{SoftwareOrigin::pyenv, ".pyenv/versions", K::python},
                                       {SoftwareOrigin::nvm, ".nvm/versions/node", K::node},
                                       {SoftwareOrigin::fnm, ".local/share/fnm/node-versions", K::node},
                                       {SoftwareOrigin::fnm, "Library/Application Support/fnm/node-versions", K::node},
                                       {SoftwareOrigin::volta, ".volta/tools/image/node", K::node},
                                       {SoftwareOrigin::rbenv, ".rbenv/versions", K::ruby},
                                       {SoftwareOrigin::asdf, ".asdf/installs", std::nullopt},
                                       {SoftwareOrigin::mise, ".local/share/mise/installs", std::nullopt}};
  return list;
}

// A document that does not parse gives an empty list, which callers cannot tell from a machine
// with nothing installed. Formulae come before casks.
std::vector<core::InstalledSoftware> InstalledSoftwareParsing::installed(std::string_view document) {
  auto parsed = core::json::parse(document);
  if (!parsed || !parsed->is_object()) return {};
  std::vector<core::InstalledSoftware> items;
  if (const SoftwareJson* formulae = softwareList(*parsed, "formulae"))
    for (const auto& formula : *formulae)
      if (formula.is_object())
        if (auto item = softwareFormula(formula)) items.push_back(std::move(*item));
  if (const SoftwareJson* casks = softwareList(*parsed, "casks"))
    for (const auto& cask : *casks)
      if (cask.is_object())
        if (auto item = softwareCask(cask)) items.push_back(std::move(*item));
  return items;
}

// Returns nothing when the document is no usable report, and an empty scan when the report is
// readable but names no vulnerability. Callers need that difference to tell "unknown" from "none
// found".
std::optional<core::VulnerabilityScan> InstalledSoftwareParsing::vulnerabilityScan(std::string_view document) {
  auto parsed = core::json::parse(document);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const SoftwareJson* findings = softwareList(*parsed, "findings");
  if (!findings) return std::nullopt;
  // Checked for the whole list before anything is collected: one finding that is not an object
  // rejects the report. Smaller gaps further down, such as a missing formula or id, only skip
  // their own entry.
  for (const auto& finding : *findings)
    if (!finding.is_object()) return std::nullopt;
  core::VulnerabilityScan scan;
  for (const auto& finding : *findings) {
    auto formula = softwareText(finding, "formula");
    if (!formula) continue;
    std::vector<core::Vulnerability> vulnerabilities;
    if (const SoftwareJson* list = softwareList(finding, "vulnerabilities")) {
      for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto id = softwareText(entry, "id");
        if (!id) continue;
        vulnerabilities.push_back({*id,
                                   core::Vulnerability::severityFromOSV(softwareText(entry, "severity").value_or("")),
                                   softwareText(entry, "summary").value_or("")});
      }
    }
    // Indexing creates the key, so the test keeps formulae without a usable vulnerability out of
    // the result. Several findings for one formula are appended to the same list.
    if (!vulnerabilities.empty()) {
      auto& into = scan.found[*formula];
      into.insert(into.end(), vulnerabilities.begin(), vulnerabilities.end());
    }
  }
  // This list is optional; without it the scan is still returned, with nothing marked as skipped.
  if (const SoftwareJson* skipped = softwareList(*parsed, "skipped_formulae"))
    for (const auto& name : *skipped)
      if (name.is_string()) scan.skipped.push_back(name.get<std::string>());
  return scan;
}

std::vector<std::string> InstalledSoftwareParsing::upgradeLines(std::string_view output) {
  std::vector<std::string> lines;
  platform::forEachLine(output, [&](std::string_view line) {
    if (line.empty()) return;
    if (auto condensed = upgradeLine(line)) lines.push_back(std::move(*condensed));
  });
  return lines;
}

std::optional<std::string> InstalledSoftwareParsing::upgradeLine(std::string_view line) {
  auto words = platform::splitWords(line, " ");
  // The size test must come first, because the indexes are counted back from the end and would
  // wrap around on a short line. "wget 1.21.3 -> 1.21.4" has four words with the arrow second to
  // last, and becomes "wget 1.21.3 → 1.21.4". Words between the name and the old version are left
  // out.
  if (words.size() < 4 || words[words.size() - 2] != "->" || line.starts_with("==>") || line.starts_with("Warning"))
    return std::nullopt;
  return std::string(words.front()) + " " + std::string(words[words.size() - 3]) + " → " + std::string(words.back());
}

// The match is exact and case-sensitive. For other tools the result is empty, and the caller then
// skips the whole folder.
std::optional<core::Runtime::Kind> InstalledSoftwareParsing::kind(std::string_view plugin) {
  using K = core::Runtime::Kind;
  if (plugin == "python") return K::python;
  if (plugin == "node" || plugin == "nodejs") return K::node;
  if (plugin == "ruby") return K::ruby;
  if (plugin == "php") return K::php;
  if (plugin == "postgres" || plugin == "postgresql") return K::postgresql;
  if (plugin == "mysql") return K::mysql;
  return std::nullopt;
}

// Decides whether a folder name is a version at all. "v20.11.0" gives "20.11.0", while "system",
// "v" and "20" give nothing, the last because it has no dot. Only the start and the dot are
// checked, so "3.13-dev" is kept whole.
std::optional<std::string> InstalledSoftwareParsing::cleanVersion(std::string_view folder) {
  if (folder.starts_with('v')) folder.remove_prefix(1);
  if (folder.empty() || folder.front() < '0' || folder.front() > '9' || folder.find('.') == std::string_view::npos)
    return std::nullopt;
  return std::string(folder);
}

std::optional<core::InstalledSoftware> InstalledSoftwareParsing::runtime(std::string_view folder,
                                                                         core::Runtime::Kind kind,
                                                                         core::InstalledSoftware::Origin origin) {
  auto version = cleanVersion(folder);
  if (!version) return std::nullopt;
  core::InstalledSoftware item;
  item.name = std::string(core::toString(kind));
  item.version = *version;
  item.origin = origin;
  item.onRequest = true;
  // Without a release cycle for this version the item is still listed, only with its runtime left
  // empty; updateCommand then has no command for it under asdf or mise.
  if (auto cycle = core::Runtime::cycleOf(*version, kind)) item.runtime = core::Runtime{kind, *cycle};
  return item;
}

// Builds the text of a command and runs nothing. Only the Homebrew cases insert the item's own
// name, which is why they go through shellWord; the other cases use fixed words or a name from
// softwarePlugin.
std::optional<std::string> InstalledSoftwareParsing::updateCommand(const core::InstalledSoftware& item) {
  switch (item.origin) {
    case SoftwareOrigin::homebrew:
      return "brew upgrade " + shellWord(item.name);
    case SoftwareOrigin::homebrewCask:
      return "brew upgrade --cask " + shellWord(item.name);
    case SoftwareOrigin::pyenv:
      return "pyenv install 3";
    case SoftwareOrigin::nvm:
      return "nvm install --lts";
    case SoftwareOrigin::fnm:
      return "fnm install --lts";
    case SoftwareOrigin::volta:
      return "volta install node@lts";
    case SoftwareOrigin::rbenv:
      return "rbenv install --list";
    case SoftwareOrigin::asdf:
      // The tool's name is derived from the runtime's kind, so an item without a runtime has no
      // command. For Node the result is "asdf install nodejs latest".
      if (!item.runtime) return std::nullopt;
      return "asdf install " + std::string(softwarePlugin(item.runtime->kind)) + " latest";
    case SoftwareOrigin::mise:
      if (!item.runtime) return std::nullopt;
      return "mise use --global " + std::string(softwarePlugin(item.runtime->kind)) + "@latest";
    case SoftwareOrigin::homebrewItself:
      return "brew update";
    case SoftwareOrigin::apple:
    case SoftwareOrigin::appUpdater:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ombrelith::projects
