// The load of bench/network_other_user: another user's TCP sockets over
// loopback, for the app's network watcher to be measured beside.
//
//   bench_socket_load hold CONNECTIONS   opens that many loopback connections
//                                        (two sockets each) and sends a byte
//                                        every 10 ms over one, until killed
//   bench_socket_load churn SECONDS      connects and closes loopback
//                                        connections as fast as it can, then
//                                        prints how many it made
// Prints "ready" once the connections of `hold` stand.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int listener(sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4096) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  return fd;
}

int connectTo(const sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_socket_load hold CONNECTIONS | churn SECONDS\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const long figure = std::atol(argv[2]);
  sockaddr_in address{};
  const int listening = listener(address);
  if (mode == "hold") {
    std::vector<int> ends;
    ends.reserve(2 * static_cast<std::size_t>(figure));
    for (long i = 0; i < figure; ++i) {
      ends.push_back(connectTo(address));
      const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) {
        std::perror("accept");
        return 1;
      }
      ends.push_back(accepted);
    }
    std::puts("ready");
    std::fflush(stdout);
    char byte = 'x';
    for (;;) {
      if (::send(ends[0], &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(ends[1], &byte, 1, 0) != 1) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (mode == "churn") {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(figure);
    long made = 0;
    const linger now{1, 0};  // a reset: no TIME_WAIT left behind by the client
    while (std::chrono::steady_clock::now() < until) {
      const int client = connectTo(address);
      const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      (void)::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      ::close(client);
      if (accepted >= 0) ::close(accepted);
      ++made;
    }
    std::printf("%ld connections\n", made);
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
