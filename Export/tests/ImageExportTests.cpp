/*
 * Renders widgets to PNG with ImageExport, decodes the bytes again to check size, resolution and
 * colour, and then checks what ImageExport::copy leaves on the clipboard. The rendering tests
 * share TallView, whose height depends on the width it is laid out at. A QApplication must exist
 * before they run, as widgets and the clipboard both need one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWidget>

#include "Export/ImageExport.h"
#include "Testing/LogCapture.h"

namespace ombrelith::exporting {
namespace {

// A view whose height follows its width: a wrapped text under a fixed box.
struct TallView : QWidget {
  TallView() {
    auto* column = new QVBoxLayout(this);
    auto* box = new QWidget;
    box->setFixedHeight(40);
    column->addWidget(box);
    auto* text = new QLabel(QString("word ").repeated(80));
    text->setWordWrap(true);
    column->addWidget(text);
    setAutoFillBackground(true);
    QPalette palette;
    // The PNG test reads this colour back at pixel (4, 4), which at scale 2 is point (2, 2), in
    // the layout's margin.
    palette.setColor(QPalette::Window, QColor(20, 30, 40));
    setPalette(palette);
  }
};

TEST(ImageExportPng, WidthTimesScaleWithPointSizeRecorded) {
  TallView view;
  const auto png = ImageExport::png(view, 900, 2);
  ASSERT_TRUE(png.has_value());
  const QImage image = QImage::fromData(*png, "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1800);
  // The fixed box alone takes 40 points, 80 pixels at scale 2, so more than that shows the text
  // was laid out too.
  EXPECT_GT(image.height(), 80);
  EXPECT_EQ(image.height() % 2, 0);
  // 144 dots an inch: the file says 900 points wide.
  EXPECT_NEAR(image.dotsPerMeterX(), 5669, 1);
  EXPECT_EQ(image.pixelColor(4, 4), QColor(20, 30, 40));  // the view's own background
  // A narrower width makes the wrapped text taller.
  TallView narrow;
  const QImage narrowImage = QImage::fromData(*ImageExport::png(narrow, 300, 1), "PNG");
  EXPECT_EQ(narrowImage.width(), 300);
  // Halving turns the first image's pixels back into points, the unit of the narrow image at scale
  // 1.
  EXPECT_GT(narrowImage.height(), image.height() / 2);
  EXPECT_FALSE(view.isVisible());
}

TEST(ImageExportPng, FixedSize) {
  TallView view;
  const QImage image = QImage::fromData(*ImageExport::png(view, 720, 400, 2), "PNG");
  // With a height given, the view's own height for that width plays no part: 720 x 400 points at
  // scale 2.
  EXPECT_EQ(image.size(), QSize(1440, 800));
}

TEST(ImageExportClipboard, OnlyImagesAndOnlyPng) {
  auto& clipboard = *QApplication::clipboard();
  clipboard.setText("before");
  testing::LogCapture log("export", "export");
  EXPECT_FALSE(ImageExport::copy(QByteArray("plain text"), clipboard));
  EXPECT_FALSE(ImageExport::copy(QByteArray(), clipboard));
  EXPECT_EQ(log.count("Refusing to copy data that isn't an image"), 2u);
  EXPECT_EQ(clipboard.text(), "before");

  QImage dot(2, 2, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::red);
  const auto png = ImageExport::pngData(dot, 1);
  ASSERT_TRUE(png.has_value());
  if (!ImageExport::copy(*png, clipboard)) GTEST_SKIP() << "this platform's clipboard keeps nothing";
  const QMimeData* held = clipboard.mimeData();
  ASSERT_NE(held, nullptr);
  // One format only, so a paste target can't pick a text or another image encoding instead.
  EXPECT_EQ(held->formats(), QStringList{"image/png"});
  EXPECT_EQ(held->data("image/png"), *png);
}

}  // namespace
}  // namespace ombrelith::exporting
