// One QApplication for the whole test program, on the offscreen platform the
// test environment selects, so views render and the clipboard answers
// without a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace export_test_application {

class ExportApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ExportTests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const exportApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new ExportApplicationEnvironment);

}  // namespace export_test_application
