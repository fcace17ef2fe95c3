// One QCoreApplication for the whole test program, so the app model can post
// queued calls and run its timers.

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace app_test_application {

class AppApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] testing::Environment* const appApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new AppApplicationEnvironment);

}  // namespace app_test_application
