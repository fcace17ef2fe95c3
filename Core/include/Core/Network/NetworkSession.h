#pragma once

// Stretches of time on one kind of connection and one interface, built on
// demand from the recorded network changes of a window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Network/NetworkHistory.h"

namespace ombrelith::core {

struct NetworkSession {
  NetworkKind kind = NetworkKind::offline;
  std::optional<std::string> interface;
  Date start;
  std::optional<Date> end;  // absent while the session is still open

  Date id() const { return start; }
  friend bool operator==(const NetworkSession&, const NetworkSession&) = default;

  // Offline stretches shorter than this are hidden from the list (and the
  // sessions around them joined).
  static constexpr double shortestListedOfflineSeconds = 60;

  // The sessions of a window, newest first, from its changes as the store
  // answers them (the change in effect at `from` first). The newest session
  // is always open; `now` does not change the result.
  static std::vector<NetworkSession> sessions(std::vector<NetworkChange> changes, Date from, Date now);

  // Sessions for display, newest first (as `sessions` gives them): sleeps and
  // short drop-outs are left out and the stretches they split are joined.
  static std::vector<NetworkSession> listed(const std::vector<NetworkSession>& sessions, Date now);
};
OMBRELITH_RECORD(NetworkSession, kind, interface, start, end);

}  // namespace ombrelith::core
