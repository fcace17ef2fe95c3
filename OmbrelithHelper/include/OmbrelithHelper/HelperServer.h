#pragma once

// The helper's serving loop: accepts clients on the listening socket, checks
// each peer, answers its requests one line at a time on a thread of its own,
// and ends when the idle rules say so or when told to stop.
//
// A client costs the helper (which runs as root) a thread, so their number is
// capped, in all and for each user: a connection beyond either cap is
// accepted, told "busy" and closed at once, so that it costs nothing, the
// client falls back without waiting out its time limit, and the accept queue
// never holds connections whose peers may be gone and replaced by the time
// they are checked. The cap for each user keeps one member of the helper's
// group from holding every place.
//
// A member could still make the helper admit, check and serve a connection
// as fast as they open and close them, so each user has a budget of new
// connections a second (a bucket that fills at a steady rate up to a burst):
// one beyond it is told "busy" and closed like one beyond a cap, told from
// its user alone before any other work. Refusals are logged once per user
// per minute, with how many were refused since the last line, so that no
// client can fill the log.
//
// Every request line must arrive whole within the request deadline, counted
// from the connection's admission for the first line and from the previous
// reply for the others; a client that sends nothing, or an unfinished line,
// is dropped then, and a line over the size limit is dropped as soon as it is
// over. However often it asks, a connection is closed once its lifetime,
// counted from its admission, is over (a reply under way is finished first);
// the app simply connects again. A request that costs a pass over the system
// ("sample", "smart", and "footprints", which reads the memory maps of the
// pids it names) is answered at most once per interval on a connection:
// a repeat within it gets the previous answer again, so that a client
// pipelining requests costs no more than one that waits (a footprints request
// for other pids is read at once). That answer is kept
// for the client's user (with its groups, which decide what it may see), not
// for the connection: a client that connects again for every request, or
// holds several connections, still costs at most one pass an interval. A connection counts
// for the idle rules only once it has sent a whole request, so silent
// connections never keep the helper running.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Log.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/IdleTracker.h"
#include "OmbrelithHelper/PeerCheck.h"
#include "Sampling/HelperContract.h"
#include "Sampling/HelperSocket.h"

namespace ombrelith::helper {

struct ClientLimits {
  // Clients served at the same time.
  std::size_t maxClients = 8;
  // Clients of one user served at the same time: the app holds two, its
  // sampling connection and one for the drive health.
  std::size_t maxClientsPerUser = 2;
  // How long the helper waits for each request line.
  core::Duration requestDeadline = std::chrono::seconds(5);
  // How long a connection may wait for requests, from its admission.
  core::Duration connectionLifetime = std::chrono::minutes(5);
  // The shortest time between two passes for one connection's requests.
  core::Duration passInterval = std::chrono::milliseconds(500);
  // The connections one user may have admitted at once after a quiet spell,
  // and how many more a second from then on. The app makes two when it
  // starts and one again each time the helper ends a connection.
  double newConnectionsBurst = 16;
  double newConnectionsPerSecond = 8;
  // How often the refusals of one user are logged.
  core::Duration refusalLogPeriod = std::chrono::minutes(1);
};

// The refusals of each user told at most once a period: the first at once,
// the rest counted and told with the first refusal after the period is
// over, or when the helper ends (see flush). Safe across threads.
class RefusalLog {
 public:
  explicit RefusalLog(core::Duration period);
  // Records a refusal of `user` now; when it is to be logged, how many were
  // held back since the last line was logged (0 for the first).
  std::optional<std::uint64_t> note(uid_t user, core::ContinuousClock::time_point now);
  // Each user's refusals held back since their last line, then forgotten.
  std::vector<std::pair<uid_t, std::uint64_t>> flush();

 private:
  struct Seen {
    core::ContinuousClock::time_point toldAt;
    std::uint64_t heldBack = 0;
  };
  core::Duration period_;
  std::mutex mutex_;
  std::map<uid_t, Seen> users_;
};

// The last answer to each request that costs a pass, for each viewer: a
// request within the interval of its pass's start gets it again, and two
// that arrive together for one viewer share one pass. Safe across threads.
class PassCache {
 public:
  PassCache();
  ~PassCache();
  PassCache(const PassCache&) = delete;
  PassCache& operator=(const PassCache&) = delete;

  // The reply for `viewer`: the kept one when its pass began less than
  // `interval` ago (for a footprints request, only when it answered the
  // same `line`, which holds the pids), else the one `pass` makes now, kept
  // from then on in place of the last one.
  std::shared_ptr<const std::string> answer(const ProcessViewer& viewer, sampling::HelperRequest request,
                                            core::Duration interval, const std::function<std::string()>& pass,
                                            std::string_view line = {});
  // The kept reply for `viewer` when it answered this very request line less
  // than `interval` ago; else none. Costs no decoding of the line.
  std::shared_ptr<const std::string> repeat(const ProcessViewer& viewer, std::string_view line,
                                            core::Duration interval);

 private:
  struct Entry;
  std::mutex mutex_;
  std::list<std::unique_ptr<Entry>> entries_;
};

// One client's requests and their answers once its peer has been checked,
// until it leaves, breaks a rule (an overlong or late line) or its lifetime
// from `admittedAt` is over. `firstRequest` runs once, when the first whole
// request has arrived. The processes answered are those `viewer` may see.
void serveRequests(int connection, HelperService& service, PassCache& passes, const ClientLimits& limits,
                   core::ContinuousClock::time_point admittedAt, const std::function<void()>& firstRequest,
                   const ProcessViewer& viewer = {});

class HelperServer {
 public:
  // `listener` is a listening socket and `stop` a descriptor that becomes
  // readable when the helper must end (a signalfd); both stay the caller's.
  HelperServer(int listener, int stop, HelperService& service, PeerPolicy policy, IdleTimes idle = {},
               ClientLimits limits = {});
  ~HelperServer();
  HelperServer(const HelperServer&) = delete;
  HelperServer& operator=(const HelperServer&) = delete;

  // Serves until an idle exit or a stop; every client thread has ended when
  // it returns. Answers the exit status: 0, or 1 when the listener fails.
  int run();

 private:
  struct Client;

  void admit(core::UniqueFd fd);
  // Whether `user` may have one more connection admitted now.
  bool withinBudget(uid_t user, core::ContinuousClock::time_point now);
  void refused(uid_t user, std::string_view why);
  void converse(Client& client);
  void ended(Client& client, bool counted);
  void reapFinished();
  void closeAll();

  int listener_;
  int stop_;
  HelperService& service_;
  PeerPolicy policy_;
  ClientLimits limits_;
  IdleTracker idle_;
  core::UniqueFd wake_;  // an eventfd: a client thread has ended
  std::shared_ptr<spdlog::logger> log_;
  RefusalLog refusals_;
  core::LogOnce noUserLogged_;  // a connection without credentials, rare
  // Each user's budget of new connections (the accepting thread's only).
  struct Budget {
    double left = 0;
    core::ContinuousClock::time_point at;
  };
  std::map<uid_t, Budget> budgets_;
  PassCache passes_;

  std::mutex clientsMutex_;
  std::list<std::unique_ptr<Client>> clients_;
};

}  // namespace ombrelith::helper
