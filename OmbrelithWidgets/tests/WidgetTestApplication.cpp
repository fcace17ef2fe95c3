// One QApplication for the whole test program, on the offscreen platform
// the test environment selects, so that faces draw and hosts post queued calls.

#include <gtest/gtest.h>

#include <QApplication>

#include "UI/Foundation/Symbols.h"

namespace widget_test_application {

class WidgetApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "OmbrelithWidgetKitTests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
    ombrelith::ui::Symbols::useThemeFallback();
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

}  // namespace widget_test_application
