// A service's reply as the bus clients read it: the values of any reply, the
// Bluetooth service's managed objects and logind's inhibitor locks. The input
// is a reply's signature, a NUL, and its body as it travels on the wire; a
// stand-in peer on a socket in a scratch folder answers every call with it.
// The values read must have the shape the signature says.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "FuzzScratch.h"
#include "Grouping/LiveSleepBlockers.h"
#include "Platform/Bus.h"
#include "PrivateAPIs/BluetoothBatteries.h"

namespace {

std::mutex replyMutex;
std::string replySignature;
std::string replyBody;

void put32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void pad(std::string& out, std::size_t to) {
  while (out.size() % to) out.push_back('\0');
}

// A little-endian method return for `cookie`, framed by hand so the body
// reaches the reader unchecked.
std::string rawReply(std::uint64_t cookie, std::uint32_t serial) {
  std::lock_guard lock(replyMutex);
  std::string out = {'l', 2, 1, 1};
  put32(out, static_cast<std::uint32_t>(replyBody.size()));
  put32(out, serial);
  std::string fields;
  fields += std::string("\x05\x01u\0", 4);  // REPLY_SERIAL
  put32(fields, static_cast<std::uint32_t>(cookie));
  fields += std::string("\x08\x01g\0", 4);  // SIGNATURE
  fields.push_back(static_cast<char>(replySignature.size()));
  fields += replySignature;
  fields.push_back('\0');
  put32(out, static_cast<std::uint32_t>(fields.size()));
  out += fields;
  pad(out, 8);
  out += replyBody;
  return out;
}

int answer(sd_bus_message* m, void*, sd_bus_error*) {
  std::uint8_t type = 0;
  if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "Hello")) {
    sd_bus_reply_method_return(m, "s", ":1.1");
    return 1;
  }
  std::uint64_t cookie = 0;
  sd_bus_message_get_cookie(m, &cookie);
  sd_bus* bus = sd_bus_message_get_bus(m);
  sd_bus_flush(bus);
  static std::uint32_t serial = 1000;
  const std::string raw = rawReply(cookie, ++serial);
  const int fd = sd_bus_get_fd(bus);
  for (std::size_t sent = 0; sent < raw.size();) {
    ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The client drops a reply it cannot take apart and would wait out its
  // deadline: this error ends the call then, and is ignored as a stray
  // otherwise.
  sd_bus_reply_method_errorf(m, "org.example.Error.Dropped", "the reply before this one was dropped");
  return 1;
}

// Serves one connection until the client hangs up.
void serve(int fd) {
  sd_bus* bus = nullptr;
  sd_id128_t id = SD_ID128_MAKE(6f, 6d, 62, 72, 65, 6c, 69, 74, 68, 66, 75, 7a, 7a, 62, 75, 73);
  if (sd_bus_new(&bus) >= 0 && sd_bus_set_fd(bus, fd, fd) >= 0 && sd_bus_set_server(bus, 1, id) >= 0 &&
      sd_bus_add_filter(bus, nullptr, answer, nullptr) >= 0 && sd_bus_start(bus) >= 0) {
    for (;;) {
      int r = sd_bus_process(bus, nullptr);
      if (r < 0) break;
      if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) break;
    }
  }
  sd_bus_flush_close_unref(bus);
}

// Every connection an input makes is served to its end, and the reply freed,
// before the input's run is over: libFuzzer counts the allocations and frees
// of each run (on every thread), and a run that leaves more allocated than it
// freed is checked for leaks; after a thousand such runs without a leak it
// stops checking for leaks at all.
struct Peer {
  ombrelith::fuzz::ScratchFolder folder{"bus"};
  std::string address;
  int listener = -1;
  std::mutex countMutex;
  std::condition_variable servedOne;
  std::size_t accepted = 0, served = 0;

  // Until every connection made so far, accepted or waiting, has been served.
  void waitUntilServed() {
    std::unique_lock lock(countMutex);
    for (;;) {
      pollfd waiting{listener, POLLIN, 0};
      if (accepted == served && ::poll(&waiting, 1, 0) == 0) return;
      servedOne.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  Peer() {
    const std::string path = (folder.root / "socket").string();
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() >= sizeof where.sun_path) std::abort();
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) < 0 ||
        ::listen(listener, 8) < 0)
      std::abort();
    address = "unix:path=" + path;
    // Lives as long as the run: one connection at a time. A connection is
    // taken and counted at once, under the count's lock, so that a wait
    // never finds it neither waiting nor counted.
    std::thread([this] {
      for (;;) {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, -1) <= 0) continue;
        int client = -1;
        {
          std::lock_guard lock(countMutex);
          client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) ++accepted;
        }
        if (client < 0) continue;
        serve(client);
        {
          std::lock_guard lock(countMutex);
          ++served;
        }
        servedOne.notify_all();
      }
    }).detach();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  static Peer peer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  if (end == std::string_view::npos || end > 255) return 0;
  {
    std::lock_guard lock(replyMutex);
    replySignature = input.substr(0, end);
    replyBody = input.substr(end + 1);
  }

  {
    // Closed before the next connection: the stand-in serves one at a time.
    auto bus = platform::Bus::at(peer.address);
    if (!bus) std::abort();  // the stand-in is always there
    auto values = bus->call({"org.example.Peer", "/", "org.example.Peer", "Ask", {}, std::chrono::seconds(2)});
    if (values) {
      std::string signature;
      for (const auto& value : *values) signature += value.signature();
      // Unix descriptors are not carried and read as '?'.
      if (signature != replySignature && replySignature.find('h') == std::string::npos) std::abort();
    }
    (void)privateapis::BluetoothBatteries::managedObjects(*bus);
  }
  (void)grouping::LiveSleepBlockers::listInhibitors();
  peer.waitUntilServed();
  {
    std::lock_guard lock(replyMutex);
    std::string().swap(replySignature);
    std::string().swap(replyBody);
  }
  return 0;
}
