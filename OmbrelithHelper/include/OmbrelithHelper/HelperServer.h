#pragma once

// The helper's serving loop: accepts clients on the listening socket, checks
// each peer, answers its requests one line at a time on a thread of its own,
// and ends when the idle rules say so or when told to stop.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Core/Log.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/IdleTracker.h"
#include "OmbrelithHelper/PeerCheck.h"
#include "Sampling/HelperSocket.h"

namespace ombrelith::helper {

class HelperServer {
 public:
  // `listener` is a listening socket and `stop` a descriptor that becomes
  // readable when the helper must end (a signalfd); both stay the caller's.
  HelperServer(int listener, int stop, HelperService& service, PeerPolicy policy, IdleTimes idle = {});
  ~HelperServer();
  HelperServer(const HelperServer&) = delete;
  HelperServer& operator=(const HelperServer&) = delete;

  // Serves until an idle exit or a stop; every client thread has ended when
  // it returns. Answers the exit status: 0, or 1 when the listener fails.
  int run();

 private:
  struct Client;

  void converse(Client& client);
  void ended(Client& client);
  void reapFinished();
  void closeAll();

  int listener_;
  int stop_;
  HelperService& service_;
  PeerPolicy policy_;
  IdleTracker idle_;
  sampling::UniqueFd wake_;  // an eventfd: a client thread has ended
  std::shared_ptr<spdlog::logger> log_;

  std::mutex clientsMutex_;
  std::list<std::unique_ptr<Client>> clients_;
};

}  // namespace ombrelith::helper
