// One QApplication for the whole test program, on the offscreen platform the
// test environment selects, so the interface hub can post queued calls and
// build its page models.

#include <gtest/gtest.h>

#include <QApplication>

namespace app_test_application {

class AppApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const appApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new AppApplicationEnvironment);

}  // namespace app_test_application
