/*
 * Turns SSH sessions and their port forwards into the short texts the sessions table shows. The
 * functions keep no state: forwardLine joins the listening side and the target of one forward, and
 * forwardLines gathers those lines for a session and adds what has no forward of its own.
 */
#include "UI/Pages/Projects/RemoteSessionText.h"

#include "Foundation/Texts.h"

namespace ombrelith::ui::RemoteSessionText {

namespace {

// A host with a colon, such as an IPv6 address, gets brackets so that the colon before the port
// stays distinct: "::1" with port 8080 reads "[::1]:8080".
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

// A socket path wins over address and port. Without a bind address only the port shows, as in
// ":8080".
std::string forwardListenText(const core::SSHForward& forward) {
  if (forward.listenSocket) return *forward.listenSocket;
  std::string text = forward.bindAddress ? bracketed(*forward.bindAddress) : std::string();
  if (forward.listenPort) text += ":" + std::to_string(*forward.listenPort);
  return text;
}

// Needs both host and port; with one of them missing the text is empty, which forwardLine reads as
// a SOCKS proxy for a remote forward.
std::string forwardTargetText(const core::SSHForward& forward) {
  if (forward.targetSocket) return *forward.targetSocket;
  if (forward.targetHost && forward.targetPort)
    return bracketed(*forward.targetHost) + ":" + std::to_string(*forward.targetPort);
  return {};
}

std::string forwardLine(const core::SSHForward& forward) {
  using K = core::SSHForward::Kind;
  const std::string listen = forwardListenText(forward);
  const std::string target = forwardTargetText(forward);
  std::string line;
  switch (forward.kind) {
    case K::local:
      // SSH forward seen only as a listening port: where it goes isn't in the arguments.
      line = forward.isFromSocketOnly ? uiText("%@ \u2192 set elsewhere", listen) : listen + " \u2192 " + target;
      break;
    case K::dynamic:
      line = uiText("%@ SOCKS proxy", listen);  // a port on this computer that's a SOCKS proxy
      break;
    case K::remote:
      line =
          target.empty() ? uiText("far side %@ SOCKS proxy", listen) : uiText("far side %@ \u2192 %@", listen, target);
      break;
  }
  // The two notes exclude each other: a forward marked as not listening never gets the network
  // note.
  if (forward.isListening == false)
    line += " " + uiText("(not listening)");  // in the arguments with no port open
  else if (forward.isOpenToNetwork())
    line += " " + uiText("(open to the network)");  // listens on more than this computer
  return line;
}

// Can give more lines than there are forwards: two forwards, a tunnel device and one unreadable
// forward make four lines, while summary counts two.
std::vector<std::string> forwardLines(const core::RemoteSession& session) {
  std::vector<std::string> lines;
  for (const auto& forward : session.forwards) lines.push_back(forwardLine(forward));
  if (session.hasTunnelDevice) lines.push_back(uiText("Network tunnel device"));  // started with -w
  if (session.unreadableForwards > 0)
    lines.push_back(uiText("Forwards it couldn't read: %lld", static_cast<std::int64_t>(session.unreadableForwards)));
  return lines;
}

std::string sessionHostText(const core::RemoteSession& session) {
  if (!session.host) return uiText("Host not shown");
  // Without a port nothing follows the host, so even an IPv6 address stays unbracketed.
  if (!session.port) return *session.host;
  return bracketed(*session.host) + ":" + std::to_string(*session.port);
}

std::string sessionDetailText(const core::RemoteSession& session) {
  using K = core::RemoteSession::Kind;
  std::string text;
  switch (session.kind) {
    case K::shell:
      text = uiText("Shell");
      break;
    case K::tunnel:
      text = uiText("Tunnel");
      break;
    case K::command:
      text = uiText("Running a command");
      break;
    case K::shared:
      text = uiText("Shared connection");
      break;
    case K::proxy:
      text = uiText("Proxy for another connection");
      break;
  }
  if (session.jump) text += " \u00b7 " + uiText("via %@", *session.jump);
  if (session.startedBy) text += " \u00b7 " + uiText("from %@", *session.startedBy);
  return text;
}

std::string summary(const std::vector<core::RemoteSession>& sessions, bool loaded) {
  // Before the first read, and when nothing is open, the plain heading stands in for counts of
  // zero.
  if (!loaded || sessions.empty()) return uiText("SSH sessions");
  std::int64_t forwards = 0;
  for (const auto& session : sessions) forwards += static_cast<std::int64_t>(session.forwards.size());
  return uiText("Sessions: %lld, forwards: %lld", static_cast<std::int64_t>(sessions.size()), forwards);
}

}  // namespace ombrelith::ui::RemoteSessionText
