#pragma once

// The user's running ssh clients as remote sessions. Only facts about each
// ssh process are gathered here; the session rules of the model library
// decide what each is.

#include <sys/types.h>
#include <unistd.h>

#include <vector>

#include "Core/Network/RemoteSession.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

class LiveRemoteSessions final : public core::RemoteSessionSource {
 public:
  LiveRemoteSessions() : LiveRemoteSessions(ProcessInspector::live(), ::getuid()) {}
  LiveRemoteSessions(ProcessInspector inspector, uid_t user) : inspector_(std::move(inspector)), user_(user) {}

  std::vector<core::RemoteSession> sessions() override { return read(); }
  std::vector<core::RemoteSession> read() const;

  // The parents that say nothing about who started a session, with this
  // system's service manager in place of the one the rules name.
  static const core::RemoteSessionRules::NameSet& ordinaryParents();

 private:
  ProcessInspector inspector_;
  uid_t user_;
};

}  // namespace ombrelith::projects
