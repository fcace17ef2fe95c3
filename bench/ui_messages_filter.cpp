// The Messages clean-up's filter change over 50,000 attachments: the new
// matching list and its byte total, then the summary line the sheet shows.
// A filter change runs on the interface thread. Target: under 10 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "UI/Pages/Storage/MessagesCleanupModel.h"

namespace {

using namespace ombrelith;

// Built on the first call and shared by later ones. argc and argv are static too, because Qt keeps
// referring to them for as long as the application lives.
QCoreApplication& messagesBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_messages_filter";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

// Sizes fall by 900 bytes a step, from 50,000,000 to 5,000,900 at the last index, so the
// subtraction stays positive and the unsigned cast cannot wrap. Ages run from 0 to 1,099 days.
std::vector<storage::MessageAttachment> fiftyThousand() {
  std::vector<storage::MessageAttachment> all;
  const auto now = core::dateFromReference(800'000'000);
  for (int i = 0; i < 50'000; ++i)
    all.push_back({"/home/u/Library/Messages/Attachments/" + std::to_string(i % 97) + "/IMG_" + std::to_string(i) +
                       ".HEIC",
                   static_cast<std::uint64_t>(50'000'000 - i * 900), now - std::chrono::hours(24 * (i % 1'100)),
                   static_cast<storage::MessageAttachment::Kind>(i % 5)});
  return all;
}

void BM_FilterChangeWithSummary(benchmark::State& state) {
  messagesBenchApplication();
  ui::MessagesCleanupModel model("/home/u");
  model.setRunner([](std::function<void()> work) { work(); });
  // The same instant the attachment dates are counted from, so ages come out alike on every run.
  model.setClock([] { return core::dateFromReference(800'000'000); });
  const auto all = fiftyThousand();
  model.setFinder([&all](const std::filesystem::path&) { return all; });
  model.load();
  // Lets whatever load() posted to this thread arrive before timing starts.
  QCoreApplication::processEvents();
  const std::vector<storage::MessageAttachmentFilter> filters{
      {365, std::nullopt, 0}, {30, storage::MessageAttachment::Kind::photo, 1'000'000}, {std::nullopt, std::nullopt, 0}};
  std::size_t next = 0;
  for (auto _ : state) {
    // Steps through the three filters in turn (0, 1, 2, 0), so each call differs from the one
    // before and is a real change.
    model.setFilter(filters[next++ % filters.size()]);
    benchmark::DoNotOptimize(model.summaryLine());
  }
  state.counters["attachments"] = static_cast<double>(model.all().size());
}
BENCHMARK(BM_FilterChangeWithSummary)->Unit(benchmark::kMillisecond);

}  // namespace

