#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <memory>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "UI/Pages/Security/ProfilesCard.h"
#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksCard.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactorySecurity.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace security_view_tests {

// The page as the app builds it: the profiles' card right after the
// protections, the unlock history's after it, over the hub's own models;
// and the page takes up the model the hub puts in place of its own.
TEST(SecurityView, TheAppsPageHoldsItsCardsAndFollowsTheHubsModel) {
  checkup_fakes::Hub hub;
  std::unique_ptr<QWidget> built(makeSecurityPage(*hub));
  auto* page = qobject_cast<SecurityView*>(built.get());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->model(), hub->models().security().get());
  auto* profiles = page->findChild<ProfilesCard*>();
  auto* unlocks = page->findChild<UnlocksCard*>();
  ASSERT_TRUE(profiles);
  ASSERT_TRUE(unlocks);
  auto* column = qobject_cast<QVBoxLayout*>(page->widget()->layout());
  ASSERT_TRUE(column);
  EXPECT_EQ(column->indexOf(profiles), 1);
  EXPECT_EQ(column->indexOf(unlocks), 2);

  hub->models().setModel(std::make_shared<SecurityModel>(hub->securitySource()));
  EXPECT_EQ(page->model(), hub->models().security().get());
}

}  // namespace security_view_tests
}  // namespace ombrelith::ui
