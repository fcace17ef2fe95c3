/*
 * Keeps the list of placed widgets in a JSON file and, along with it, the desktop entry that
 * starts the program at login. encode() and decode() are the two directions of the file's format,
 * load() and save() wrap them with file access. The login entry follows the list: save() writes it
 * while there are placements and removes it when there are none.
 */
#include "OmbrelithWidgets/PlacedWidgets.h"

#include <nlohmann/json.hpp>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "OmbrelithWidgets/WidgetTexts.h"
#include "Platform/DesktopEntries.h"

namespace ombrelith::widgets {

PlacedWidgets::PlacedWidgets(std::filesystem::path file, std::filesystem::path autostart, std::filesystem::path program)
    : file_(std::move(file)), autostart_(std::move(autostart)), program_(std::move(program)) {}

PlacedWidgets PlacedWidgets::forUser(const std::filesystem::path& program) {
  const auto config = core::configDirectory();
  // The autostart folder is a sibling of the program's own config directory, hence the parent
  // path.
  return PlacedWidgets(config / std::string(fileName), config.parent_path() / "autostart" / std::string(autostartName),
                       program);
}

std::string PlacedWidgets::encode(const std::vector<Placement>& placements) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& placement : placements) {
    nlohmann::ordered_json entry;
    entry["kind"] = std::string(kindInfo(placement.kind).id);
    entry["family"] = std::string(familyName(placement.family));
    // A position is written whole or not at all, as decode() accepts one only with both numbers.
    if (placement.x && placement.y) {
      entry["x"] = *placement.x;
      entry["y"] = *placement.y;
    }
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json root;
  root["widgets"] = std::move(list);
  return root.dump(2) + "\n";
}

// Gives nothing only when the text as a whole is unusable: no JSON, no object, or no "widgets"
// array. A single bad entry is skipped and the others are kept. The last argument of parse turns
// exceptions off, so broken text arrives as a discarded value.
std::optional<std::vector<Placement>> PlacedWidgets::decode(std::string_view bytes) {
  const auto root = nlohmann::json::parse(bytes, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  const auto list = root.find("widgets");
  if (list == root.end() || !list->is_array()) return std::nullopt;
  std::vector<Placement> out;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    const auto kind = entry.find("kind");
    const auto family = entry.find("family");
    if (kind == entry.end() || !kind->is_string() || family == entry.end() || !family->is_string()) continue;
    const auto knownKind = kindFromID(kind->get<std::string>());
    const auto knownFamily = familyFromName(family->get<std::string>());
    if (!knownKind || !knownFamily) continue;
    const auto& families = kindInfo(*knownKind).families;
    // A known family is not enough: it must be one this kind offers, or the entry is dropped.
    if (std::find(families.begin(), families.end(), *knownFamily) == families.end()) continue;
    Placement placement{*knownKind, *knownFamily, std::nullopt, std::nullopt};
    const auto x = entry.find("x");
    const auto y = entry.find("y");
    // Positions far outside any screen are no positions.
    const auto position = [](const nlohmann::json& value) -> std::optional<int> {
      // Numbers such as 10.5 and strings are refused. The bounds are inclusive: 100000 is kept and
      // 100001 is not.
      if (!value.is_number_integer()) return std::nullopt;
      const auto v = value.get<std::int64_t>();
      if (v < -100000 || v > 100000) return std::nullopt;
      return static_cast<int>(v);
    };
    // If either number is missing or refused, the widget stays in the list without a position.
    if (x != entry.end() && y != entry.end() && position(*x) && position(*y)) {
      placement.x = position(*x);
      placement.y = position(*y);
    }
    out.push_back(placement);
  }
  return out;
}

std::vector<Placement> PlacedWidgets::load() {
  const auto bytes = core::readFile(file_, 1u << 20);
  // A list that could not be read is taken as empty and the file is left alone; only text that was
  // read but not decoded is moved aside.
  if (!bytes) return {};
  if (auto list = decode(*bytes)) return std::move(*list);
  // Kept for the user to look at; the list starts afresh.
  auto aside = file_;
  aside += ".unreadable";
  std::error_code error;
  std::filesystem::rename(file_, aside, error);
  core::logger("app", "widgets")
      ->warn("The placed widgets' list {} could not be read; moved to {}", file_.string(), aside.string());
  return {};
}

std::string PlacedWidgets::autostartEntry(const std::filesystem::path& program) {
  // The path goes through the Exec quoting because the desktop entry format gives spaces and some
  // other characters a meaning of their own.
  const std::string exec = platform::desktopExecArgument(program.string());
  return "[Desktop Entry]\nType=Application\nName=" + widgetText("Ombrelith Widgets") +
         "\nComment=" + widgetText("Shows the widgets you placed on the desktop.") + "\nExec=" + exec +
         "\nIcon=app.ombrelith.Ombrelith\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

// Returns false when the list or a needed login entry could not be written. The login entry is
// handled even if writing the list failed.
bool PlacedWidgets::save(const std::vector<Placement>& placements) {
  bool ok = true;
  if (auto error = core::createPrivateDirectories(file_.parent_path()); error) ok = false;
  if (ok && !core::writeFileAtomically(file_, encode(placements))) ok = false;
  std::error_code error;
  if (placements.empty()) {
    std::filesystem::remove(autostart_, error);
  } else {
    const std::string entry = autostartEntry(program_);
    const auto current = core::readFile(autostart_, 64u << 10);
    // An entry that already matches is not written again. Another program path or another language
    // of its texts makes it differ.
    if (!current || *current != entry) {
      std::filesystem::create_directories(autostart_.parent_path(), error);
      if (!core::writeFileAtomically(autostart_, entry, 0644)) ok = false;
    }
  }
  if (!ok) core::logger("app", "widgets")->warn("Could not remember the placed widgets in {}", file_.string());
  return ok;
}

}  // namespace ombrelith::widgets
