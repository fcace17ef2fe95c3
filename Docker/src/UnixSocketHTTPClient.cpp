/*
 * Sends one HTTP/1.1 request to an engine over a Unix socket with libcurl and collects the reply
 * in memory. send() checks its arguments and the deadline before creating a curl handle; during
 * the transfer onHeader() and onBody() fill one Reply on its stack, which also notes why a
 * callback stopped curl. Chunked bodies are decoded by decodeChunks() as they arrive, so the
 * exchange can end at the last chunk. Afterwards those notes and curl's result code become either
 * an HTTPResponse or a DockerError.
 */
#include "Docker/UnixSocketHTTPClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::docker {

namespace {

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

// Nothing but these reaches a request line, so no caller's text can end the
// path early, add a header or change where the request goes.
bool isPlainPath(std::string_view path) {
  // Control characters, spaces and non-ASCII bytes are refused, and so is "#", which would start a
  // fragment that is not sent. "?" and "%" pass, so queries and escapes work.
  if (path.empty() || path.front() != '/') return false;
  return std::all_of(path.begin(), path.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '#'; });
}

// "HTTP/1.x <decimal status> [reason]".
bool isHTTP1StatusLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::vector<std::string_view> fields;
  // Gathers the first two space-separated fields and leaves the rest unread: "HTTP/1.1 200 OK"
  // yields "HTTP/1.1" and "200", while "HTTP/2 200" fails the prefix test below.
  while (fields.size() < 2) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  if (fields.size() < 2 || !fields[0].starts_with("HTTP/1.") || fields[1].empty()) return false;
  return std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; });
}

void initialiseCurlOnce() {
  // Makes threads that send for the first time together wait until curl's global setup has
  // finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange gathers while curl reads the reply.
struct Reply {
  std::map<std::string, std::string> headers;
  std::string body;
  std::size_t received = 0;  // head and body bytes together
  bool tooLarge = false;
  bool badStatusLine = false;
  bool headComplete = false;  // the empty line that ends the (final) head arrived
  // A chunked body arrives undecoded (curl would wait for the trailers) and
  // is decoded here as it comes.
  std::optional<bool> chunked;  // decided at the body's first bytes
  // Holds the chunked body as received, framing included; nextChunk is the offset in it of the
  // first chunk not yet decoded.
  std::string raw;
  std::size_t nextChunk = 0;
  bool chunksComplete = false;
  bool chunksMalformed = false;

  bool take(std::size_t bytes) {
    // Compared by subtraction so that the sum cannot overflow; received never passes the limit
    // because it grows only after this test. With 10 bytes of room, 10 are taken and 11 are
    // refused.
    if (bytes > UnixSocketHTTPClient::maxReplyBytes - received) {
      tooLarge = true;
      return false;
    }
    received += bytes;
    return true;
  }
};

// Returning a count other than the one offered makes curl abort the transfer, which is how this
// callback rejects a reply.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* reply = static_cast<Reply*>(context);
  const std::size_t bytes = size * count;
  if (!reply->take(bytes)) return 0;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    // curl also takes status lines of other HTTP versions; this client
    // speaks HTTP/1.x only, and a line it cannot read ends the exchange.
    if (!isHTTP1StatusLine(line)) {
      reply->badStatusLine = true;
      return 0;
    }
    // An interim reply such as 100 Continue is followed by another head, so completeness starts
    // over with each status line.
    reply->headComplete = false;
  } else if (line == "\r\n" || line == "\n") {
    reply->headComplete = true;
  }
  addHeaderLine(reply->headers, line);
  return bytes;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* reply = static_cast<Reply*>(context);
  const std::size_t bytes = size * count;
  if (!reply->take(bytes)) return 0;  // curl then ends the exchange with a write error
  // By the first body byte the head has been read, so the headers can settle this once for the
  // whole reply.
  if (!reply->chunked) {
    const auto encoding = reply->headers.find("transfer-encoding");
    reply->chunked = encoding != reply->headers.end() && lowered(encoding->second).find("chunked") != std::string::npos;
  }
  if (!*reply->chunked) {
    reply->body.append(data, bytes);
    return bytes;
  }
  // Pieces may end anywhere, even inside a size line, so the bytes are collected and decoding
  // resumes from nextChunk.
  reply->raw.append(data, bytes);
  switch (decodeChunks(reply->raw, reply->nextChunk, reply->body)) {
    case ChunkProgress::incomplete:
      return bytes;
    case ChunkProgress::complete:
      // Ending the transfer here is how curl is told the reply is whole.
      reply->chunksComplete = true;
      return 0;
    case ChunkProgress::malformed:
      reply->chunksMalformed = true;
      return 0;
  }
  return 0;
}

