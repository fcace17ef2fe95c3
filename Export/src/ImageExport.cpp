#include "Export/ImageExport.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QWidget>
#include <cmath>

#include "Core/Foundation/Log.h"

namespace ombrelith::exporting {

namespace {

auto imageExportLog() { return core::logger("export", "export"); }

constexpr const char* pngType = "image/png";

// Qt's PNG "quality" sets zlib's effort (100 is none). A lighter effort than
// the default took the status image from about 94 ms to 78 ms to make; the
// flat colours of the interface still compress well.
constexpr int imageExportPngQuality = 70;

// Lays the view out at its size and draws it with its children into a
// transparent image of `scale` pixels a point. A view that is not shown is
// shown for the time of the drawing without reaching the screen, so its
// layouts and styles settle as they would in a window.
QImage imageExportDraw(QWidget& view, QSize points, double scale) {
  const bool wasVisible = view.isVisible();
  const bool wasOffScreen = view.testAttribute(Qt::WA_DontShowOnScreen);
  if (!wasVisible) {
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.show();
  }
  view.resize(points);
  if (auto* layout = view.layout()) layout->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  view.resize(points);

  const QSize pixels(static_cast<int>(std::lround(points.width() * scale)),
                     static_cast<int>(std::lround(points.height() * scale)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (!image.isNull()) {
    image.setDevicePixelRatio(scale);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  if (!wasVisible) {
    view.hide();
    view.setAttribute(Qt::WA_DontShowOnScreen, wasOffScreen);
  }
  return image;
}

std::optional<QByteArray> imageExportEncode(const QImage& drawn, double scale) {
  if (drawn.isNull()) {
    imageExportLog()->error("ImageRenderer produced no image");
    return std::nullopt;
  }
  return ImageExport::pngData(drawn, scale);
}

}  // namespace

std::optional<QByteArray> ImageExport::png(QWidget& view, int width, double scale) {
  if (width <= 0 || !(scale > 0)) {
    imageExportLog()->error("ImageRenderer produced no image");
    return std::nullopt;
  }
  view.ensurePolished();
  if (auto* layout = view.layout()) layout->activate();
  const int height = view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height();
  return imageExportEncode(imageExportDraw(view, QSize(width, std::max(1, height)), scale), scale);
}

std::optional<QByteArray> ImageExport::png(QWidget& view, int width, int height, double scale) {
  if (width <= 0 || height <= 0 || !(scale > 0)) {
    imageExportLog()->error("ImageRenderer produced no image");
    return std::nullopt;
  }
  view.ensurePolished();
  return imageExportEncode(imageExportDraw(view, QSize(width, height), scale), scale);
}

std::optional<QByteArray> ImageExport::pngData(const QImage& image, double scale) {
  // Every drawing here is 8-bit sRGB already; the conversion only settles
  // the pixel layout the file records.
  QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (pixels.isNull()) {
    imageExportLog()->error("ImageRenderer produced no image");
    return std::nullopt;
  }
  pixels.setColorSpace(QColorSpace::SRgb);
  // The size in points: 72 dots an inch at scale 1.
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 * scale / 0.0254));
  pixels.setDotsPerMeterX(dotsPerMeter);
  pixels.setDotsPerMeterY(dotsPerMeter);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !pixels.save(&buffer, "PNG", imageExportPngQuality) || bytes.isEmpty()) {
    imageExportLog()->error("PNG encoding failed");
    return std::nullopt;
  }
  return bytes;
}

bool ImageExport::copyToClipboard(const QByteArray& png) {
  auto* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    imageExportLog()->error("Pasteboard rejected the PNG");
    return false;
  }
  return copy(png, *clipboard);
}

bool ImageExport::copy(const QByteArray& png, QClipboard& clipboard) {
  if (png.isEmpty() || QImage::fromData(png).isNull()) {
    imageExportLog()->error("Refusing to copy data that isn't an image");
    return false;
  }
  // One type only: the PNG bytes as they are, no decoded image beside them.
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(pngType), png);
  clipboard.setMimeData(data);
  const QMimeData* held = clipboard.mimeData();
  if (!held || held->data(QString::fromLatin1(pngType)) != png) {
    imageExportLog()->error("Pasteboard rejected the PNG");
    return false;
  }
  return true;
}

}  // namespace ombrelith::exporting
