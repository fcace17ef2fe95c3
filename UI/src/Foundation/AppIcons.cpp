/*
 * Finds icons for files through three sources: a desktop entry's own icon, the icon theme by MIME
 * type, and a generic executable icon. appIcon() tries them in that order, and a source that
 * yields nothing passes on to the next. Symbols::useThemeFallback() is called ahead of the theme
 * lookups by name.
 */
#include "UI/Foundation/AppIcons.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <filesystem>
#include <system_error>

#include "Platform/DesktopEntries.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

namespace {

constexpr auto executableIconName = "application-x-executable";

// A desktop file's Icon: an absolute path to an image, or a theme name.
std::optional<QIcon> desktopEntryIcon(const std::filesystem::path& file) {
  const auto entry = platform::readDesktopEntry(file);
  if (!entry || !entry->icon || entry->icon->empty()) return std::nullopt;
  const QString icon = QString::fromStdString(*entry->icon);
  if (QFileInfo(icon).isAbsolute()) {
    QIcon image(icon);
    // An image file that offers no sizes counts as no icon, which sends appIcon() on to the MIME
    // type.
    if (QFileInfo(icon).isFile() && !image.availableSizes().isEmpty()) return image;
    return std::nullopt;
  }
  Symbols::useThemeFallback();
  if (QIcon::hasThemeIcon(icon)) return QIcon::fromTheme(icon);
  return std::nullopt;
}

}  // namespace

QIcon genericApplicationIcon() {
  Symbols::useThemeFallback();
  return QIcon::fromTheme(QString::fromLatin1(executableIconName));
}

QIcon genericExecutableIcon() {
  Symbols::useThemeFallback();
  const QMimeType type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-executable"));
  const QIcon fallback = QIcon::fromTheme(QString::fromLatin1(executableIconName));
  // The fallbacks nest: the type's own icon, then its generic one, then the plain executable icon.
  return type.isValid() ? QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback))
                        : fallback;
}

QIcon appIcon(const std::string& path) {
  std::error_code error;
  // Links are followed first, so a link to a desktop file is read as one whatever the link is
  // called. A missing file sets the error code instead of throwing.
  const auto resolved = std::filesystem::canonical(std::filesystem::path(path), error);
  if (error || path.empty()) return genericApplicationIcon();
  if (resolved.extension() == ".desktop") {
    if (auto icon = desktopEntryIcon(resolved)) return *icon;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(resolved.string()));
  return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), genericApplicationIcon()));
}

}  // namespace ombrelith::ui