// These deleters let unique_ptr release the curl objects on every return path of send().
struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Prefers the system error number curl recorded; the fallback stands in when curl has none.
std::int32_t osError(CURL* curl, std::int32_t fallback) {
  long errnum = 0;
  if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &errnum) == CURLE_OK && errnum != 0)
    return static_cast<std::int32_t>(errnum);
  return fallback;
}

DockerError timedOut() {
  core::logger("docker", "http")->info("Docker request timed out");
  return DockerError::timedOut();
}

}  // namespace

// Decodes whole chunks from next onwards; next and body move only past complete ones, so the
// caller can add bytes to raw and call again. For "5", CR LF, "hello", CR LF, "0", CR LF the data
// starts at 3, next becomes 3 + 5 + 2 = 10, and the zero size there ends the body. Trailers after
// it are not read.
ChunkProgress decodeChunks(std::string_view raw, std::size_t& next, std::string& body) {
  while (true) {
    const auto lineEnd = raw.find("\r\n", next);
    if (lineEnd == std::string_view::npos) return ChunkProgress::incomplete;
    const auto line = raw.substr(next, lineEnd - next);
    if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return c > 127; })) return ChunkProgress::malformed;
    const auto sizeText = trimmed(line.substr(0, line.find(';')));  // extensions are ignored
    std::uint64_t size = 0;
    // from_chars stops at the first character that is not a hex digit, so the end check below is
    // what rejects "5x". Sizes too large for 64 bits come back as an error.
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    if (sizeText.empty() || ec != std::errc() || end != sizeText.data() + sizeText.size())
      return ChunkProgress::malformed;
    if (size == 0) return ChunkProgress::complete;
    // The first test below rules out huge sizes before size + 2 is computed, which could otherwise
    // wrap to a small number.
    const std::size_t dataStart = lineEnd + 2;
    // The CR LF after the data is skipped unread.
    if (size > raw.size() || raw.size() - dataStart < size + 2) return ChunkProgress::incomplete;
    body.append(raw.substr(dataStart, static_cast<std::size_t>(size)));
    next = dataStart + static_cast<std::size_t>(size) + 2;
  }
}

void addHeaderLine(std::map<std::string, std::string>& headers, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // Each status line discards earlier headers, so after an interim reply only those of the final
    // head remain.
    headers.clear();
    return;
  }
  // Splits at the first colon, so a value may contain more of them. The empty line has none and is
  // skipped. Names are stored in lower case, which the "transfer-encoding" lookup in onBody()
  // relies on, and a repeated name keeps its last value.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers.insert_or_assign(lowered(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
}

// Gives nullopt when the body is not JSON or has no "message" string, so an error reply in another
// form is tolerated.
std::optional<std::string> errorMessage(std::string_view body) {
  auto parsed = core::json::parse(body);
  if (!parsed) return std::nullopt;
  core::json::Decoder decoder;
  core::json::ObjectReader reader(*parsed, decoder);
  auto message = reader.required<std::string>("message");
  if (decoder.failed()) return std::nullopt;
  return message;
}

std::expected<std::string, DockerError> HTTPResponse::successBody() const {
  if (isSuccess()) return body;
  // An unreadable error body becomes an empty message, and describe() then shows the status alone.
  return std::unexpected(DockerError::http(status, errorMessage(body).value_or("")));
}

std::expected<HTTPResponse, DockerError> UnixSocketHTTPClient::send(std::string_view method, std::string_view path,
                                                                    core::Duration timeout) const {
  // Fixes the deadline once, so time spent on the checks counts against the timeout.
  return send(method, path, deadlineAfter(timeout));
}

