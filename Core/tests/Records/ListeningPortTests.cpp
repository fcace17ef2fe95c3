/*
 * Checks the record of a process listening on a TCP port: its JSON form, the values it refuses,
 * and its identity string. Each test starts from a fresh sample(), changes one thing and compares,
 * so the effect of a single field can be seen.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/ListeningPort.h"

namespace ombrelith::core {
namespace listening_port_tests {

// An IPv6 record with every field filled in, including the optional working directory.
ListeningPort sample() { return ListeningPort{4242, 3000, ListeningPort::Transport::tcp6, "::1", "/home/dev/site"}; }

TEST(ListeningPort, RoundTripsInFieldOrder) {
  auto p = sample();
  EXPECT_EQ(json::encodeText(p),
            R"({"pid":4242,"port":3000,"transport":"tcp6","address":"::1","workingDirectory":"/home/dev/site"})");
  EXPECT_EQ(json::decodeText<ListeningPort>(json::encodeText(p)), p);

  // Without a working directory the key is left out and reads back absent.
  p.workingDirectory.reset();
  EXPECT_EQ(json::encodeText(p), R"({"pid":4242,"port":3000,"transport":"tcp6","address":"::1"})");
  EXPECT_EQ(json::decodeText<ListeningPort>(json::encodeText(p)), p);
}

TEST(ListeningPort, PortsCoverSixteenBitsExactly) {
  // Both ends of the unsigned 16-bit range are valid, port 0 included.
  for (int port : {0, 65535}) {
    auto v = json::encode(sample());
    v["port"] = port;
    auto decoded = json::decode<ListeningPort>(v);
    ASSERT_TRUE(decoded) << port;
    EXPECT_EQ(decoded->port, port);
  }
}

TEST(ListeningPort, BadRecordsFailWhole) {
  struct Case {
    const char* what;
    std::function<void(json::Value&)> damage;
  };
  // Port 65536 would turn into 0 and -1 into 65535 if simply narrowed to 16 bits, so the range has
  // to be checked first. Transports must match their spelling exactly. The working directory may
  // be missing, but a number in its place still fails the record.
  const Case cases[] = {
      {"port 65536", [](json::Value& v) { v["port"] = 65536; }},
      {"negative port", [](json::Value& v) { v["port"] = -1; }},
      {"udp transport", [](json::Value& v) { v["transport"] = "udp4"; }},
      {"transport in capitals", [](json::Value& v) { v["transport"] = "TCP4"; }},
      {"missing transport", [](json::Value& v) { v.erase("transport"); }},
      {"missing pid", [](json::Value& v) { v.erase("pid"); }},
      {"missing address", [](json::Value& v) { v.erase("address"); }},
      {"address as a number", [](json::Value& v) { v["address"] = 127; }},
      {"working directory as a number", [](json::Value& v) { v["workingDirectory"] = 1; }},
  };
  for (const auto& c : cases) {
    // Each case damages its own copy, so exactly one thing is wrong at a time.
    auto v = json::encode(sample());
    c.damage(v);
    EXPECT_FALSE(json::decode<ListeningPort>(v)) << c.what;
  }
}

TEST(ListeningPort, IdentityJoinsPidTransportAndPort) {
  EXPECT_EQ(sample().id(), "4242:tcp6:3000");
  auto v4 = sample();
  v4.transport = ListeningPort::Transport::tcp4;
  EXPECT_NE(v4.id(), sample().id());
  auto otherAddress = sample();
  // The address is not part of the identity. One process listening on the same port at "::1" and
  // "::" gives two unequal records with the same id, so the id alone cannot tell them apart.
  otherAddress.address = "::";
  EXPECT_EQ(otherAddress.id(), sample().id());
  EXPECT_NE(otherAddress, sample());

  EXPECT_EQ(fromString<ListeningPort::Transport>("tcp4"), ListeningPort::Transport::tcp4);
  // Parsing does not trim: a trailing space makes the name unknown, which gives an empty result.
  EXPECT_EQ(fromString<ListeningPort::Transport>("tcp4 "), std::nullopt);
  EXPECT_EQ(std::hash<ListeningPort>{}(sample()), std::hash<ListeningPort>{}(sample()));
}

}  // namespace listening_port_tests
}  // namespace ombrelith::core
