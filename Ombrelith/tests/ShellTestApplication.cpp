// One QApplication for the whole test program, so the shell's timers,
// sockets and signal relay run on an event loop as they do in the app, and
// its windows can be made on the offscreen platform the tests select.

#include <gtest/gtest.h>

#include <QApplication>

namespace shell_test_application {

class ShellApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "OmbrelithShellTests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const shellApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new ShellApplicationEnvironment);

}  // namespace shell_test_application
