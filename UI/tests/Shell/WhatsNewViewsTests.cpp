#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/WhatsNew/WhatsNewBanner.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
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

}  // namespace whats_new_views_tests
}  // namespace ombrelith::ui
