#include "OmbrelithHelper/HelperServer.h"

#include <poll.h>
#include <spdlog/logger.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Sampling/HelperContract.h"

namespace ombrelith::helper {

using namespace std::chrono_literals;
using core::UniqueFd;
using sampling::HelperIdentity;
using sampling::HelperIOError;

struct HelperServer::Client {
  UniqueFd fd;
  uid_t user = 0;
  core::ContinuousClock::time_point acceptedAt;
  std::thread thread;
  std::atomic<bool> finished{false};
};

namespace {

// The answer a connection last got to a request that costs a pass, and when
// that pass began.
struct CachedAnswer {
  sampling::HelperRequest request;
  core::ContinuousClock::time_point at;
  // The reply with its "\n", shared with the write: a sample reply is half a
  // megabyte at 2,000 processes, not worth copying twice a pass.
  std::shared_ptr<const std::string> text;
};

bool costsAPass(sampling::HelperRequest request) {
  return request == sampling::HelperRequest::sample || request == sampling::HelperRequest::smart;
}

}  // namespace

void serveRequests(int fd, HelperService& service, const ClientLimits& limits,
                   core::ContinuousClock::time_point admittedAt, const std::function<void()>& firstRequest,
                   const ProcessViewer& viewer) {
  bool counted = false;
  const auto endOfLife = admittedAt + limits.connectionLifetime;
  auto lineDeadline = admittedAt + limits.requestDeadline;
  std::vector<CachedAnswer> cached;
  sampling::LineReader reader(fd);
  // Room for a whole sample reply in the socket (half a megabyte at 2,000
  // processes, twice the usual buffer), so that it leaves in one send and
  // the app wakes once to read it, rather than both taking turns. The
  // helper may pass the system's cap; where it may not, the capped size
  // serves as before.
  constexpr int replyRoom = 1 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &replyRoom, sizeof replyRoom) != 0)
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &replyRoom, sizeof replyRoom);
  for (;;) {
    // The reader stops at the first buffer past the limit, so an overlong
    // line is never held whole.
    auto line = reader.next(HelperIdentity::maxRequestBytes, std::min(lineDeadline, endOfLife));
    if (!line) {
      if (line.error().kind == HelperIOError::Kind::tooLong)
        (void)sampling::writeAll(fd, sampling::encodeErrorReply("request too long") + "\n",
                                 core::ContinuousClock::now() + 1s);
      break;
    }
    if (!counted) {
      firstRequest();
      counted = true;
    }
    const auto request = sampling::decodeRequest(*line);
    const auto now = core::ContinuousClock::now();
    const CachedAnswer* fresh = nullptr;
    if (request && costsAPass(*request))
      for (const auto& answer : cached)
        if (answer.request == *request && now - answer.at < limits.passInterval) fresh = &answer;
    std::shared_ptr<const std::string> reply;
    if (fresh) {
      reply = fresh->text;
    } else {
      std::string text = service.answer(*line, viewer);
      text.push_back('\n');
      reply = std::make_shared<const std::string>(std::move(text));
      if (request && costsAPass(*request)) {
        std::erase_if(cached, [&](const CachedAnswer& answer) { return answer.request == *request; });
        cached.push_back({*request, now, reply});
      }
    }
    // A client that stops reading is given up after a while.
    auto sent = sampling::writeAll(fd, *reply, core::ContinuousClock::now() + 10s);
    if (!sent) break;
    lineDeadline = core::ContinuousClock::now() + limits.requestDeadline;
  }
}

HelperServer::HelperServer(int listener, int stop, HelperService& service, PeerPolicy policy, IdleTimes idle,
                           ClientLimits limits)
    : listener_(listener),
      stop_(stop),
      service_(service),
      policy_(std::move(policy)),
      limits_(limits),
      idle_(IdleTracker::Clock::now(), idle),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      log_(core::logger("helper", "helper")) {}

HelperServer::~HelperServer() { closeAll(); }

