#pragma once

// A stand-in service on a test's bus, served by sd-bus on a thread of its own.
// Tests that use it link libsystemd.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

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

// A stand-in logind that hands out inhibitor locks: each Inhibit answers the
// write end of a fresh pipe (the real one hands out a FIFO) and keeps the
// read end, so a test sees whether the lock is still held by anyone. While
// refusing it answers Inhibit with an access-denied error.
class FakeInhibitingLogind {
 public:
  struct Request {
    std::string what, who, why, mode;
  };

  explicit FakeInhibitingLogind(const std::string& address)
      : service_(address, "org.freedesktop.login1", [this](sd_bus* bus) {
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   vtable, this);
        }) {}
  ~FakeInhibitingLogind() {
    for (int fd : readEnds_) ::close(fd);
  }
  FakeInhibitingLogind(const FakeInhibitingLogind&) = delete;
  FakeInhibitingLogind& operator=(const FakeInhibitingLogind&) = delete;

  bool isReady() const { return service_.isReady(); }
  void refuse(bool refusing) { refusing_ = refusing; }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Whether the n-th lock handed out is still held by anyone. The bus daemon
  // and this service close their copies of a lock a moment after the reply
  // is delivered, so a release is only seen eventually.
  bool isHeld(std::size_t n) const {
    std::lock_guard lock(mutex_);
    if (n >= readEnds_.size()) return false;
    pollfd p{readEnds_[n], POLLIN, 0};
    return !(::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN)));
  }
  std::size_t heldCount() const {
    std::size_t held = 0;
    for (std::size_t n = 0; n < requests().size(); ++n) held += isHeld(n) ? 1 : 0;
    return held;
  }

 private:
  static int inhibit(sd_bus_message* call, void* self, sd_bus_error* error) {
    auto* logind = static_cast<FakeInhibitingLogind*>(self);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    if (int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode); r < 0) return r;
    if (logind->refusing_)
      return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard lock(logind->mutex_);
      logind->readEnds_.push_back(ends[0]);
      logind->requests_.push_back({what, who, why, mode});
    }
    int r = sd_bus_reply_method_return(call, "h", ends[1]);
    ::close(ends[1]);
    return r;
  }
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, 0), SD_BUS_VTABLE_END};

  mutable std::mutex mutex_;
  std::vector<int> readEnds_;
  std::vector<Request> requests_;
  std::atomic<bool> refusing_{false};
  FakeBusService service_;
};

// A stand-in screen saver: Inhibit answers a fresh cookie, UnInhibit
// withdraws one; the test reads which cookies are still active.
class FakeScreenSaver {
 public:
  explicit FakeScreenSaver(const std::string& address)
      : service_(address, "org.freedesktop.ScreenSaver", [this](sd_bus* bus) {
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                   vtable, this);
        }) {}
  FakeScreenSaver(const FakeScreenSaver&) = delete;
  FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

  bool isReady() const { return service_.isReady(); }
  std::set<std::uint32_t> active() const {
    std::lock_guard lock(mutex_);
    return active_;
  }
  std::size_t given() const {
    std::lock_guard lock(mutex_);
    return next_ - 1;
  }

 private:
  static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* saver = static_cast<FakeScreenSaver*>(self);
    const char *who = nullptr, *why = nullptr;
    if (int r = sd_bus_message_read(call, "ss", &who, &why); r < 0) return r;
    std::uint32_t cookie = 0;
    {
      std::lock_guard lock(saver->mutex_);
      cookie = saver->next_++;
      saver->active_.insert(cookie);
    }
    return sd_bus_reply_method_return(call, "u", cookie);
  }
  static int uninhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* saver = static_cast<FakeScreenSaver*>(self);
    std::uint32_t cookie = 0;
    if (int r = sd_bus_message_read(call, "u", &cookie); r < 0) return r;
    {
      std::lock_guard lock(saver->mutex_);
      saver->active_.erase(cookie);
    }
    return sd_bus_reply_method_return(call, "");
  }
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_METHOD("Inhibit", "ss", "u", inhibit, 0),
                                             SD_BUS_METHOD("UnInhibit", "u", "", uninhibit, 0), SD_BUS_VTABLE_END};

  mutable std::mutex mutex_;
  std::set<std::uint32_t> active_;
  std::uint32_t next_ = 1;
  FakeBusService service_;
};

}  // namespace ombrelith::testing
