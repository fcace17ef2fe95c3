#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Shell/WhatsNewBanner.h"
#include "UI/Shell/WhatsNewModel.h"
#include "UI/Shell/WhatsNewSheet.h"

namespace ombrelith::ui {
namespace whats_new_views_tests {

struct WhatsNewViewsFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<WhatsNewModel> model;

  void SetUp() override {
    folder.write("releases/2.1.md",
                 "# 2.1\n- Faster **start-up**\n- A [changelog](https://example.org/changelog) link\n");
    prefs.setText(WhatsNewModel::lastSeenVersionKey, "2.0");
    model = std::make_unique<WhatsNewModel>("2.1", prefs, folder / "releases");
    ASSERT_EQ(model->pendingVersion(), "2.1");
  }
};

TEST_F(WhatsNewViewsFixture, BannerOpensTheNotesAndDismissesTheOffer) {
  WhatsNewBanner banner(*model);
  EXPECT_FALSE(banner.isHidden());
  EXPECT_EQ(banner.message(), "Ombrelith was updated to 2.1.");
  EXPECT_EQ(banner.dismissButton()->toolTip(), "Dismiss");
  banner.openButton()->click();
  EXPECT_TRUE(model->isPresented());
  banner.dismissButton()->click();
  EXPECT_FALSE(model->isPresented());
  EXPECT_FALSE(model->pendingVersion());
  EXPECT_TRUE(banner.isHidden());

  WhatsNewModel empty;
  EXPECT_TRUE(WhatsNewBanner(empty).isHidden());
}

TEST_F(WhatsNewViewsFixture, SheetShowsTheNotesAndOnlyDoneOrEscapeDismiss) {
  WhatsNewSheet sheet(*model, QUrl("https://ombrelith.example"));
  EXPECT_EQ(sheet.title(), "What’s new in Ombrelith 2.1");
  EXPECT_EQ(sheet.shownNotes(),
            (QStringList{"Faster **start-up**", "A [changelog](https://example.org/changelog) link"}));
  EXPECT_TRUE(sheet.hasChangelogLink());
  EXPECT_EQ(sheet.width(), 560);
  EXPECT_FALSE(WhatsNewSheet(*model, QUrl("not an address")).hasChangelogLink());

  model->setPresented(true);
  sheet.show();
  sheet.close();  // from the window frame
  EXPECT_FALSE(model->isPresented());
  EXPECT_EQ(model->pendingVersion(), "2.1");

  model->setPresented(true);
  sheet.show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&sheet, &escape);
  EXPECT_FALSE(model->isPresented());
  EXPECT_FALSE(model->pendingVersion());
}

TEST_F(WhatsNewViewsFixture, RendersInLightAndDark) {
  std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    overrideColorScheme(scheme);
    const std::string suffix = scheme == ColorScheme::light ? "-light.png" : "-dark.png";
    WhatsNewBanner banner(*model);
    banner.setScheme(scheme);
    banner.resize(QSize(520, banner.sizeHint().height()));
    WhatsNewSheet sheet(*model, QUrl("https://ombrelith.example"));
    sheet.adjustSize();
    for (auto [widget, name] : {std::pair<QWidget*, std::string>{&banner, "whats-new-banner"},
                                std::pair<QWidget*, std::string>{&sheet, "whats-new-sheet"}}) {
      QImage image(widget->size() * 2, QImage::Format_ARGB32);
      image.setDevicePixelRatio(2);
      image.fill(Tokens::Colors::windowBackground(scheme));
      widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      ASSERT_TRUE(image.save(QString::fromStdString(std::string(OMBRELITH_RENDER_DIR) + "/" + name + suffix)));
    }
  }
  overrideColorScheme(std::nullopt);
}

}  // namespace whats_new_views_tests
}  // namespace ombrelith::ui
