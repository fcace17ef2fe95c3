#pragma once

// The widgets the user placed on the desktop, remembered between runs with
// their positions (where the window system lets a program place its
// windows), and the autostart entry that brings them back at login while at
// least one is placed.
//
// The list is "widgets.json" in the configuration folder, written
// atomically. A file that cannot be read is moved aside (never overwritten)
// and the list starts empty.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OmbrelithWidgets/WidgetKinds.h"

namespace ombrelith::widgets {

struct Placement {
  WidgetKind kind = WidgetKind::system;
  WidgetFamily family = WidgetFamily::small;
  std::optional<int> x;  // the window's position, when known
  std::optional<int> y;
  friend bool operator==(const Placement&, const Placement&) = default;
};

class PlacedWidgets {
 public:
  static constexpr std::string_view fileName = "widgets.json";
  static constexpr std::string_view autostartName = "app.ombrelith.OmbrelithWidgets.desktop";

  // `file` is the list; `autostart` the entry's path; `program` the
  // program the entry starts.
  PlacedWidgets(std::filesystem::path file, std::filesystem::path autostart, std::filesystem::path program);
  // The user's: in $XDG_CONFIG_HOME/Ombrelith and $XDG_CONFIG_HOME/autostart.
  static PlacedWidgets forUser(const std::filesystem::path& program);

  // Reads the list; entries naming an unknown kind or family are skipped.
  std::vector<Placement> load();
  // Writes the list, then adds or removes the autostart entry. False when
  // either could not be written.
  bool save(const std::vector<Placement>& placements);

  // The list's bytes and its reading.
  static std::string encode(const std::vector<Placement>& placements);
  static std::optional<std::vector<Placement>> decode(std::string_view bytes);
  // The autostart entry's text for a program.
  static std::string autostartEntry(const std::filesystem::path& program);

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& autostart() const { return autostart_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path autostart_;
  std::filesystem::path program_;
};

}  // namespace ombrelith::widgets
