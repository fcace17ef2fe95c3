/*
 * Holds the colours, symbols, names and set phrases that the storage views share, so that a
 * category, branch or folder looks and reads the same wherever it appears. These are free
 * functions whose results depend on their arguments and the desktop's colour scheme. The only
 * state is three texts, each looked up on its first use and then kept.
 */
#include "UI/Pages/Storage/StorageStyle.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <array>

#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui::StorageStyle {

using storage::StorageCategory;

// The quiet grey for whatever has no colour of its own. Increased contrast raises its opacity from
// 0.35 to 0.6, so that it still stands out from the background.
QColor dimmed(ColorScheme scheme, Contrast contrast) {
  auto grey = Tokens::Colors::secondaryLabel(scheme);
  grey.setAlphaF(contrast == Contrast::increased ? 0.6 : 0.35);
  return grey;
}

QColor color(StorageCategory category, ColorScheme scheme, Contrast contrast) {
  using Tokens::Colors::system;
  // There is no default label, so a compiler can warn when a category is added without a colour.
  // Contrast matters only for the grey that other falls through to.
  switch (category) {
    case StorageCategory::apps:
      return Tokens::Colors::accent(scheme);
    case StorageCategory::documents:
      return system(SystemColor::indigo, scheme);
    case StorageCategory::photosAndVideo:
      return system(SystemColor::purple, scheme);
    case StorageCategory::audio:
      return system(SystemColor::mint, scheme);
    case StorageCategory::archives:
      return system(SystemColor::brown, scheme);
    case StorageCategory::developer:
      return system(SystemColor::teal, scheme);
    case StorageCategory::systemAndLibrary:
      return system(SystemColor::gray, scheme);
    case StorageCategory::other:
      break;
  }
  return dimmed(scheme, contrast);
}

std::string_view symbol(const storage::StorageNode& node) {
  using Kind = storage::StorageNode::Kind;
  switch (node.kind) {
    case Kind::directory: {
      std::string lower = node.name;
      // The cast to unsigned char is required: tolower is undefined for negative values, which the
      // bytes of a non-ASCII name give where char is signed.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Compared in lower case, so Tool.APP gets the app symbol as well as Tool.app.
      return lower.ends_with(".app") ? "app.dashed" : "folder.fill";
    }
    case Kind::file:
      // A file without a category is treated like one in other; testing for it first keeps the
      // dereference valid.
      if (!node.category || *node.category == StorageCategory::other) return "doc";
      return storage::symbol(*node.category);
    case Kind::smallFiles:
      return "doc.on.doc";
    case Kind::unreadable:
      break;
  }
  return "lock.fill";
}

// The volume label replaces the name only for the directory at "/". Elsewhere the node's own name
// is used, or its path when the name is empty.
std::string displayName(const storage::StorageNode& node, std::string_view volumeLabel) {
  if (node.isDirectory() && node.path == "/" && !volumeLabel.empty()) return std::string(volumeLabel);
  if (node.name.empty()) return node.path;
  return node.name;
}

std::optional<std::string> startupDiskLabel(const std::optional<storage::VolumeSummary>& volume) {
  if (volume && volume->mountPath == "/" && !volume->name.empty() && volume->name != "/") return volume->name;
  return std::nullopt;
}

std::string startupDiskName(const std::optional<storage::VolumeSummary>& volume) {
  return startupDiskLabel(volume).value_or(uiText("System Disk"));
}

QColor branchColor(int branch, ColorScheme scheme, Contrast contrast) {
  // Has to come before the modulo: a negative remainder cast to size_t would index far outside the
  // palette.
  if (branch < 0) return dimmed(scheme, contrast);
  using Tokens::Colors::system;
  const std::array<QColor, 7> palette{Tokens::Colors::accent(scheme),      system(SystemColor::purple, scheme),
                                      system(SystemColor::teal, scheme),   system(SystemColor::brown, scheme),
                                      system(SystemColor::indigo, scheme), system(SystemColor::mint, scheme),
                                      system(SystemColor::cyan, scheme)};
  // Colours repeat after seven branches: branch 0 gets the accent, branch 6 cyan, and branch 8
  // purple again, like branch 1.
  return palette[static_cast<std::size_t>(branch % 7)];
}

QColor usedColor(ColorScheme scheme) { return Tokens::Colors::accent(scheme); }

QFont centerFigureFont() {
  QFont font = Tokens::Typography::headline();
  font.setPointSizeF(22);
  font.setWeight(QFont::DemiBold);
  return font;
}

void styleTable(QWidget& table) {
  const auto scheme = desktopColorScheme();
  // Starts from the scheme's full palette, so the roles not replaced below still match it.
  QPalette palette = Tokens::Colors::palette(scheme);
  const QColor base = Tokens::Colors::cardBackground(scheme);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, Tokens::Colors::mix(base, Tokens::Colors::label(scheme), 0.04));
  palette.setColor(QPalette::Text, Tokens::Colors::label(scheme));
  table.setPalette(palette);
}

QPixmap symbolPixmap(std::string_view symbol, const QColor& tint, int side) {
  // Twice the pixels for sharp edges on dense screens: a side of 16 gives a 32 × 32 pixmap that
  // still measures 16 × 16 when drawn. The painter works in those logical units, hence the plain
  // side below.
  QPixmap pixmap(side * 2, side * 2);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap starts with undefined contents, so it has to be cleared before the symbol is
  // painted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, symbol, QRectF(0, 0, side, side), tint);
  return pixmap;
}

std::string filesText(std::int64_t count) { return uiPlural("%lld file", "%lld files", count, count); }

std::string smallerItemsText(std::int64_t count) {
  return uiPlural("%lld smaller item", "%lld smaller items", count, count);
}

const std::string& categoryRuleText() {
  // Looked up on the first call and kept until the program ends, which makes the returned
  // reference valid for good. The translations must be ready before that call, as a later change
  // of language doesn't reach the text. The two texts below work the same way.
  static const std::string text = uiText(
      "Everything in the system's own folders (/usr and /opt) counts as System & library, and inside "
      "node_modules, .git, .venv, and other build folders as Developer. The rest goes by file type: AppImages, "
      "Flatpak and Snap packages and app launchers count as Apps.");
  return text;
}

const std::string& staleCategoriesText() {
  static const std::string text =
      uiText("Items moved to the Trash since the scan aren't reflected here yet. Rescan to update.");
  return text;
}

const std::string& developerText() {
  static const std::string text = uiText(
      "Caches, build products, and downloads your tools can recreate. Ombrelith never removes any of it on its "
      "own; each row says what rebuilding costs.");
  return text;
}

}  // namespace ombrelith::ui::StorageStyle
