#pragma once

// A stand-in for the container engine: a Unix socket in a temporary folder,
// served by threads of the test, answering each request with the bytes a
// handler gives for its request line. It records every request head and the
// most connections it ever had open at once.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Foundation/UniqueFd.h"
#include "Testing/TestFolder.h"

namespace ombrelith::docker::testing {

struct FakeReply {
  std::string bytes;                   // sent as they are
  bool close = true;                   // false: the connection stays open after the bytes until the client leaves
  std::chrono::milliseconds delay{0};  // before the bytes are sent
};

// A complete reply framed by Content-Length.
inline FakeReply reply(int status, std::string body, std::string reason = "OK", std::string headers = "") {
  return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n" + headers +
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

// The same body in chunks of at most `size` bytes.
inline FakeReply chunkedReply(int status, const std::string& body, std::size_t size = 7) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t i = 0; i < body.size(); i += size) {
    const std::string piece = body.substr(i, size);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line + piece + "\r\n";
  }
  return {out + "0\r\n\r\n"};
}

class FakeEngine {
 public:
  using Handler = std::function<FakeReply(const std::string& requestLine)>;

  explicit FakeEngine(Handler handler, std::string name = "engine.sock")
      : handler_(std::move(handler)), path_((folder_ / name).string()) {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) std::abort();
    stopRead_.reset(stop[0]);
    stopWrite_.reset(stop[1]);
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 64);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~FakeEngine() {
    if (::write(stopWrite_.get(), "x", 1) != 1) std::abort();
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
  }

  const std::string& socketPath() const { return path_; }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The request lines ("GET /path HTTP/1.1").
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& head : requests()) lines.push_back(head.substr(0, head.find("\r\n")));
    return lines;
  }
  int mostOpenAtOnce() const { return mostOpen_.load(); }

 private:
  // Waits for the descriptor or for the engine to stop; false when stopping.
  bool waitFor(int fd, short events, int timeoutMs = -1) {
    pollfd entries[2] = {{fd, events, 0}, {stopRead_.get(), POLLIN, 0}};
    while (true) {
      const int ready = ::poll(entries, 2, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (entries[1].revents) return false;
      return ready > 0;
    }
  }

  void acceptLoop() {
    while (waitFor(listener_.get(), POLLIN)) {
      core::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd = std::move(connection)]() mutable { serve(std::move(fd)); });
    }
  }

  void serve(core::UniqueFd owned) {
    const int connection = owned.get();
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && waitFor(connection, POLLIN)) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
      }
      // A request counts as open from its arrival until its reply starts: a
      // client may ask again as soon as it has a reply (before this thread
      // sees its connection close), so counting any later would over-count.
      const int open = ++open_;
      int most = mostOpen_.load();
      while (open > most && !mostOpen_.compare_exchange_weak(most, open)) {
      }
      const FakeReply answer = handler_(head.substr(0, head.find("\r\n")));
      const bool stopped = stoppedWithin(answer.delay);
      --open_;
      if (!stopped) {
        std::size_t sent = 0;
        while (sent < answer.bytes.size() && waitFor(connection, POLLOUT)) {
          const ssize_t n = ::send(connection, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        // Kept open: wait until the client gives up (or the engine stops).
        if (!answer.close)
          while (waitFor(connection, POLLIN) && ::read(connection, buffer, sizeof buffer) > 0) {
          }
      }
    }
  }

  // Waits out the delay; true when the engine stops meanwhile.
  bool stoppedWithin(std::chrono::milliseconds delay) {
    pollfd entry{stopRead_.get(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(delay.count())) > 0;
  }

  Handler handler_;
  ombrelith::testing::TestFolder folder_;
  std::string path_;
  // Declared before the threads: closed only once every thread is joined.
  core::UniqueFd listener_;
  core::UniqueFd stopRead_, stopWrite_;  // a byte written here tells every thread to stop
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
  std::atomic<int> open_{0};
  std::atomic<int> mostOpen_{0};
};

}  // namespace ombrelith::docker::testing
