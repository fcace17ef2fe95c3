// The Security page built and painted with 500 permission rows and 200
// browser extensions, from a load to the first paint. Target: under 100 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "Core/Privacy/SecuritySource.h"
#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shared/Security/SecurityModel.h"

namespace {

using namespace ombrelith;

// Builds the application on the first call and returns the same one afterwards. QApplication keeps
// references to argc and argv, so both are static and last as long as it does.
QApplication& securityBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_security";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

class CrowdedSecurity final : public core::SecuritySource {
 public:
  core::SecuritySettings settings() override { return {true, true, std::nullopt, std::nullopt, true, false}; }
  core::PermissionsReading permissions() override {
    std::vector<core::AppPermission> rows;
    const auto kinds = core::allCases<core::PermissionKind>();
    // Rows cycle through the permission kinds. The first condition holds for 56 rows (0, 9, up to
    // 495), and as 9 is a multiple of 3, the second is false on all of those.
    for (int i = 0; i < 500; ++i)
      rows.push_back({kinds[i % kinds.size()], "org.example.App" + std::to_string(i), i % 9 == 0, i % 3 != 0,
                      std::nullopt, std::nullopt});
    return core::PermissionsReading::read(std::move(rows), {});
  }
  std::vector<core::SystemExtensionItem> systemExtensions() override { return {}; }
  core::BrowserExtensionsReading browserExtensions() override {
    core::BrowserExtensionsReading reading;
    for (int i = 0; i < 200; ++i)
      reading.extensions.push_back({i % 2 ? core::Browser::chrome : core::Browser::firefox,
                                    "ext" + std::to_string(i), "Extension " + std::to_string(199 - i), "1.0",
                                    i % 5 != 0, {"<all_urls>", "tabs", "storage"}});
    return reading;
  }
};

void BM_SecurityPageBuiltAndPainted(benchmark::State& state) {
  securityBenchApplication();
  auto source = std::make_shared<CrowdedSecurity>();
  for (auto _ : state) {
    // Model and page are new in each pass, so building them is timed too. The page is declared
    // second and destroyed first, while the model it points to still exists.
    ui::SecurityModel model(source);
    // Work handed to the runner is done at once on this thread, so it counts in the measured time.
    model.setRunner([](std::function<void()> work) { work(); });
    ui::SecurityView page(&model);
    page.resize(900, 1100);
    model.load();
    // No event loop runs here, so events queued by the load are delivered by hand before the
    // paint.
    QCoreApplication::sendPostedEvents();
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel("500 permission rows, 200 extensions");
}
BENCHMARK(BM_SecurityPageBuiltAndPainted)->Unit(benchmark::kMillisecond);

}  // namespace
