// What a client sends the helper down its socket, as the helper serves it:
// the bytes are split into request lines (LineReader) and each line is
// answered as the serving loop answers it, until the stream ends. Every line
// within the size limit gets exactly the service's own answer, in order; the
// first line over the limit, ended or not, gets "request too long" and ends
// the conversation; an unfinished line within the limit gets nothing.
//
// Inputs go past the reader's 64 KiB buffer, so lines straddle its reads.

#include <poll.h>
#include <spdlog/logger.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"
#include "Core/Records/ProcessSource.h"
#include "OmbrelithHelper/HelperServer.h"
#include "OmbrelithHelper/HelperService.h"
#include "Sampling/HelperContract.h"

namespace {

using namespace ombrelith;

// A fixed process table and drive list, so that every answer depends on the
// line alone and a repeated answer equals a fresh one.
class StreamProcesses final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    return std::vector<core::ProcessReading>{{1, 0, 0, "systemd", "/usr/lib/systemd/systemd",
                                              core::dateFromReference(787000000.25), std::chrono::milliseconds(1500),
                                              12 << 20, 4096, 8192, 0, true, 17}};
  }
};

helper::HelperService& streamService() {
  static StreamProcesses source;
  static helper::HelperService* instance = [] {
    core::logger("helper", "helper")->set_level(spdlog::level::off);
    return new helper::HelperService(source, "1.2.3", [] {
      return std::vector<sampling::HelperDriveLog>{{"nvme0", platform::NvmeHealthLog{}}};
    });
  }();
  return *instance;
}

// The client's side: sends `input`, closes its writing half, and reads every
// reply until the helper closes.
std::string converseAsClient(int fd, std::string_view input) {
  std::string received;
  bool writing = true;
  if (input.empty()) {
    ::shutdown(fd, SHUT_WR);
    writing = false;
  }
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, -1) < 0) continue;
    if (writing && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // The helper stops reading after an overlong line.
      if (n < 0 && errno != EAGAIN && errno != EINTR) input = {};
      if (input.empty()) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[64 * 1024];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0)
        received.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        return received;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sampling::HelperIdentity;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto& service = streamService();

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  core::UniqueFd helperEnd(ends[0]), clientEnd(ends[1]);
  std::string received;
  std::thread client([&] { received = converseAsClient(clientEnd.get(), input); });
  helper::PassCache passes;
  helper::serveRequests(helperEnd.get(), service, passes, {.requestDeadline = std::chrono::seconds(30)},
                        core::ContinuousClock::now(), [] {});
  ::shutdown(helperEnd.get(), SHUT_RDWR);
  client.join();

  // The conversation the rules above expect.
  std::string expected;
  std::map<std::string_view, std::string> answers;  // the answer depends on the line alone
  std::string_view rest = input;
  for (;;) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.size() > HelperIdentity::maxRequestBytes) {
      expected += sampling::encodeErrorReply("request too long") + "\n";
      break;
    }
    if (end == std::string_view::npos) break;
    auto known = answers.find(line);
    if (known == answers.end()) known = answers.emplace(line, service.answer(line)).first;
    expected += known->second + "\n";
    rest.remove_prefix(end + 1);
  }
  if (received != expected) std::abort();
  return 0;
}
