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
#include <optional>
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

bool costsAPass(sampling::HelperRequest request) {
  return request == sampling::HelperRequest::sample || request == sampling::HelperRequest::smart ||
         request == sampling::HelperRequest::footprints;
}

// Kept answers that no request has asked for in this long are let go: each
// can be half a megabyte.
constexpr auto keptAnswerLifetime = 1min;

}  // namespace

// One viewer's last answer to one request. `running` is held while its pass
// runs, so that a second request waits for that pass instead of making one;
// the kept answer is guarded by the cache's mutex, so that a repeat is found
// without waiting for a pass of another request.
struct PassCache::Entry {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // in order
  sampling::HelperRequest request{};
  std::mutex running;
  std::optional<core::ContinuousClock::time_point> at;  // when the kept pass began
  std::string line;                                     // the request line it answered
  // The reply with its "\n", shared with the writes: a sample reply is half
  // a megabyte at 2,000 processes, not worth copying.
  std::shared_ptr<const std::string> text;
  core::ContinuousClock::time_point lastAsked;
  std::size_t users = 0;  // requests holding it
};

namespace {

std::vector<gid_t> sortedGroups(const ProcessViewer& viewer) {
  std::vector<gid_t> groups = viewer.groups;
  std::ranges::sort(groups);
  return groups;
}

}  // namespace

PassCache::PassCache() = default;
PassCache::~PassCache() = default;

std::shared_ptr<const std::string> PassCache::repeat(const ProcessViewer& viewer, std::string_view line,
                                                     core::Duration interval) {
  const std::vector<gid_t> groups = sortedGroups(viewer);
  const auto now = core::ContinuousClock::now();
  std::lock_guard lock(mutex_);
  for (auto& kept : entries_) {
    if (kept->uid != viewer.uid || kept->gid != viewer.gid || kept->groups != groups || kept->line != line) continue;
    if (!kept->at || now - *kept->at >= interval) return nullptr;
    kept->lastAsked = now;
    return kept->text;
  }
  return nullptr;
}

std::shared_ptr<const std::string> PassCache::answer(const ProcessViewer& viewer, sampling::HelperRequest request,
                                                     core::Duration interval, const std::function<std::string()>& pass,
                                                     std::string_view line) {
  std::vector<gid_t> groups = sortedGroups(viewer);
  Entry* entry = nullptr;
  const auto asked = core::ContinuousClock::now();
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& kept = **it;
      if (kept.uid == viewer.uid && kept.gid == viewer.gid && kept.groups == groups && kept.request == request) {
        entry = &kept;
        ++it;
      } else if (kept.users == 0 && asked - kept.lastAsked > keptAnswerLifetime) {
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    if (!entry) {
      auto made = std::make_unique<Entry>();
      made->uid = viewer.uid;
      made->gid = viewer.gid;
      made->groups = std::move(groups);
      made->request = request;
      entry = made.get();
      entries_.push_back(std::move(made));
    }
    ++entry->users;
    entry->lastAsked = asked;
  }
  // A footprints request asks for the pids on its line: its answer is good
  // for that line only.
  const bool byLine = request == sampling::HelperRequest::footprints;
  std::shared_ptr<const std::string> reply;
  {
    std::lock_guard running(entry->running);
    const auto now = core::ContinuousClock::now();
    {
      std::lock_guard lock(mutex_);
      if (entry->at && now - *entry->at < interval && (!byLine || entry->line == line)) reply = entry->text;
    }
    if (!reply) {
      std::string text = pass();
      text.push_back('\n');
      reply = std::make_shared<const std::string>(std::move(text));
      std::lock_guard lock(mutex_);
      entry->text = reply;
      entry->at = now;
      entry->line.assign(line);
    }
  }
  std::lock_guard lock(mutex_);
  --entry->users;
  return reply;
}

