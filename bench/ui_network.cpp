// The Network tab's two hot paints. The Wi-Fi signal chart drawn with a week
// of minute readings (10,080 points in seven runs): target under 8 ms. One
// 5-second refresh of the interfaces card with 30 interfaces, 5 of them
// open, whose counters changed since the last read, laid out and painted:
// target under 10 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "Core/Network/NetworkInterface.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Pages/Network/NetworkInterfacesCard.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"

namespace {

using namespace ombrelith;

QApplication& networkBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_network";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

void BM_WiFiSignalChartPaint(benchmark::State& state) {
  networkBenchApplication();
  std::vector<core::WiFiReading> readings;
  const double start = 800'000'000;
  for (int minute = 0; minute < 10'080; ++minute) {
    // A break of a few minutes each day starts a new run.
    const double at = start + minute * 60.0 + (minute / 1'440) * 600.0;
    readings.push_back({core::dateFromReference(at), -55 - (minute * 7) % 35, -92, 400, 36});
  }
  ui::WiFiSignalChart chart(readings);
  chart.resize(700, 120);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    chart.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["points"] = static_cast<double>(readings.size());
}
BENCHMARK(BM_WiFiSignalChartPaint)->Unit(benchmark::kMillisecond);

// Thirty interfaces whose counters grow at every read.
class GrowingInterfaces final : public core::NetworkInterfacesSource {
 public:
  std::vector<core::NetworkInterfaceInfo> interfaces() override {
    ++reads_;
    std::vector<core::NetworkInterfaceInfo> list;
    for (int index = 0; index < 30; ++index) {
      core::NetworkInterfaceInfo info;
      info.name = (index < 5 ? "eth" : "veth") + std::to_string(index);
      info.kind =
          index < 5 ? core::NetworkInterfaceInfo::Kind::ethernet : core::NetworkInterfaceInfo::Kind::virtualMachine;
      info.status = core::NetworkInterfaceInfo::Status::connected;
      info.isPrimary = index == 0;
      info.flags = {core::NetworkInterfaceInfo::Flag::up, core::NetworkInterfaceInfo::Flag::broadcast,
                    core::NetworkInterfaceInfo::Flag::running, core::NetworkInterfaceInfo::Flag::multicast};
      info.mtu = 1500;
      info.macAddress = "02:42:ac:11:00:" + std::to_string(10 + index);
      info.linkSpeed = 1'000'000'000;
      info.addresses = {{core::NetworkAddressFamily::ipv4, "172.17.0." + std::to_string(index + 2), "255.255.0.0", 16,
                         "172.17.255.255", std::nullopt},
                        {core::NetworkAddressFamily::ipv6, "fe80::42:acff:fe11:" + std::to_string(index), std::nullopt,
                         64, std::nullopt, std::nullopt}};
      info.router = "172.17.0.1";
      info.dnsServers = {"192.168.1.1"};
      const auto grown = static_cast<std::uint64_t>(reads_) * 1'000;
      info.counters = core::NetworkInterfaceInfo::Counters{grown * 900, grown * 100, grown, grown / 2, 0, 0, 0, 0};
      list.push_back(std::move(info));
    }
    return core::NetworkInterfaceInfo::sorted(std::move(list));
  }

 private:
  int reads_ = 0;
};

void BM_InterfacesCardRefresh(benchmark::State& state) {
  networkBenchApplication();
  ui::NetworkInterfacesModel model(std::make_shared<GrowingInterfaces>());
  model.setTiming({[](std::function<void()> work) { work(); }, nullptr});
  ui::NetworkInterfacesCard card(model);
  card.resize(900, 800);
  card.show();
  QCoreApplication::processEvents();
  for (int index = 1; index < 5; ++index) card.setOpen("eth" + std::to_string(index), true);
  QImage image(900, 4000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    model.start();                      // one read, as the 5-second loop makes it
    QCoreApplication::processEvents();  // the answer lands and the card rebuilds
    card.resize(900, card.sizeHint().height());
    image.fill(Qt::white);
    card.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["open"] = static_cast<double>(card.opening().open.size());
}
BENCHMARK(BM_InterfacesCardRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
