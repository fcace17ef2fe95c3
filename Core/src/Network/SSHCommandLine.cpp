/*
 * Reads the argument list of an ssh process into an SSHCommandLine. parse recognises a
 * connection-sharing master by its title; any other list goes through Scan, which takes the words
 * in order, sends option letters to apply and -o settings to configure, and shares one index so
 * that an option can consume the next word. finish must run after the scan, because some settings
 * affect forwards given before or after them. Hosts, ports and forwards that cannot be read are
 * left out, and unreadable forwards are counted.
 */
#include "Core/Network/SSHCommandLine.h"

#include <string>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core::SSHArguments {

namespace {

constexpr std::string_view urlScheme = "ssh://";

// The scheme in any case. No non-ASCII letter lower-cases to one of its
// letters, so comparing ASCII letters alone is exact.
bool isURL(std::string_view text) {
  if (text.size() < urlScheme.size()) return false;
  for (std::size_t i = 0; i < urlScheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != urlScheme[i]) return false;
  }
  return true;
}

// Drops everything up to and including the last "@".
std::string_view afterUser(std::string_view text) {
  const auto at = text.rfind('@');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// "ssh://user@host:port/path" less its scheme, path and user.
std::string_view urlAuthority(std::string_view word) {
  std::string_view text = word.substr(urlScheme.size());
  text = text.substr(0, text.find('/'));
  return afterUser(text);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

bool isYes(std::string_view value) {
  const std::string lower = unicode::lowercased(value);
  return lower == "yes" || lower == "true";
}

// The words of a text separated by spaces and tabs, joined with ":".
std::string joinedWords(std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && isBlank(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !isBlank(value[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ':';
      out.append(value.substr(start, i - start));
    }
  }
  return out;
}

// The walk over one argument list.
struct Scan {
  std::vector<std::string> words;
  std::size_t index = 0;
  SSHCommandLine parsed;
  bool gateway = false;         // -g: local forwards listen on every address
  bool clearsForwards = false;  // ClearAllForwardings
  bool hasHost = false;         // the destination word was read

  void run() {
    while (index < words.size()) {
      const std::string word = words[index++];
      // Before the destination, "--" makes the next word the destination even if it starts with a
      // dash. After it, any words that remain are the remote command.
      if (word == "--") {
        if (hasHost) {
          parsed.hasRemoteCommand = index < words.size();
          return;
        }
        if (index >= words.size()) return;
        takeDestination(words[index++]);
      } else if (word.size() >= 2 && word.front() == '-') {
        if (!cluster(word)) return;
      } else if (hasHost) {
        // The remote command: nothing after it belongs to ssh.
        parsed.hasRemoteCommand = true;
        return;
      } else {
        takeDestination(word);
      }
    }
  }

  void takeDestination(std::string_view word) {
    parsed.host = destination(word, parsed);
    // Set even when the destination could not be read, so that the next plain word still counts as
    // the remote command and not as a second destination.
    hasHost = true;
  }

  // One word of option letters. False when a value is missing at the end of
  // the list, which ends the scan.
  bool cluster(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      const char letter = word[i];
      // A letter that takes a value ends the cluster: the rest of the word is its value, or the
      // next word if nothing is left. "-Nfp 2222" sets two flags and then reads 2222 as the port,
      // just as "-p2222" does.
      if (valueOptions.find(letter) != std::string_view::npos) {
        std::string value(word.substr(i + 1));
        if (value.empty()) {
          if (index >= words.size()) return false;
          value = words[index++];
        }
        apply(letter, value);
        return true;
      }
      switch (letter) {
        case 'N': parsed.hasNoRemoteCommand = true; break;
        case 'f': parsed.isInBackground = true; break;
        case 'G':
        case 'V': parsed.isOneShot = true; break;
        // Only noted here, since forwards may still follow; finish applies it.
        case 'g': gateway = true; break;
        case 's': parsed.hasRemoteCommand = true; break;
        default: break;
      }
    }
    return true;
  }

  void addForward(SSHForward::Kind kind, std::string_view text) {
    if (auto f = forward(kind, text)) parsed.forwards.push_back(std::move(*f));
    else ++parsed.unreadableForwards;
  }

  void apply(char letter, std::string_view value) {
    switch (letter) {
      case 'L': addForward(SSHForward::Kind::local, value); break;
      case 'R': addForward(SSHForward::Kind::remote, value); break;
      case 'D': addForward(SSHForward::Kind::dynamic, value); break;
      case 'p':
        if (!parsed.port) parsed.port = commandLinePort(value);
        break;
      case 'J': parsed.jump = jumpHosts(value); break;
      case 'W': parsed.isProxy = true; break;
      case 'w': parsed.hasTunnelDevice = true; break;
      case 'O':
      case 'Q': parsed.isOneShot = true; break;
      case 'o': configure(value); break;
      default: break;  // b c e i l m B E F I P S: the value is not ours to read
    }
  }

  // One configuration option given with -o ("Key=Value" or "Key Value").
  void configure(std::string_view option) {
    option = trim(option, " \t\n\r\v\f");
    if (option.empty()) return;
    // The key ends at the first separator, and trimming the value removes what is left of it.
    // "Port = 22" splits at the space, leaving "= 22", which becomes "22".
    const auto split = option.find_first_of("= \t");
    if (split == std::string_view::npos) return;
    const std::string key = unicode::lowercased(option.substr(0, split));
    const std::string_view value = trim(option.substr(split + 1), " \t=\"'");

    if (key == "localforward") {
      addForward(SSHForward::Kind::local, joinedWords(value));
    } else if (key == "remoteforward") {
      addForward(SSHForward::Kind::remote, joinedWords(value));
    } else if (key == "dynamicforward") {
      addForward(SSHForward::Kind::dynamic, value);
    } else if (key == "hostname") {
      // Fills in a host only while none is known; a destination word read later replaces it.
      if (!parsed.host) parsed.host = host(value);
    } else if (key == "port") {
      if (!parsed.port) parsed.port = commandLinePort(value);
    } else if (key == "proxyjump") {
      parsed.jump = jumpHosts(value);
    } else if (key == "forkafterauthentication") {
      if (isYes(value)) parsed.isInBackground = true;
    } else if (key == "clearallforwardings") {
      // The last setting counts, so a later "no" undoes an earlier "yes".
      clearsForwards = isYes(value);
    } else if (key == "sessiontype") {
      if (unicode::lowercased(value) == "none") parsed.hasNoRemoteCommand = true;
    } else if (key == "remotecommand") {
      if (unicode::lowercased(value) != "none") parsed.hasRemoteCommand = true;
    }
  }

  void finish() {
    // Clearing covers every forward in the list wherever the option stood, and the count of
    // unreadable ones goes with them.
    if (clearsForwards) {
      parsed.forwards.clear();
      parsed.unreadableForwards = 0;
    }
    if (gateway) {
      for (auto& f : parsed.forwards) {
        if (f.kind == SSHForward::Kind::remote || f.bindAddress || !f.listenPort) continue;
        f.bindAddress = "*";
        f.listenSocket.reset();
        f.isFromSocketOnly = false;
        f.isListening.reset();
      }
    }
  }
};

}  // namespace

std::optional<std::uint16_t> commandLinePort(std::string_view text) {
  auto number = unicode::readSignedDecimal(text);
  // The range is checked before the cast, which would otherwise turn 65536 into 0.
  if (!number || number->magnitude > 65535) return std::nullopt;
  // A minus sign is accepted only on zero.
  if (number->negative && number->magnitude != 0) return std::nullopt;
  return static_cast<std::uint16_t>(number->magnitude);
}

std::optional<std::string> destination(std::string_view word, SSHCommandLine& into) {
  if (isURL(word)) {
    const auto f = fields(urlAuthority(word));
    // fields returns at least one entry, so f[0] exists even for an empty authority. The port is
    // taken only if no earlier option set one.
    if (f.size() == 2 && !into.port) into.port = commandLinePort(f[1]);
    return host(f[0]);
  }
  std::string_view text = afterUser(word);
  // Outside a URL nothing is split at a colon; only enclosing brackets are removed, so
  // "ann@[fe80::1]" gives "fe80::1".
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return host(text);
}

std::optional<std::string> jumpHosts(std::string_view value) {
  if (unicode::lowercased(value) == "none") return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string_view piece = value.substr(start, comma - start);
    // For the last piece this moves start past the end of the text, which ends the loop.
    start = comma + 1;
    if (piece.empty()) continue;
    const std::string_view authority = isURL(piece) ? urlAuthority(piece) : afterUser(piece);
    if (auto h = host(fields(authority).front())) {
      if (!out.empty()) out += ',';
      out += *h;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<SSHCommandLine> parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  // A connection-sharing master retitles itself "ssh: <control path> [mux]".
  bool sharingMaster = arguments.front().starts_with("ssh: ");
  for (const auto& a : arguments) sharingMaster = sharingMaster || a.ends_with("[mux]");
  if (sharingMaster) {
    SSHCommandLine shared;
    shared.hasNoRemoteCommand = true;
    shared.isSharedConnection = true;
    return shared;
  }
  Scan scan;
  // The first argument is the program name, not an option.
  scan.words.assign(arguments.begin() + 1, arguments.end());
  scan.run();
  scan.finish();
  // A member is not moved implicitly on return, so without std::move the whole result would be
  // copied.
  return std::move(scan.parsed);
}

}  // namespace ombrelith::core::SSHArguments
