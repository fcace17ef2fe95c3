// The CPU tab's code signers card on every redraw: the groups and the
// summary of a snapshot of 400 apps, of 40 developers, with a few unsigned,
// ad-hoc and system apps among them: target under 1 ms a redraw.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <map>
#include <string>

#include "Core/Records/Snapshot.h"
#include "UI/Pages/Metrics/SignaturesCard.h"

namespace {

using namespace ombrelith;

void BM_SignerGroupsAndSummary(benchmark::State& state) {
  core::Snapshot snapshot;
  std::map<std::string, core::Signer> signers;
  for (int i = 0; i < 400; ++i) {
    core::AppAggregate app;
    app.app.id = "app." + std::to_string(i);
    app.app.name = "App " + std::to_string(i);
    snapshot.apps.push_back(app);
    core::Signer signer = core::Signer::developer("Developer " + std::to_string(i % 40), "T" + std::to_string(i % 40));
    if (i % 50 == 0) signer = core::Signer::unsignedCode();
    if (i % 50 == 1) signer = core::Signer::adHoc();
    if (i % 10 == 2) signer = core::Signer::apple();
    if (i % 25 == 3) signer = core::Signer::development("Me");
    signers.emplace(app.app.id, signer);
  }
  for (auto _ : state) {
    auto groups = ui::SignatureGroups::groups(&snapshot, signers);
    std::size_t length = 0;
    for (const auto& group : groups) length += ui::SignatureGroups::names(group).size();
    auto summary = ui::SignatureGroups::summary(signers);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_SignerGroupsAndSummary)->Unit(benchmark::kMicrosecond);

}  // namespace
