/*
 * Checks how the argument list of an ssh process is read into a record of where it connects, what
 * it forwards and how it runs. Table rows hold raw arguments and an expected record built from the
 * defaults, so a row states just what differs. The main test puts a program name in front of each
 * row and parses it, without starting ssh. Smaller tests cover the titles of shared connections
 * and the host helpers. The last one splits NUL-separated fixture files into arguments and sends
 * them through the same parser.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "Core/Network/SSHCommandLine.h"

namespace ombrelith::core {
namespace ssh_command_line_tests {

using K = SSHForward::Kind;
using Args = std::vector<std::string>;

// Dereferences the result unchecked, so the text must be one that SSHArguments::forward can read;
// otherwise the behaviour is undefined.
SSHForward forward(K kind, std::string text) { return *SSHArguments::forward(kind, text); }

// Builds the expected command line from the defaults.
SSHCommandLine line(const std::function<void(SSHCommandLine&)>& set) {
  // Fields the callback leaves alone keep their defaults, so a row also fails when the parser sets
  // something it should not.
  SSHCommandLine l;
  set(l);
  return l;
}

TEST(SSHCommandLine, ReadsWhatTheProcessDoes) {
  struct Case {
    Args args;  // after the program name
    SSHCommandLine expected;
  };
  // Some rows come in pairs that differ in order alone. With -p 22 before Port=2200 the port is
  // 22, and with Port=2200 first it is 2200, so neither spelling outranks the other. An unreadable
  // port is skipped and the search goes on: -p -1 followed by -p +23 gives 23.
  const Case cases[] = {
      {{"-fN", "-L", "8080:localhost:80", "server1"}, line([](auto& l) {
         l.host = "server1";
         l.forwards = {forward(K::local, "8080:localhost:80")};
         l.isInBackground = true;
         l.hasNoRemoteCommand = true;
       })},
      // Ports: the first readable -p or Port wins.
      {{"-p", "2222", "-p", "22", "server1"}, line([](auto& l) { l.host = "server1", l.port = 2222; })},
      {{"-p22", "server1"}, line([](auto& l) { l.host = "server1", l.port = 22; })},
      {{"-o", "Port=2200", "server1", "-p", "22"}, line([](auto& l) { l.host = "server1", l.port = 2200; })},
      {{"-p", "22", "-o", "Port=2200", "server1"}, line([](auto& l) { l.host = "server1", l.port = 22; })},
      {{"-o", "  Port = '2200'  ", "server1"}, line([](auto& l) { l.host = "server1", l.port = 2200; })},
      {{"-p", "-1", "-p", "+23", "server1"}, line([](auto& l) { l.host = "server1", l.port = 23; })},
      {{"-p", "-0", "server1"}, line([](auto& l) { l.host = "server1", l.port = 0; })},
      {{"-p", "65536", "-o", "Port 0x10", "server1"}, line([](auto& l) { l.host = "server1"; })},
      {{"ssh://me@server1:2200"}, line([](auto& l) { l.host = "server1", l.port = 2200; })},
      {{"-p", "22", "ssh://server1:2200"}, line([](auto& l) { l.host = "server1", l.port = 22; })},
      {{"SSH://[fe80::1]:2222/ignored"}, line([](auto& l) { l.host = "fe80::1", l.port = 2222; })},
      {{"ssh://a:b:c"}, line([](auto& l) { l.host = "a"; })},
      // Destinations.
      {{"me@[fe80::1]"}, line([](auto& l) { l.host = "fe80::1"; })},
      {{"me@host@server1"}, line([](auto& l) { l.host = "server1"; })},
      {{"server1:22"}, line([](auto& l) { l.host = "server1:22"; })},
      {{"bad/host"}, line([](auto&) {})},
      {{"-o", "HostName=10.0.0.5", "alias"}, line([](auto& l) { l.host = "alias"; })},
      {{"alias", "-o", "HostName=10.0.0.5"}, line([](auto& l) { l.host = "alias"; })},
      {{"-o", "HostName=10.0.0.5"}, line([](auto& l) { l.host = "10.0.0.5"; })},
      // Remote commands: nothing after the command is read as an option.
      {{"server1", "ls", "-l"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"server1", "ls", "-L", "8080:x:80"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"--", "server1", "uptime"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"server1", "--", "uptime"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"server1", "--"}, line([](auto& l) { l.host = "server1"; })},
      {{"--", "server1", "-p", "2200"}, line([](auto& l) { l.host = "server1", l.port = 2200; })},
      {{"-s", "server1"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"-", "server1"}, line([](auto& l) { l.hasRemoteCommand = true; })},  // "-" is the destination
      {{"-o", "RemoteCommand=htop", "server1"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"-o", "RemoteCommand=", "server1"}, line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
      {{"-o", "RemoteCommand=NONE", "server1"}, line([](auto& l) { l.host = "server1"; })},
      {{"-o", "SessionType=none", "server1"}, line([](auto& l) { l.host = "server1", l.hasNoRemoteCommand = true; })},
      {{"-o", "SessionType=default", "server1"}, line([](auto& l) { l.host = "server1"; })},
      // Forwards and ClearAllForwardings.
      {{"-L"}, line([](auto&) {})},
      {{"-L", "nonsense", "server1"}, line([](auto& l) { l.host = "server1", l.unreadableForwards = 1; })},
      {{"-o", "ClearAllForwardings=yes", "-L", "8080:x:80", "-L", "bad", "server1"}, line([](auto& l) {
         // No forwards and no unreadable count are expected: clearing drops the readable forward
         // and forgets the bad one as well.
         l.host = "server1";
       })},
      {{"-L", "8080:x:80", "server1", "-o", "ClearAllForwardings=TRUE"}, line([](auto& l) { l.host = "server1"; })},
      {{"-o", "ClearAllForwardings=yes", "-L", "bad", "-o", "ClearAllForwardings=no", "-L", "8080:x:80", "server1"},
       line([](auto& l) {
         // Here the later "no" overrides the earlier "yes", unlike the port rows, where the first
         // value wins. The bad forward between the two is still counted, so clearing has to be
         // decided after the whole list is read, not when the option is met.
         l.host = "server1";
         l.forwards = {forward(K::local, "8080:x:80")};
         l.unreadableForwards = 1;
       })},
      {{"-o", "LocalForward 8080 localhost:80", "server1"}, line([](auto& l) {
         l.host = "server1";
         l.forwards = {forward(K::local, "8080:localhost:80")};
       })},
      {{"-oRemoteForward=\"9000\tlocalhost:9000\"", "-o", "DynamicForward 1080", "-o", "LocalForward", "server1"},
       line([](auto& l) {
         l.host = "server1";
         l.forwards = {forward(K::remote, "9000:localhost:9000"), forward(K::dynamic, "1080")};
         l.unreadableForwards = 0;  // "LocalForward" alone has no separator: not an option at all
       })},
      {{"-o", "LocalForward=", "-D", "1080", "-R", "2222", "server1"}, line([](auto& l) {
         // "LocalForward=" has a separator, so it is an option with an empty value and counts as
         // unreadable, unlike the bare word in the row above.
         l.host = "server1";
         l.forwards = {forward(K::dynamic, "1080"), forward(K::remote, "2222")};
         l.unreadableForwards = 1;
       })},
      {{"-g", "-L", "8080:x:80", "server1"}, line([](auto& l) {
         l.host = "server1";
         l.forwards = {forward(K::local, "*:8080:x:80")};
       })},
      {{"-L", "127.0.0.1:8080:x:80", "-R", "9090:x:90", "-L", "/tmp/a.sock:/tmp/b.sock", "-D", "1080", "-g",
        "server1"},
       line([](auto& l) {
         l.host = "server1";
         l.forwards = {forward(K::local, "127.0.0.1:8080:x:80"), forward(K::remote, "9090:x:90"),
                       forward(K::local, "/tmp/a.sock:/tmp/b.sock"), forward(K::dynamic, "*:1080")};
       })},
      // Jump hosts.
      {{"-J", "me@jump1:22,jump2", "server1"}, line([](auto& l) { l.host = "server1", l.jump = "jump1,jump2"; })},
      {{"-J", "none", "server1"}, line([](auto& l) { l.host = "server1"; })},
      {{"-J", "a", "-J", "ssh://me@b:22/x,,[fe80::2]:22,-bad", "server1"},
       line([](auto& l) { l.host = "server1", l.jump = "b,fe80::2"; })},
      {{"-J", "a", "-o", "ProxyJump=None", "server1"}, line([](auto& l) { l.host = "server1"; })},
      // Kinds of run.
      {{"-O", "exit", "server1"}, line([](auto& l) { l.host = "server1", l.isOneShot = true; })},
      {{"-V"}, line([](auto& l) { l.isOneShot = true; })},
      {{"-G", "server1"}, line([](auto& l) { l.host = "server1", l.isOneShot = true; })},
      {{"-Q", "cipher"}, line([](auto& l) { l.isOneShot = true; })},
      {{"-W", "target:22", "jump1"}, line([](auto& l) { l.host = "jump1", l.isProxy = true; })},
      {{"-w", "0:0", "server1"}, line([](auto& l) { l.host = "server1", l.hasTunnelDevice = true; })},
      {{"-o", "ForkAfterAuthentication=yes", "server1"}, line([](auto& l) { l.host = "server1", l.isInBackground = true; })},
      {{"-f", "-o", "ForkAfterAuthentication=no", "server1"},
       line([](auto& l) { l.host = "server1", l.isInBackground = true; })},
      // Values are consumed, inside a cluster too; a missing value ends the scan.
      {{"-vvv", "-i", "~/.ssh/id_ed25519", "-lme", "-c", "aes128-ctr", "server1"},
       line([](auto& l) { l.host = "server1"; })},
      {{"-Nf", "-p"}, line([](auto& l) { l.hasNoRemoteCommand = true, l.isInBackground = true; })},
      {{"server1", "-i"}, line([](auto& l) { l.host = "server1"; })},
      {{"-o", "NoSeparator", "-o", "", "-o", "   ", "server1"}, line([](auto& l) { l.host = "server1"; })},
      {{"--"}, line([](auto&) {})},
      {{}, line([](auto&) {})},
  };
  for (const auto& c : cases) {
    Args args{"ssh"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    // The brackets keep an empty argument visible in a failure message: -o with an empty value
    // shows as [-o] [].
    for (const auto& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    auto parsed = SSHArguments::parse(args);
    // A failed ASSERT leaves the test function, which protects the dereferences below but also
    // skips the remaining rows.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, c.expected.host);
    EXPECT_EQ(parsed->port, c.expected.port);
    EXPECT_EQ(parsed->jump, c.expected.jump);
    EXPECT_EQ(parsed->forwards, c.expected.forwards);
    // Compares the whole record, to take in what the four checks above do not name, such as the
    // run flags and the unreadable count.
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(SSHCommandLine, SharingMastersAndEmptyLists) {
  // An empty list gives no record at all, while a list with just the program name gives a default
  // record, as the last row of the table above shows.
  EXPECT_EQ(SSHArguments::parse({}), std::nullopt);
  // The expected record has no host or port, although the arguments below contain server1 and 22:
  // neither is taken from a shared connection.
  const auto master = line([](auto& l) { l.hasNoRemoteCommand = true, l.isSharedConnection = true; });
  EXPECT_EQ(SSHArguments::parse({"ssh: /home/me/.ssh/cm-me@server1:22 [mux]"}), master);
  EXPECT_EQ(SSHArguments::parse({"ssh", "-p", "22", "server1", "[mux]"}), master);
  // The marker ends the second argument and is not last in the list, and the forward after it must
  // still be ignored.
  EXPECT_EQ(SSHArguments::parse({"ssh", "server1 [mux]", "-L", "8080:x:80"}), master);
  // "ssh:" needs its space; then the title is the program name and nothing else is read.
  EXPECT_EQ(SSHArguments::parse({"ssh:x", "server1"}), line([](auto& l) { l.host = "server1"; }));
}

TEST(SSHCommandLine, JumpHostsAndDestinations) {
  EXPECT_EQ(SSHArguments::jumpHosts("NONE"), std::nullopt);
  EXPECT_EQ(SSHArguments::jumpHosts(",,"), std::nullopt);
  // Both entries are refused: the first starts with a dash, and the second has nothing after the
  // user part.
  EXPECT_EQ(SSHArguments::jumpHosts("-x,me@"), std::nullopt);
  EXPECT_EQ(SSHArguments::jumpHosts("ssh://u@[::1]:22,h2"), "::1,h2");
  // destination returns the host and writes a port it finds into this record, which the calls
  // below share.
  SSHCommandLine into;
  EXPECT_EQ(SSHArguments::destination("ssh://server1:http", into), "server1");
  EXPECT_EQ(into.port, std::nullopt);
  EXPECT_EQ(SSHArguments::destination("[]", into), std::nullopt);
  EXPECT_EQ(SSHArguments::destination("[", into), std::nullopt);
}

// The argument list as the process table gives it: NUL-separated, a retitled
// process padded with NULs.
Args readCmdline(const std::string& name) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened is not reported here: it
  // reads as no bytes and gives an empty list, which the caller checks for.
  std::ifstream in(std::string(OMBRELITH_FIXTURES_DIR) + "/ssh/" + name, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Args out;
  std::size_t start = 0;
  // The NUL after the last argument adds no empty one. For "ssh", NUL, "-V", NUL the size is 7;
  // start goes from 0 to 4 to 7, and the loop ends with two arguments.
  while (start < bytes.size()) {
    const auto end = bytes.find('\0', start);
    out.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Text after the last NUL is an argument too. The loop must end here, because npos + 1 wraps
    // to 0 and would start over from the first byte.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  // Empty arguments between others are kept. At the end they cannot be told from padding, so they
  // are dropped with it.
  return out;
}

TEST(SSHCommandLine, ProcessTableArgumentLists) {
  struct Case {
    const char* file;
    SSHCommandLine expected;
  };
  const Case cases[] = {
      {"tunnel.cmdline", line([](auto& l) {
         l.host = "bastion.example.com";
         l.forwards = {forward(K::local, "8080:localhost:80"), forward(K::local, "[::1]:5433:db.internal:5432")};
         l.hasNoRemoteCommand = true;
         l.isInBackground = true;
       })},
      {"cleared.cmdline", line([](auto& l) { l.host = "build-01"; })},
      {"mux.cmdline", line([](auto& l) { l.hasNoRemoteCommand = true, l.isSharedConnection = true; })},
      {"proxy.cmdline", line([](auto& l) { l.host = "jump1.example.com", l.isProxy = true; })},
      {"command.cmdline", line([](auto& l) { l.host = "server1", l.hasRemoteCommand = true; })},
  };
  for (const auto& c : cases) {
    const Args args = readCmdline(c.file);
    ASSERT_FALSE(args.empty()) << c.file;
    EXPECT_EQ(SSHArguments::parse(args), c.expected) << c.file;
  }
}

}  // namespace ssh_command_line_tests
}  // namespace ombrelith::core