int HelperServer::run() {
  core::LogOnce acceptFailureLogged;
  for (;;) {
    int timeout = -1;
    if (auto next = idle_.nextCheck()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - IdleTracker::Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd fds[3] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int n = ::poll(fds, 3, timeout);
    if (n < 0 && errno != EINTR) {
      log_->error("Waiting for clients failed: {}", std::strerror(errno));
      closeAll();
      return 1;
    }
    if (n > 0 && (fds[1].revents & POLLIN)) {
      closeAll();
      return 0;
    }
    if (n > 0 && (fds[2].revents & POLLIN)) {
      std::uint64_t count = 0;
      (void)::read(wake_.get(), &count, sizeof(count));
      reapFinished();
    }
    if (n > 0 && (fds[0].revents & (POLLERR | POLLNVAL))) {
      log_->error("The listening socket failed");
      closeAll();
      return 1;
    }
    if (n > 0 && (fds[0].revents & POLLIN)) {
      UniqueFd fd(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
      if (fd) {
        acceptFailureLogged.reset();
        admit(std::move(fd));
      } else if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        // Out of descriptors, for instance: wait a little rather than spin.
        if (acceptFailureLogged()) log_->error("Accepting a client failed: {}", std::strerror(errno));
        std::this_thread::sleep_for(100ms);
      }
    }
    switch (idle_.runDueChecks(IdleTracker::Clock::now())) {
      case IdleTracker::Verdict::stay:
        break;
      case IdleTracker::Verdict::neverUsed:
        closeAll();
        return 0;
      case IdleTracker::Verdict::drained:
        log_->info("Ombrelith has been gone 10 s; exiting");
        closeAll();
        return 0;
    }
  }
}

void HelperServer::admit(UniqueFd fd) {
  const auto acceptedAt = core::ContinuousClock::now();
  auto user = policy_.userOf(fd.get());
  if (!user) {
    log_->warn("Refused a client: {}", user.error());
    return;
  }
  reapFinished();
  std::lock_guard lock(clientsMutex_);
  std::size_t ofUser = 0;
  for (const auto& client : clients_)
    if (client->user == *user && !client->finished) ++ofUser;
  if (clients_.size() >= limits_.maxClients || ofUser >= limits_.maxClientsPerUser) {
    // Told at once and closed; the reply fits in an empty socket buffer, so
    // this never waits.
    const std::string busy = sampling::encodeErrorReply("busy") + "\n";
    (void)::send(fd.get(), busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (busyLogged_()) {
      if (clients_.size() >= limits_.maxClients)
        log_->warn("{} clients already; closing new connections until one ends", clients_.size());
      else
        log_->warn("uid {} has {} clients already; closing its new connections until one ends", *user, ofUser);
    }
    return;
  }
  busyLogged_.reset();
  auto client = std::make_unique<Client>();
  client->fd = std::move(fd);
  client->user = *user;
  client->acceptedAt = acceptedAt;
  Client& added = *client;
  clients_.push_back(std::move(client));
  added.thread = std::thread([this, &added] { converse(added); });
}

void HelperServer::converse(Client& client) {
  const int fd = client.fd.get();
  // Whether the connection counts for the idle rules: from its first whole
  // request on, so that silent connections never keep the helper running.
  bool counted = false;
  auto peer = checkPeer(fd, policy_, client.acceptedAt);
  if (!peer) {
    log_->warn("Refused a client: {}", peer.error());
    // A refused client counts as come and gone.
    idle_.connectionOpened();
    counted = true;
    (void)sampling::writeAll(fd, sampling::encodeErrorReply("not allowed") + "\n", core::ContinuousClock::now() + 1s);
  } else if (auto viewer = connectionViewer(fd); !viewer) {
    // Without the client's ids the processes it may see are unknown.
    log_->warn("Refused a client: {}", viewer.error());
    idle_.connectionOpened();
    counted = true;
    (void)sampling::writeAll(fd, sampling::encodeErrorReply("not allowed") + "\n", core::ContinuousClock::now() + 1s);
  } else {
    serveRequests(
        fd, service_, limits_, client.acceptedAt,
        [&] {
          idle_.connectionOpened();
          counted = true;
        },
        *viewer);
  }
  // Marked ended before the close is seen, so that a client that connects
  // again at once finds its place free.
  ended(client, counted);
  ::shutdown(fd, SHUT_RDWR);
}

void HelperServer::ended(Client& client, bool counted) {
  if (counted) idle_.connectionEnded(IdleTracker::Clock::now());
  client.finished = true;
  const std::uint64_t one = 1;
  (void)::write(wake_.get(), &one, sizeof(one));
}

void HelperServer::reapFinished() {
  std::list<std::unique_ptr<Client>> done;
  {
    std::lock_guard lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->finished)
        done.splice(done.end(), clients_, it++);
      else
        ++it;
    }
  }
  for (auto& client : done) client->thread.join();
}

void HelperServer::closeAll() {
  std::list<std::unique_ptr<Client>> all;
  {
    std::lock_guard lock(clientsMutex_);
    for (auto& client : clients_) ::shutdown(client->fd.get(), SHUT_RDWR);
    all.swap(clients_);
  }
  for (auto& client : all)
    if (client->thread.joinable()) client->thread.join();
}

}  // namespace ombrelith::helper