std::expected<HTTPResponse, DockerError> UnixSocketHTTPClient::send(std::string_view method, std::string_view path,
                                                                    Deadline deadline) const {
  if (socketPath_.size() > maxSocketPathBytes) return std::unexpected(DockerError::socketPathTooLong());
  if (!isPlainPath(path) || method.empty() ||
      !std::all_of(method.begin(), method.end(), [](unsigned char c) { return std::isalpha(c); }))
    return std::unexpected(DockerError::refused());

  // Rounding up turns 0.3 ms into 1. Zero must not reach curl, where a timeout of 0 means no
  // limit, hence the early return.
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
  if (remaining.count() <= 0) return std::unexpected(timedOut());

  initialiseCurlOnce();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(DockerError::cannotConnect(ENOMEM));
  CURL* c = curl.get();

  // The request: "<method> <path> HTTP/1.1", then Host, User-Agent and
  // Accept, "Content-Length: 0" for a POST, and "Connection: close". The
  // engine API takes no body on any request sent here.
  const std::string url = "http://docker" + std::string(path);
  // A string_view need not end in a zero byte, but curl expects a C string.
  const std::string methodText(method);
  curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
  if (method == "POST") list = curl_slist_append(list, "Content-Length: 0");
  list = curl_slist_append(list, "Connection: close");
  // curl keeps only a pointer to the list, so it has to stay alive until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headerList(list);
  if (!list) return std::unexpected(DockerError::cannotConnect(ENOMEM));

  Reply reply;
  // The connection goes to this socket, so the host "docker" in the URL is not looked up and just
  // fills the Host header.
  curl_easy_setopt(c, CURLOPT_UNIX_SOCKET_PATH, socketPath_.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Stops curl from collapsing "/./" and "/../", so the path goes out as it was checked.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // The asterisk matches all hosts, so proxy variables in the environment cannot divert the
  // request.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // Keeps curl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // This changes only the method word and does not switch curl to sending a body, which is why a
  // POST gets its Content-Length header by hand above.
  if (method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodText.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Ombrelith");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  // The cap of 2^30 ms, about 12 days, keeps the value within a 32-bit long.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(remaining.count(), 1L << 30)));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  // Leaves the chunk framing in place for onBody(), which would otherwise look for size lines in
  // data already decoded.
  curl_easy_setopt(c, CURLOPT_HTTP_TRANSFER_DECODING, 0L);

  const CURLcode code = curl_easy_perform(c);
  // Both chunk flags are tested before the result code, because the callback stopped curl in
  // either case and a complete chunked reply is therefore reported as a write error.
  if (reply.chunksMalformed) return std::unexpected(DockerError::malformedResponse());
  if (reply.chunksComplete) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return HTTPResponse{static_cast<int>(status), std::move(reply.headers), std::move(reply.body)};
  }
  switch (code) {
    case CURLE_OK: {
      // curl ends a reply whose head the engine cut short as if it were
      // complete; it is not.
      if (!reply.headComplete) return std::unexpected(DockerError::connectionClosed());
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      return HTTPResponse{static_cast<int>(status), std::move(reply.headers), std::move(reply.body)};
    }
    case CURLE_OPERATION_TIMEDOUT:
      return std::unexpected(timedOut());
    case CURLE_COULDNT_CONNECT:
      return std::unexpected(DockerError::cannotConnect(osError(c, ECONNREFUSED)));
    case CURLE_SEND_ERROR:
      return std::unexpected(DockerError::cannotConnect(osError(c, EPIPE)));
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return std::unexpected(DockerError::connectionClosed());
    case CURLE_RECV_ERROR: {
      // A failing read carries its error number; curl's own complaints about
      // the reply (a bad chunk size line) carry none.
      long errnum = 0;
      curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &errnum);
      if (errnum != 0) return std::unexpected(DockerError::cannotConnect(static_cast<std::int32_t>(errnum)));
      return std::unexpected(DockerError::malformedResponse());
    }
    case CURLE_WRITE_ERROR:
      // These are the refusals made by the callbacks themselves; any other write error is reported
      // with the system's number, or EIO.
      if (reply.tooLarge || reply.badStatusLine) return std::unexpected(DockerError::malformedResponse());
      return std::unexpected(DockerError::cannotConnect(osError(c, EIO)));
    case CURLE_OUT_OF_MEMORY:
      return std::unexpected(DockerError::cannotConnect(ENOMEM));
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP3:
    case CURLE_FILESIZE_EXCEEDED:
      return std::unexpected(DockerError::malformedResponse());
    default:
      // A bad status line counts as a malformed reply whichever code curl chose for it.
      if (reply.badStatusLine) return std::unexpected(DockerError::malformedResponse());
      return std::unexpected(DockerError::cannotConnect(osError(c, EIO)));
  }
}

std::string DockerError::describe() const {
  // std::visit needs an overload for each alternative, so a new kind of error does not compile
  // until it gets its text here.
  struct Describe {
    std::string operator()(const NoEngine&) const { return "no container engine was found"; }
    std::string operator()(const SocketPathTooLong&) const { return "the engine's socket path is too long"; }
    std::string operator()(const CannotConnect& c) const {
      return "cannot reach the engine (errno " + std::to_string(c.errnum) + ")";
    }
    std::string operator()(const TimedOut&) const { return "the engine did not answer in time"; }
    std::string operator()(const ConnectionClosed&) const { return "the engine closed the connection"; }
    std::string operator()(const MalformedResponse&) const { return "the engine's reply cannot be read"; }
    std::string operator()(const Http& h) const {
      // Status 404 with the message "no such container" reads "the engine answered 404: no such
      // container"; an empty message drops the colon too.
      return "the engine answered " + std::to_string(h.status) + (h.message.empty() ? "" : ": " + h.message);
    }
    std::string operator()(const Refused&) const { return "the request was refused before it was sent"; }
  };
  return std::visit(Describe{}, value);
}

std::string EngineError::describe() const {
  if (const auto* d = docker()) return d->describe();
  // Reached when docker() gives null; decoding() is dereferenced unchecked, so one of the two must
  // be set.
  return decoding()->describe();
}

}  // namespace ombrelith::docker
