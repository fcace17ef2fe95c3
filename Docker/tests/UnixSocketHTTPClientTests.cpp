/*
 * Runs the HTTP client over real Unix sockets against a fake engine that answers with scripted
 * bytes and then closes the connection or leaves it open. Most cases go through one helper that
 * starts an engine, sends one GET and hands back the result; tests that look at what was sent keep
 * their own engine. The failing cases pin which error belongs to which situation: unreadable or
 * oversized replies, a connection closed early, a passed deadline, a failed connect, and input
 * rejected before anything is sent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "Docker/UnixSocketHTTPClient.h"
#include "FakeEngine.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::docker {
namespace unix_socket_http_client_tests {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::FakeReply;

// Short deadlines keep the failing cases quick; nothing asserts on how long
// a call took.
constexpr auto shortTimeout = 200ms;

// The engine lives for this one call and is destroyed before `answer`, so capturing the reply by
// reference holds. The result is returned by value and outlives both engine and client.
std::expected<HTTPResponse, DockerError> exchange(const FakeReply& answer, core::Duration timeout = 2s) {
  FakeEngine engine([&](const std::string&) { return answer; });
  return UnixSocketHTTPClient(engine.socketPath()).get("/containers/json?all=1", timeout);
}

TEST(UnixSocketHTTPClient, WritesTheRequestHeadExactly) {
  FakeEngine engine([](const std::string&) { return testing::reply(204, ""); });
  const UnixSocketHTTPClient client(engine.socketPath());
  ASSERT_TRUE(client.get("/containers/json?all=1"));
  ASSERT_TRUE(client.post("/containers/abc/kill"));
  ASSERT_TRUE(client.send("post", "/containers/abc/kill"));
  const auto heads = engine.requests();
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0],
            "GET /containers/json?all=1 HTTP/1.1\r\nHost: docker\r\nUser-Agent: Ombrelith\r\n"
            "Accept: application/json\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(heads[1],
            "POST /containers/abc/kill HTTP/1.1\r\nHost: docker\r\nUser-Agent: Ombrelith\r\n"
            "Accept: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Only the exact method "POST" announces its empty body.
  EXPECT_EQ(heads[2].find("Content-Length"), std::string::npos) << heads[2];
}

// `bytes` is a whole reply in FramesTheBody, but just the chunked body in the zero-size chunk
// test, which adds the head itself and does not check `status`.
struct ReplyCase {
  const char* name;
  std::string bytes;
  int status;
  std::string body;
};

TEST(UnixSocketHTTPClient, FramesTheBody) {
  // Where the body ends depends on the headers: after the announced length (5 bytes of "hello, w"
  // give "hello"), at the zero-size chunk, or at the close when neither header is present. A
  // chunk's size ends at the semicolon, so "4;name=x" reads as 4, and the lower-case
  // "transfer-encoding" must be recognised too.
  const std::vector<ReplyCase> cases{
      {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"extra bytes after the length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, w", 200, "hello"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwiki\r\n0\r\n\r\n", 200, "wiki"},
      {"chunk extension", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n4;name=x\r\nwiki\r\n0\r\n\r\n", 200,
       "wiki"},
      {"until the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it", 200, "all of it"},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
      {"404 with its message", "HTTP/1.1 404 Not Found\r\nContent-Length: 25\r\n\r\n{\"message\":\"No such box\"}", 404,
       "{\"message\":\"No such box\"}"},
  };
  for (const auto& c : cases) {
    auto response = exchange({c.bytes});
    // A 404 also arrives here as a value: an error status is a completed exchange, and turning it
    // into an error is left to successBody.
    ASSERT_TRUE(response) << c.name << ": " << response.error().describe();
    EXPECT_EQ(response->status, c.status) << c.name;
    EXPECT_EQ(response->body, c.body) << c.name;
  }
}

TEST(UnixSocketHTTPClient, ANoContentReplyIsCompleteAtItsHeadWhileTheConnectionStaysOpen) {
  // The engine sends no length and never closes, so a client that read until the close would run
  // into the timeout instead of returning the 204.
  auto response = exchange({"HTTP/1.1 204 No Content\r\n\r\n", /*close=*/false}, shortTimeout);
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->status, 204);
  EXPECT_EQ(response->body, "");
}