void serveRequests(int fd, HelperService& service, PassCache& passes, const ClientLimits& limits,
                   core::ContinuousClock::time_point admittedAt, const std::function<void()>& firstRequest,
                   const ProcessViewer& viewer) {
  bool counted = false;
  const auto endOfLife = admittedAt + limits.connectionLifetime;
  auto lineDeadline = admittedAt + limits.requestDeadline;
  sampling::LineReader reader(fd);
  // Room for a whole sample reply in the socket (half a megabyte at 2,000
  // processes, twice the usual buffer), so that it leaves in one send and
  // the app wakes once to read it, rather than both taking turns. The
  // helper may pass the system's cap; where it may not, the capped size
  // serves as before.
  constexpr int replyRoom = 1 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &replyRoom, sizeof replyRoom) != 0)
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &replyRoom, sizeof replyRoom);
  // The small replies to requests that arrived together leave together: a
  // client pipelining thousands of lines costs one write for many, not one
  // each. They leave before the helper waits for anything, and in order.
  constexpr std::size_t batchedReplyBytes = 64 * 1024;
  std::string batch;
  // A client that stops reading is given up after a while.
  auto send = [&](const std::string& text) {
    return sampling::writeAll(fd, text, core::ContinuousClock::now() + 10s).has_value();
  };
  auto flush = [&] {
    const bool sent = batch.empty() || send(batch);
    batch.clear();
    return sent;
  };
  for (;;) {
    if (!reader.hasWholeLine() && !flush()) break;
    // The reader stops at the first buffer past the limit, so an overlong
    // line is never held whole.
    auto line = reader.next(HelperIdentity::maxRequestBytes, std::min(lineDeadline, endOfLife));
    if (!line) {
      if (line.error().kind == HelperIOError::Kind::tooLong && flush())
        (void)sampling::writeAll(fd, sampling::encodeErrorReply("request too long") + "\n",
                                 core::ContinuousClock::now() + 1s);
      break;
    }
    if (!counted) {
      firstRequest();
      counted = true;
    }
    // A line the kept answer was made for is answered again without being
    // read: reading a footprints request costs more than its kept answer.
    std::shared_ptr<const std::string> reply = passes.repeat(viewer, *line, limits.passInterval);
    if (!reply) {
      const auto request = sampling::decodeRequest(*line);
      if (request && costsAPass(*request)) {
        reply = passes.answer(
            viewer, *request, limits.passInterval, [&] { return service.answer(request, viewer, *line); }, *line);
      } else {
        std::string text = service.answer(request, viewer, *line);
        text.push_back('\n');
        if (batch.size() + text.size() <= batchedReplyBytes) {
          batch += text;
          lineDeadline = core::ContinuousClock::now() + limits.requestDeadline;
          continue;
        }
        reply = std::make_shared<const std::string>(std::move(text));
      }
    }
    if (!flush() || !send(*reply)) break;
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
      log_(core::logger("helper", "helper")),
      refusals_(limits.refusalLogPeriod) {}

RefusalLog::RefusalLog(core::Duration period) : period_(period) {}

std::optional<std::uint64_t> RefusalLog::note(uid_t user, core::ContinuousClock::time_point now) {
  std::lock_guard lock(mutex_);
  auto [seen, first] = users_.try_emplace(user, Seen{now, 0});
  if (first) return 0;
  if (now - seen->second.toldAt < period_) {
    ++seen->second.heldBack;
    return std::nullopt;
  }
  const auto heldBack = std::exchange(seen->second.heldBack, 0);
  seen->second.toldAt = now;
  // Users quiet for a period are forgotten, so that the table stays as
  // small as the group of users that were refused lately.
  std::erase_if(users_, [&](const auto& entry) { return entry.second.heldBack == 0 && now - entry.second.toldAt >= period_; });
  return heldBack;
}

std::vector<std::pair<uid_t, std::uint64_t>> RefusalLog::flush() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<uid_t, std::uint64_t>> out;
  for (const auto& [user, seen] : users_)
    if (seen.heldBack > 0) out.emplace_back(user, seen.heldBack);
  users_.clear();
  return out;
}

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
    if (noUserLogged_()) log_->warn("Refused a client: {}", user.error());
    return;
  }
  // Told at once and closed; the reply fits in an empty socket buffer, so
  // this never waits.
  const auto busy = [&] {
    const std::string text = sampling::encodeErrorReply("busy") + "\n";
    (void)::send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  if (!withinBudget(*user, acceptedAt)) {
    busy();
    refused(*user, "too many new connections a second");
    return;
  }
  reapFinished();
  std::lock_guard lock(clientsMutex_);
  std::size_t ofUser = 0;
  for (const auto& client : clients_)
    if (client->user == *user && !client->finished) ++ofUser;
  if (clients_.size() >= limits_.maxClients || ofUser >= limits_.maxClientsPerUser) {
    busy();
    refused(*user, clients_.size() >= limits_.maxClients
                       ? std::to_string(clients_.size()) + " clients already"
                       : "it has " + std::to_string(ofUser) + " clients already");
    return;
  }
  auto client = std::make_unique<Client>();
  client->fd = std::move(fd);
  client->user = *user;
  client->acceptedAt = acceptedAt;
  Client& added = *client;
  clients_.push_back(std::move(client));
  added.thread = std::thread([this, &added] { converse(added); });
}

