/*
 * Checks the reader for the values ssh takes with -L, -R and -D, together with the helpers for
 * fields, ports, hosts and paths. A good value is compared as a whole forward, with missing parts
 * as empty optionals; a bad one must give no result, not a partly filled forward. The checks work
 * on text and need no socket or ssh process. The last test separates identity from equality:
 * whether a forward is listening changes what it equals but not its id.
 */
#include <gtest/gtest.h>

#include "Core/Network/SSHForward.h"

namespace ombrelith::core {
namespace ssh_forward_tests {

using K = SSHForward::Kind;
using Text = std::optional<std::string>;
using Port = std::optional<std::uint16_t>;

// Holds the parsed parts of a forward. In a row, {} means the part is absent, which is not the
// same as an empty string.
struct Expected {
  Text bind;
  Port listenPort;
  Text listenSocket;
  Text targetHost;
  Port targetPort;
  Text targetSocket;
};

TEST(SSHForward, ArgumentsThatRead) {
  struct Case {
    K kind;
    std::string text;
    Expected expected;
    bool openToNetwork;
  };
  const std::string host253(253, 'h');
  // A leading colon matters: ":8080:localhost:80" has four fields, and the empty first one becomes
  // the bind address "*", which is open to the network, while "8080:localhost:80" has no bind
  // address and is not open. The \x63 in the accented host is a plain "c", escaped because a bare
  // "c" is a hex digit and would run into \xBC.
  const Case cases[] = {
      {K::local, "8080:localhost:80", {{}, 8080, {}, "localhost", 80, {}}, false},
      {K::local, "*:8080:localhost:80", {"*", 8080, {}, "localhost", 80, {}}, true},
      {K::local, ":8080:localhost:80", {"*", 8080, {}, "localhost", 80, {}}, true},
      {K::local, "0.0.0.0:8080:db.internal:5432", {"0.0.0.0", 8080, {}, "db.internal", 5432, {}}, true},
      {K::local, "192.168.1.5:8080:localhost:80", {"192.168.1.5", 8080, {}, "localhost", 80, {}}, true},
      {K::local, "127.0.0.1:8080:localhost:80", {"127.0.0.1", 8080, {}, "localhost", 80, {}}, false},
      {K::local, "[::1]:8080:[fe80::1]:80", {"::1", 8080, {}, "fe80::1", 80, {}}, false},
      {K::local, "[::]:8080:localhost:80", {"::", 8080, {}, "localhost", 80, {}}, true},
      {K::dynamic, "0.0.0.0:1080", {"0.0.0.0", 1080, {}, {}, {}, {}}, true},
      {K::dynamic, "127.0.0.1:1080", {"127.0.0.1", 1080, {}, {}, {}, {}}, false},
      {K::dynamic, "1080", {{}, 1080, {}, {}, {}, {}}, false},
      {K::dynamic, "LOCALHOST:1080", {"LOCALHOST", 1080, {}, {}, {}, {}}, false},
      {K::dynamic, "*:1080", {"*", 1080, {}, {}, {}, {}}, true},
      {K::remote, "8080", {{}, 8080, {}, {}, {}, {}}, false},
      {K::remote, "0.0.0.0:8080", {"0.0.0.0", 8080, {}, {}, {}, {}}, false},
      {K::remote, "*:8080:localhost:80", {"*", 8080, {}, "localhost", 80, {}}, false},  // listens on the far side
      {K::local, "8080:/tmp/app.sock", {{}, 8080, {}, {}, {}, "/tmp/app.sock"}, false},
      {K::local, "/tmp/a.sock:/tmp/b.sock", {{}, {}, "/tmp/a.sock", {}, {}, "/tmp/b.sock"}, false},
      {K::local, "/tmp/a.sock:db:5432", {{}, {}, "/tmp/a.sock", "db", 5432, {}}, false},
      {K::local, "*:8080:/run/app.sock", {"*", 8080, {}, {}, {}, "/run/app.sock"}, true},
      {K::local, "0:localhost:0", {{}, 0, {}, "localhost", 0, {}}, false},
      {K::local, "65535:localhost:00080", {{}, 65535, {}, "localhost", 80, {}}, false},
      {K::local, "8080:" + host253 + ":80", {{}, 8080, {}, host253, 80, {}}, false},
      {K::local, "8080:b\xC3\xBC\x63her.example:80", {{}, 8080, {}, "b\xC3\xBC\x63her.example", 80, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto f = SSHArguments::forward(c.kind, c.text);
    ASSERT_TRUE(f);
    // Filled by position, so the values must follow the member order of SSHForward. Text cannot
    // tell whether the forward is listening, hence the nullopt at the end.
    const SSHForward expected{c.kind,
                              c.expected.bind,
                              c.expected.listenPort,
                              c.expected.listenSocket,
                              c.expected.targetHost,
                              c.expected.targetPort,
                              c.expected.targetSocket,
                              false,
                              std::nullopt};
    EXPECT_EQ(*f, expected);
    EXPECT_EQ(f->isOpenToNetwork(), c.openToNetwork);
  }
}

TEST(SSHForward, ArgumentsThatDoNotRead) {
  struct Case {
    K kind;
    std::string text;
  };
  // The host of 254 characters is one longer than the longest accepted above, and "1:2:3:4:5" has
  // one field more than a local forward can take.
  const Case cases[] = {
      {K::local, "8080"},                       // a local forward needs a target
      {K::local, "0.0.0.0:8080"},               // only remote forwards take bind:port
      {K::local, "70000:localhost:80"},         // port out of range
      {K::local, "+80:localhost:80"},           // a sign is not a digit
      {K::local, "80:-evil:22"},                // a host may not start with "-"
      {K::local, "80:evil host:22"},            // nor hold a space
      {K::local, "8080:" + std::string(254, 'h') + ":80"},
      {K::local, "8080:localhost:http"},
      {K::local, "a:b:c:d:e"},
      {K::local, "1:2:3:4:5"},
      {K::local, ""},
      {K::local, "8080:app.sock"},  // a socket path needs a "/"
      {K::local, "8080:/tmp/a b.sock"},
      {K::local, "-x:8080:/tmp/a.sock"},  // the bind address must be a host
      {K::remote, "nonsense"},
      {K::remote, "-1"},
      {K::dynamic, "localhost"},
      {K::dynamic, "a:b:1080"},
      {K::dynamic, "0.0.0.0:65536"},
      {K::dynamic, "1080\xFF"},  // invalid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(SSHArguments::forward(c.kind, c.text), std::nullopt) << c.text;
}

TEST(SSHForward, FieldsKeepBracketedColons) {
  using V = std::vector<std::string>;
  // The parentheses around the braced list are needed: without them the preprocessor would split
  // the macro arguments at its commas.
  EXPECT_EQ(SSHArguments::fields("8080:localhost:80"), (V{"8080", "localhost", "80"}));
  EXPECT_EQ(SSHArguments::fields("[::1]:8080:[fe80::1]:80"), (V{"::1", "8080", "fe80::1", "80"}));
  EXPECT_EQ(SSHArguments::fields(":1080"), (V{"", "1080"}));
  EXPECT_EQ(SSHArguments::fields(""), (V{""}));
  EXPECT_EQ(SSHArguments::fields("a:"), (V{"a", ""}));
  EXPECT_EQ(SSHArguments::fields("a[b]:c"), (V{"a[b]", "c"}));  // "[" inside a field is kept
  EXPECT_EQ(SSHArguments::fields("[a:b"), (V{"a:b"}));          // never closed: the rest is one field
}

TEST(SSHForward, Validators) {
  EXPECT_EQ(SSHArguments::port("0"), 0);
  EXPECT_EQ(SSHArguments::port("65535"), 65535);
  EXPECT_EQ(SSHArguments::port("65536"), std::nullopt);
  // This number does not fit in 64 bits, so it must be refused and not wrap round to some valid
  // port.
  EXPECT_EQ(SSHArguments::port("99999999999999999999999"), std::nullopt);
  EXPECT_EQ(SSHArguments::port(""), std::nullopt);
  // Only digits are read here, while the -p option in the command line tests accepts -0 and +23.
  EXPECT_EQ(SSHArguments::port("-0"), std::nullopt);
  EXPECT_EQ(SSHArguments::port("\xD9\xA3"), std::nullopt);  // a non-ASCII digit
  EXPECT_EQ(SSHArguments::bindAddress(""), "*");
  EXPECT_EQ(SSHArguments::bindAddress("*"), "*");
  EXPECT_EQ(SSHArguments::bindAddress("**"), std::nullopt);
  EXPECT_EQ(SSHArguments::host("fe80::1%en0"), "fe80::1%en0");
  EXPECT_EQ(SSHArguments::host("user_1.example-host"), "user_1.example-host");
  EXPECT_EQ(SSHArguments::host("a/b"), std::nullopt);
  EXPECT_EQ(SSHArguments::host(""), std::nullopt);
  // 253 bytes are within the length limit, so the refusal comes from the encoding: each \xC3 opens
  // a two-byte character that is not completed.
  EXPECT_EQ(SSHArguments::host(std::string(253, '\xC3') /* invalid UTF-8 */), std::nullopt);
  // Length counts characters, not bytes: 253 "é" are 506 bytes.
  std::string accented;
  for (int i = 0; i < 253; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(SSHArguments::host(accented), accented);
  EXPECT_EQ(SSHArguments::host(accented + "e"), std::nullopt);
  EXPECT_EQ(SSHArguments::socketPath("~/.ssh/cm-%r@%h:%p"), std::nullopt);  // "@" and ":" are not path characters
  EXPECT_EQ(SSHArguments::socketPath("~/.ssh/cm+%C"), "~/.ssh/cm+%C");
  // The slash counts towards the limit: 1 + 1023 makes the accepted 1024 characters, and the next
  // check has 1025.
  EXPECT_EQ(SSHArguments::socketPath("/" + std::string(1023, 'a')), "/" + std::string(1023, 'a'));
  EXPECT_EQ(SSHArguments::socketPath("/" + std::string(1024, 'a')), std::nullopt);
}

TEST(SSHForward, IdentityAndEquality) {
  auto f = *SSHArguments::forward(K::local, "*:8080:localhost:80");
  // The id joins the kind and six parts with \x1F and leaves absent parts empty, so positions stay
  // fixed. The literal is split before 8080 and 80 because their digits would otherwise be read as
  // part of the hex escape.
  EXPECT_EQ(f.id(), "local\x1F*\x1F" "8080\x1F\x1Flocalhost\x1F" "80\x1F");
  auto listening = f;
  listening.isListening = true;
  EXPECT_EQ(listening.id(), f.id());
  EXPECT_NE(listening, f);
  // Unequal values may share a hash in general. This check holds for these two and shows that the
  // listening state goes into the hash.
  EXPECT_NE(std::hash<SSHForward>{}(listening), std::hash<SSHForward>{}(f));
  SSHForward bare;
  bare.kind = K::remote;
  EXPECT_EQ(bare.id(), "remote\x1F\x1F\x1F\x1F\x1F\x1F");
  EXPECT_EQ(fromString<K>("dynamic"), K::dynamic);
  EXPECT_EQ(fromString<K>("Dynamic"), std::nullopt);
}

}  // namespace ssh_forward_tests
}  // namespace ombrelith::core