TEST(UnixSocketHTTPClient, AChunkedReplyIsCompleteAtItsZeroSizeChunkWhileTheConnectionStaysOpen) {
  // Engines may keep the connection open after the last chunk: what follows
  // the zero-size line (trailers, the closing empty line) is not waited for.
  const std::vector<ReplyCase> cases{
      {"no closing line", "4\r\nwiki\r\n0\r\n", 200, "wiki"},
      {"a trailer still coming", "4\r\nwiki\r\n3\r\npe!\r\n0;end\r\nX-Trailer: a\r\n", 200, "wikipe!"},
      {"everything", "4\r\nwiki\r\n3\r\npe!\r\n0\r\n\r\n", 200, "wikipe!"},
  };
  for (const auto& c : cases) {
    auto response = exchange({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.bytes, /*close=*/false}, 5s);
    ASSERT_TRUE(response) << c.name << ": " << response.error().describe();
    EXPECT_EQ(response->body, c.body) << c.name;
  }
  // Arriving in pieces, the zero-size line still ends it.
  std::string body(100'000, ' ');
  // The letters repeat every 26 bytes, which does not divide 4096, so a piece of the body out of
  // place shows up in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  auto large = testing::chunkedReply(200, body, 4096);
  // Drops the final CR LF, so the reply ends right after its zero-size line.
  large.bytes.resize(large.bytes.size() - 2);
  large.close = false;
  // The qualification is needed: the std::chrono argument brings std::exchange in through
  // argument-dependent lookup, and for a named FakeReply it would be the better match. The other
  // calls pass a braced list, from which std::exchange cannot deduce a type.
  auto response = unix_socket_http_client_tests::exchange(large, 5s);
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->body, body);
}

TEST(UnixSocketHTTPClient, ReadsHeadersLowerCasedAndTrimmed) {
  auto response =
      exchange({"HTTP/1.1 200 OK\r\nApi-Version :\t1.43  \r\nX-Twice: a\r\nx-twice: b\r\nContent-Length: 0\r\n\r\n"});
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->headers.at("api-version"), "1.43");
  // Names that differ only in case share one key, and the later value replaces the earlier one.
  EXPECT_EQ(response->headers.at("x-twice"), "b");
}

TEST(UnixSocketHTTPClient, RefusesUnreadableReplies) {
  // The heads here end with their empty line, so the refusal comes from the content and not from a
  // missing end. A negative length is an error too; it does not fall back to reading until the
  // close.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"HTTP/2 status line", "HTTP/2 200\r\nContent-Length: 0\r\n\r\n"},
      {"no status code", "HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nwiki\r\n0\r\n\r\n"},
      {"bad content length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nwiki"},
  };
  for (const auto& [name, bytes] : cases) {
    auto response = exchange({bytes});
    ASSERT_FALSE(response) << name;
    EXPECT_EQ(response.error(), DockerError::malformedResponse()) << name << ": " << response.error().describe();
  }
}

TEST(UnixSocketHTTPClient, AReplyCutShortIsAClosedConnection) {
  // What arrives is well formed as far as it goes, which separates these cases from malformed
  // ones. The last one announces a chunk of 8 bytes and delivers 7. Partial bodies are dropped,
  // not returned.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"nothing at all", ""},
      {"half a head", "HTTP/1.1 200 OK\r\nContent-Le"},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nwiki"},
      {"chunked cut in the middle", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n[{\"Id\":"},
  };
  for (const auto& [name, bytes] : cases) {
    auto response = exchange({bytes});
    ASSERT_FALSE(response) << name;
    EXPECT_EQ(response.error(), DockerError::connectionClosed()) << name << ": " << response.error().describe();
  }
}

TEST(UnixSocketHTTPClient, AnEngineThatNeverAnswersTimesOutAndIsLoggedOnce) {
  // Has to exist before the exchange, so that the line logged during the call is captured.
  ombrelith::testing::LogCapture log("docker", "http");
  auto response = exchange({"", /*close=*/false}, shortTimeout);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), DockerError::timedOut());
  EXPECT_EQ(log.count("Docker request timed out"), 1u);

  // A head that stops arriving times out the same way.
  response = exchange({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nwiki", /*close=*/false}, shortTimeout);
  ASSERT_FALSE(response);
  // Four of the ten announced body bytes arrived. With the connection still open that is a
  // timeout; the same bytes followed by a close give connectionClosed.
  EXPECT_EQ(response.error(), DockerError::timedOut());
}

TEST(UnixSocketHTTPClient, ADeadlineAlreadyPastSendsNothing) {
  FakeEngine engine([](const std::string&) { return testing::reply(200, "{}"); });
  // `send` takes a point in time where `get` takes a duration, so passing the current time means
  // the deadline has been reached by the time the client looks at it.
  auto response = UnixSocketHTTPClient(engine.socketPath()).send("GET", "/_ping", core::ContinuousClock::now());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), DockerError::timedOut());
  EXPECT_TRUE(engine.requests().empty());
}