bool HelperServer::withinBudget(uid_t user, core::ContinuousClock::time_point now) {
  // A bucket full again is the same as none: dropping it keeps the table as
  // small as the users that connected in the last few seconds.
  const auto full = [&](const Budget& budget) {
    return budget.left + std::chrono::duration<double>(now - budget.at).count() * limits_.newConnectionsPerSecond >=
           limits_.newConnectionsBurst;
  };
  if (budgets_.size() > 64) std::erase_if(budgets_, [&](const auto& entry) { return full(entry.second); });
  auto [found, fresh] = budgets_.try_emplace(user, Budget{limits_.newConnectionsBurst, now});
  Budget& budget = found->second;
  if (!fresh) {
    const double refill = std::chrono::duration<double>(now - budget.at).count() * limits_.newConnectionsPerSecond;
    budget.left = std::min(limits_.newConnectionsBurst, budget.left + std::max(0.0, refill));
    budget.at = now;
  }
  if (budget.left < 1) return false;
  budget.left -= 1;
  return true;
}

void HelperServer::refused(uid_t user, std::string_view why) {
  const auto heldBack = refusals_.note(user, core::ContinuousClock::now());
  if (!heldBack) return;
  if (*heldBack == 0)
    log_->warn("Refused a connection of uid {}: {}", user, why);
  else
    log_->warn("Refused a connection of uid {}: {} ({} more refused since the last such line)", user, why, *heldBack);
}

void HelperServer::converse(Client& client) {
  const int fd = client.fd.get();
  // Whether the connection counts for the idle rules: from its first whole
  // request on, so that silent connections never keep the helper running.
  bool counted = false;
  auto peer = checkPeer(fd, policy_, client.acceptedAt);
  if (!peer) {
    refused(client.user, peer.error());
    // A refused client counts as come and gone.
    idle_.connectionOpened();
    counted = true;
    (void)sampling::writeAll(fd, sampling::encodeErrorReply("not allowed") + "\n", core::ContinuousClock::now() + 1s);
  } else if (auto viewer = connectionViewer(fd); !viewer) {
    // Without the client's ids the processes it may see are unknown.
    refused(client.user, viewer.error());
    idle_.connectionOpened();
    counted = true;
    (void)sampling::writeAll(fd, sampling::encodeErrorReply("not allowed") + "\n", core::ContinuousClock::now() + 1s);
  } else {
    serveRequests(
        fd, service_, passes_, limits_, client.acceptedAt,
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
  for (const auto& [user, heldBack] : refusals_.flush())
    log_->warn("Refused {} more connections of uid {} since the last such line", heldBack, user);
}

}  // namespace ombrelith::helper
