#pragma once

// How the SSH tab tells a session and its forwards: the two ends of a
// forward, the phrase for a forward with its one suffix, every line of a
// session's forwards, where a session is connected and what kind it is.
// IPv6 addresses go in brackets before a port.

#include <string>
#include <vector>

#include "Core/Network/RemoteSession.h"

namespace ombrelith::ui::RemoteSessionText {

std::string forwardListenText(const core::SSHForward& forward);
std::string forwardTargetText(const core::SSHForward& forward);
std::string forwardLine(const core::SSHForward& forward);
std::vector<std::string> forwardLines(const core::RemoteSession& session);
std::string sessionHostText(const core::RemoteSession& session);
std::string sessionDetailText(const core::RemoteSession& session);
// "Sessions: 2, forwards: 3" once loaded with sessions, else "SSH sessions".
std::string summary(const std::vector<core::RemoteSession>& sessions, bool loaded);

}  // namespace ombrelith::ui::RemoteSessionText
