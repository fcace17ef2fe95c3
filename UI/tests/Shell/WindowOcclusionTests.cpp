#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>
#include <vector>

#include "UI/Shell/WindowOcclusionReader.h"

namespace ombrelith::ui {
namespace window_occlusion_tests {

void settleOcclusionEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(WindowOcclusion, ReportsOnJoiningAndOnEveryChange) {
  std::vector<bool> seen;  // outlives the window, which reports as it closes
  QWidget window;
  window.resize(100, 100);
  auto* reader = new WindowOcclusionReader([&](bool visible) { seen.push_back(visible); }, &window);
  EXPECT_TRUE(seen.empty());  // no window yet
  window.show();
  settleOcclusionEvents();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back());
  EXPECT_EQ(reader->watchedWindow(), window.windowHandle());

  window.hide();
  settleOcclusionEvents();
  EXPECT_FALSE(seen.back());
  window.show();
  settleOcclusionEvents();
  EXPECT_TRUE(seen.back());
}

TEST(WindowOcclusion, MovingBetweenWindowsAndLeavingThem) {
  QWidget first, second;
  first.show();
  second.show();
  settleOcclusionEvents();
  std::vector<bool> seen;
  auto* reader = new WindowOcclusionReader([&](bool visible) { seen.push_back(visible); }, &first);
  settleOcclusionEvents();
  ASSERT_EQ(seen, std::vector<bool>{true});

  second.hide();
  settleOcclusionEvents();
  reader->setParent(&second);  // the new window's state at once: hidden
  settleOcclusionEvents();
  ASSERT_EQ(seen, (std::vector<bool>{true, false}));
  first.hide();  // the old window no longer reports
  settleOcclusionEvents();
  EXPECT_EQ(seen.size(), 2u);

  // A new callback takes every later report.
  std::vector<bool> replaced;
  reader->setOnChange([&](bool visible) { replaced.push_back(visible); });
  second.show();
  settleOcclusionEvents();
  EXPECT_EQ(seen.size(), 2u);
  ASSERT_FALSE(replaced.empty());
  EXPECT_TRUE(replaced.back());

  reader->setParent(nullptr);  // out of any window: silent from now on
  EXPECT_EQ(reader->watchedWindow(), nullptr);
  const auto before = replaced.size();
  second.hide();
  settleOcclusionEvents();
  EXPECT_EQ(replaced.size(), before);
  delete reader;
}

}  // namespace window_occlusion_tests
}  // namespace ombrelith::ui
