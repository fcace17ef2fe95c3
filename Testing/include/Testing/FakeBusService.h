#pragma once

// A stand-in service on a test's bus, served by sd-bus on a thread of its own.
// Tests that use it link libsystemd.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <systemd/sd-bus.h>

namespace ombrelith::testing {

// A stand-in service: connects to the bus, lets `setup` add its objects
// (vtables, filters), then takes `name` and answers on its own thread until
// destroyed. Whatever `setup` registers must live as long as the service.
class FakeBusService {
 public:
  using Setup = std::function<void(sd_bus*)>;

  FakeBusService(const std::string& address, std::string name, Setup setup)
      : name_(std::move(name)), setup_(std::move(setup)) {
    thread_ = std::thread([this, address] { run(address); });
    // Generous: under sanitizers on a busy machine, connecting and taking the
    // name can take seconds; a ready service ends the wait at once.
    for (int i = 0; i < 1500 && !ready_ && !failed_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~FakeBusService() {
    stop_ = true;
    thread_.join();
  }
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  // True once the service owns its name.
  bool isReady() const { return ready_; }

  // Runs `work` on the service's thread (to emit a signal, for instance).
  void post(std::function<void(sd_bus*)> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }

 private:
  void run(const std::string& address) {
    sd_bus* bus = nullptr;
    bool started = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                   sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
    if (started) {
      if (setup_) setup_(bus);
      started = sd_bus_request_name(bus, name_.c_str(), 0) >= 0;
    }
    if (!started) {
      failed_ = true;
      sd_bus_flush_close_unref(bus);
      return;
    }
    ready_ = true;
    while (!stop_) {
      while (sd_bus_process(bus, nullptr) > 0) {
      }
      std::deque<std::function<void(sd_bus*)>> work;
      {
        std::lock_guard lock(mutex_);
        work.swap(work_);
      }
      for (auto& w : work) w(bus);
      sd_bus_flush(bus);
      sd_bus_wait(bus, 10'000);
    }
    sd_bus_flush_close_unref(bus);
  }

  std::string name_;
  Setup setup_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::function<void(sd_bus*)>> work_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace ombrelith::testing
