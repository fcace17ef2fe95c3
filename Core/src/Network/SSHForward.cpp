/*
 * Reads the text of an ssh port forward into an SSHForward, and gives a forward its identity and
 * its exposure to the network. forward splits the text with fields, lets the number of fields
 * choose the possible shapes, and checks each part with port, host, bindAddress or socketPath. A
 * text that fits no shape gives nothing rather than a half-filled forward.
 */
#include "Core/Network/SSHForward.h"

#include <string>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

// Built from what defines the forward, not from whether it is listening, so the id stays the same
// when that state changes. Missing parts still get a separator, which keeps a listen port from
// being confused with a target port.
std::string SSHForward::id() const {
  constexpr char separator = '\x1F';
  auto text = [](const std::optional<std::string>& v) { return v ? *v : std::string(); };
  auto number = [](const std::optional<std::uint16_t>& v) { return v ? std::to_string(*v) : std::string(); };
  std::string out(toString(kind));
  for (const std::string& part : {text(bindAddress), number(listenPort), text(listenSocket), text(targetHost),
                                  number(targetPort), text(targetSocket)}) {
    out += separator;
    out += part;
  }
  return out;
}

bool SSHForward::isOpenToNetwork() const {
  // Without a bind address ssh listens on loopback by default, so such a forward is not open. A
  // remote forward opens no port on this machine.
  if (kind == Kind::remote || !listenPort || !bindAddress) return false;
  const std::string lower = unicode::lowercased(*bindAddress);
  if (lower == "localhost" || lower == "::1") return false;
  if (bindAddress->starts_with("127.")) return false;
  return true;
}

namespace SSHArguments {

// Splits at colons outside brackets, so an IPv6 address stays whole: "[::1]:8080:db:80" gives
// "::1", "8080", "db" and "80". A bracket opens only at the start of a field.
std::vector<std::string> fields(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool inBrackets = false;
  for (char c : text) {
    if (c == '[' && current.empty()) {
      inBrackets = true;
    } else if (c == ']' && inBrackets) {
      inBrackets = false;
    } else if (c == ':' && !inBrackets) {
      out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before it is reused.
      current.clear();
    } else {
      current += c;
    }
  }
  // The last field is added even when empty, so the result is never empty and ":80" gives two
  // fields.
  out.push_back(std::move(current));
  return out;
}

std::optional<std::string> host(std::string_view text) {
  if (text.empty() || text.front() == '-') return std::nullopt;
  if (!unicode::isAlphanumericOr(text, ".-_:%")) return std::nullopt;
  if (unicode::characterCount(text) > maxHostLength) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> socketPath(std::string_view text) {
  // The slash is what tells a path from a host or a port; host does not accept one, so no text can
  // pass as both.
  if (text.find('/') == std::string_view::npos) return std::nullopt;
  if (!unicode::isAlphanumericOr(text, "/._-~%+")) return std::nullopt;
  if (unicode::characterCount(text) > maxSocketPathLength) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> bindAddress(std::string_view text) {
  // An empty field before the port, as in ":8080", means every address, just like "*".
  if (text.empty() || text == "*") return std::string("*");
  return host(text);
}

std::optional<std::uint16_t> port(std::string_view text) {
  // Demanding digits refuses a sign, which commandLinePort leaves to its own check.
  if (!unicode::isDigits(text)) return std::nullopt;
  auto number = unicode::readSignedDecimal(text);
  if (!number || number->magnitude > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number->magnitude);
}

std::optional<SSHForward> forward(SSHForward::Kind kind, std::string_view text) {
  const auto f = fields(text);
  const std::size_t n = f.size();
  SSHForward out;
  out.kind = kind;

  if (kind == SSHForward::Kind::dynamic) {
    if (n == 1) {
      if (auto p = port(f[0])) {
        out.listenPort = p;
        return out;
      }
    } else if (n == 2) {
      auto p = port(f[1]);
      auto bind = bindAddress(f[0]);
      if (p && bind) {
        out.bindAddress = bind;
        out.listenPort = p;
        return out;
      }
    }
    return std::nullopt;
  }

  const bool remote = kind == SSHForward::Kind::remote;
  switch (n) {
    case 1:
      // A remote forward with a port alone is a SOCKS proxy on the far side.
      if (remote)
        if (auto p = port(f[0])) {
          out.listenPort = p;
          return out;
        }
      return std::nullopt;
    case 2: {
      // Shapes are tried in turn: "8080:/tmp/s" is port to socket, "/tmp/a:/tmp/b" is socket to
      // socket, and "*:1080" is a bind address and port, which only a remote forward may have.
      if (auto p = port(f[0]))
        if (auto target = socketPath(f[1])) {
          out.listenPort = p;
          out.targetSocket = target;
          return out;
        }
      if (auto listen = socketPath(f[0]))
        if (auto target = socketPath(f[1])) {
          out.listenSocket = listen;
          out.targetSocket = target;
          return out;
        }
      if (remote)
        if (auto bind = bindAddress(f[0]))
          if (auto p = port(f[1])) {
            out.bindAddress = bind;
            out.listenPort = p;
            return out;
          }
      return std::nullopt;
    }
    case 3: {
      // The last field decides how the first two are read. A path makes them bind address and
      // port, as in "localhost:8080:/tmp/s"; otherwise the last two are the target, as in
      // "8080:db:80".
      if (auto target = socketPath(f[2])) {
        auto bind = bindAddress(f[0]);
        auto p = port(f[1]);
        if (!bind || !p) return std::nullopt;
        out.bindAddress = bind;
        out.listenPort = p;
        out.targetSocket = target;
        return out;
      }
      auto targetHost = host(f[1]);
      auto targetPort = port(f[2]);
      if (!targetHost || !targetPort) return std::nullopt;
      out.targetHost = targetHost;
      out.targetPort = targetPort;
      // The listening side may be a socket instead of a port, as in "/tmp/s:db:80".
      if (auto listen = socketPath(f[0])) {
        out.listenSocket = listen;
        return out;
      }
      if (auto p = port(f[0])) {
        out.listenPort = p;
        return out;
      }
      return std::nullopt;
    }
    case 4: {
      auto bind = bindAddress(f[0]);
      auto p = port(f[1]);
      auto targetHost = host(f[2]);
      auto targetPort = port(f[3]);
      if (!bind || !p || !targetHost || !targetPort) return std::nullopt;
      out.bindAddress = bind;
      out.listenPort = p;
      out.targetHost = targetHost;
      out.targetPort = targetPort;
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace SSHArguments

}  // namespace ombrelith::core
