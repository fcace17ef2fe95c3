#pragma once

// Views rendered to PNG bytes, and PNG bytes put on the clipboard. The view
// is laid out at a fixed width (its height follows its content, or is given),
// drawn offscreen into an 8-bit sRGB image with premultiplied alpha at the
// requested scale, and encoded with its size in points recorded (a pHYs of
// 72 dpi times the scale). The caller builds the view in the colour scheme it
// wants. Nothing throws: a failure is logged and answered with no bytes or
// false. Interface thread only.

#include <QByteArray>
#include <optional>

class QClipboard;
class QImage;
class QWidget;

namespace ombrelith::exporting {

struct ImageExport {
  ImageExport() = delete;

  // The view at `width` points, as tall as it wants to be at that width.
  static std::optional<QByteArray> png(QWidget& view, int width, double scale);
  // The view at exactly `width` × `height` points.
  static std::optional<QByteArray> png(QWidget& view, int width, int height, double scale);
  // An image drawn at `scale` pixels a point as PNG bytes, its point size
  // recorded; none when encoding fails.
  static std::optional<QByteArray> pngData(const QImage& image, double scale);

  // Replaces the clipboard's contents with the PNG alone (type image/png)
  // when the bytes open as an image; false, with the clipboard untouched,
  // when they don't, and false when the clipboard doesn't take them.
  static bool copyToClipboard(const QByteArray& png);
  static bool copy(const QByteArray& png, QClipboard& clipboard);
};

}  // namespace ombrelith::exporting