TEST(UnixSocketHTTPClient, AReplyBeyondTheCapIsRefused) {
  // Announced at its size, so the fake engine need not hold it all at once:
  // the client stops reading at the cap.
  const std::size_t size = UnixSocketHTTPClient::maxReplyBytes + 1;
  std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  bytes.append(size, 'x');
  // 64 MB through a socket under the sanitizers takes seconds on a busy
  // machine; the deadline only has to be far beyond that.
  auto response = exchange({std::move(bytes)}, 180s);
  ASSERT_FALSE(response);
  // Too large is reported with the same error as unreadable, so callers cannot tell the two apart
  // by it.
  EXPECT_EQ(response.error(), DockerError::malformedResponse());
}

TEST(UnixSocketHTTPClient, AMissingSocketIsNoSuchFile) {
  ombrelith::testing::TestFolder folder;
  // The folder itself exists and just the socket file is absent, which makes connect fail with
  // ENOENT.
  auto missing = UnixSocketHTTPClient((folder / "absent.sock").string()).get("/_ping", shortTimeout);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), DockerError::cannotConnect(ENOENT));
}

TEST(UnixSocketHTTPClient, NothingListeningIsConnectionRefused) {
  ombrelith::testing::TestFolder folder;
  const std::string path = (folder / "closed.sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding creates the socket file. Without it the connect would fail with ENOENT and not with
  // the refusal tested here.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // bound, never listened: the file stays, nothing accepts
  auto response = UnixSocketHTTPClient(path).get("/_ping", shortTimeout);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), DockerError::cannotConnect(ECONNREFUSED));
}

TEST(UnixSocketHTTPClient, SocketPathsAreLimitedTo103Bytes) {
  ombrelith::testing::TestFolder folder;
  // Joining with an empty name leaves a trailing separator, so the letters added next form a file
  // name inside the folder.
  std::string base = (folder / "").string();
  // Pads the path to exactly 103 bytes: a base of 40 bytes gets 63 letters. The base must not be
  // longer than 103, since the subtraction is unsigned.
  const std::string exact = base + std::string(103 - base.size(), 's');
  const std::string tooLong = exact + "s";
  auto atLimit = UnixSocketHTTPClient(exact).get("/_ping", shortTimeout);
  ASSERT_FALSE(atLimit);
  EXPECT_EQ(atLimit.error(), DockerError::cannotConnect(ENOENT));  // tried, nothing there
  auto over = UnixSocketHTTPClient(tooLong).get("/_ping", shortTimeout);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), DockerError::socketPathTooLong());
}

TEST(UnixSocketHTTPClient, RefusesPathsThatAreNotPlain) {
  FakeEngine engine([](const std::string&) { return testing::reply(200, "{}"); });
  const UnixSocketHTTPClient client(engine.socketPath());
  // In turn: empty, no leading slash, a space that would end the target within the request line, a
  // line break that would start a header of its own, a fragment, and bytes outside ASCII.
  for (std::string path : {"", "containers/json", "/a b", "/a\r\nX-Evil: 1", "/a#b", "/caf\xc3\xa9"}) {
    auto response = client.get(path);
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error(), DockerError::refused()) << path;
  }
  // The refusal happens before any request is written, so the engine has seen none of these paths.
  EXPECT_TRUE(engine.requests().empty());
}

TEST(HTTPResponse, SuccessBodyCarriesTheEnginesMessage) {
  EXPECT_EQ(HTTPResponse({200, {}, "[1]"}).successBody(), "[1]");
  EXPECT_EQ(HTTPResponse({404, {}, R"({"message":"No such container: abc"})"}).successBody(),
            std::unexpected(DockerError::http(404, "No such container: abc")));
  // A body that is not JSON, or JSON without a "message" key as below, gives an empty message; the
  // raw body is not passed on, but the status is kept.
  EXPECT_EQ(HTTPResponse({500, {}, "Internal Server Error"}).successBody(),
            std::unexpected(DockerError::http(500, "")));
  EXPECT_EQ(HTTPResponse({409, {}, R"({"msg":"x"})"}).successBody(), std::unexpected(DockerError::http(409, "")));
}

}  // namespace unix_socket_http_client_tests
}  // namespace ombrelith::docker
