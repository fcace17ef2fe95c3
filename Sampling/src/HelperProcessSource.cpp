/*
 * Reads processes, footprints and drive logs through the helper's socket, and uses the local
 * source for processes and footprints whenever the helper is disabled, unreachable, late or not
 * understood. A pass takes the cached connection out, sends one request, reads one line, decodes
 * it and puts the connection back for the next. The enabled flag, the connection, its epoch and
 * the retry times are shared under mutex_, which is not held during socket traffic. A missed time
 * limit starts a growing pause that a decoded answer ends. Footprints follow the source of the
 * last sampling pass, so they belong after one.
 */
#include "Sampling/HelperProcessSource.h"

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ombrelith::sampling {

// `reader` works on the descriptor that `fd` owns, and members are initialised in declaration
// order, so `fd` has to stay declared first. The reader can hold bytes beyond the last line, which
// is why it lives as long as the connection instead of being made for each request.
struct HelperProcessSource::Connection {
  explicit Connection(core::UniqueFd socket) : fd(std::move(socket)), reader(fd.get()) {}
  core::UniqueFd fd;
  LineReader reader;
  std::string reply;  // the last reply line, whose storage receives the next
};

// Looks at the socket first and then the helper's program, and returns the first failure as text
// for the log. Type is tested before owner; since lstat describes a link itself, a symbolic link
// fails as "not a socket" or "not a regular file" even when its target would pass.
std::expected<void, std::string> checkHelperFiles(const HelperEndpoint& endpoint) {
  struct stat socketStat {};
  if (::lstat(endpoint.socketPath.c_str(), &socketStat) != 0)
    return std::unexpected(fmt::format("{}: {}", endpoint.socketPath.native(), std::strerror(errno)));
  if (!S_ISSOCK(socketStat.st_mode))
    return std::unexpected(fmt::format("{} is not a socket", endpoint.socketPath.native()));
  if (socketStat.st_uid != endpoint.owner)
    return std::unexpected(
        fmt::format("{} is owned by uid {}, not {}", endpoint.socketPath.native(), socketStat.st_uid, endpoint.owner));

  // lstat: a link owned by someone else could be pointed at another program.
  struct stat programStat {};
  if (::lstat(endpoint.helperProgram.c_str(), &programStat) != 0)
    return std::unexpected(fmt::format("{}: {}", endpoint.helperProgram.native(), std::strerror(errno)));
  if (!S_ISREG(programStat.st_mode))
    return std::unexpected(fmt::format("{} is not a regular file", endpoint.helperProgram.native()));
  if (programStat.st_uid != endpoint.owner)
    return std::unexpected(fmt::format("{} is owned by uid {}, not {}", endpoint.helperProgram.native(),
                                       programStat.st_uid, endpoint.owner));
  // Ownership says little about the contents if others may rewrite the file. Mode 0755 passes;
  // 0775 fails because the group's write bit, 020, is set.
  if ((programStat.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(fmt::format("{} is writable by others", endpoint.helperProgram.native()));
  return {};
}

HelperProcessSource::HelperProcessSource(std::unique_ptr<core::ProcessSource> local, HelperEndpoint endpoint)
    : local_(std::move(local)), endpoint_(std::move(endpoint)), log_(core::logger("sampling", "helper")) {}

HelperProcessSource::~HelperProcessSource() = default;

void HelperProcessSource::setEnabled(bool enabled) {
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    // Marks connections that passes have out at this moment as outdated. A pass that left with
    // epoch 3 finds 4 in keep() and drops its connection, even if the helper was disabled and
    // enabled again in between.
    ++epoch_;
    enabled_ = enabled;
    if (!enabled) closing = std::move(connection_);
  }
  // `closing` closes the socket here, outside the lock.
}

bool HelperProcessSource::isEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> HelperProcessSource::sample() {
  // Cleared before anything is tried, so a pass that ends locally or fails leaves it false and
  // later footprints are read locally too.
  lastPassThroughHelper_ = false;
  if (isEnabled())
    if (auto readings = helperReadings()) {
      lastPassThroughHelper_ = true;
      return std::move(*readings);
    }
  return local_->sample();
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> HelperProcessSource::sampleSkippingUsage(
    const std::set<std::int32_t>& skippingUsageFor) {
  // The skipping set reaches only the local source: the sample request has no place for it, so the
  // helper is not told which processes to skip.
  lastPassThroughHelper_ = false;
  if (isEnabled())
    if (auto readings = helperReadings()) {
      lastPassThroughHelper_ = true;
      return std::move(*readings);
    }
  return local_->sampleSkippingUsage(skippingUsageFor);
}

std::expected<void, core::SamplingError> HelperProcessSource::sampleSkippingUsageInto(
    const std::set<std::int32_t>& skippingUsageFor, std::vector<core::ProcessReading>& readings) {
  // A reply that fails partway may already have changed `readings`; the local source is then given
  // that same vector to fill.
  lastPassThroughHelper_ = isEnabled() && helperReadingsInto(readings);
  if (lastPassThroughHelper_) return {};
  return local_->sampleSkippingUsageInto(skippingUsageFor, readings);
}

std::optional<std::vector<core::ProcessReading>> HelperProcessSource::helperReadings() {
  std::vector<core::ProcessReading> readings;
  if (!helperReadingsInto(readings)) return std::nullopt;
  return readings;
}

// Sets no retry time, unlike missed(), so the next pass tries the helper again at once. Resetting
// answeredLogged_ here, as answeredInTime() resets unreachableLogged_, has the log follow changes
// of state rather than repeat itself on each pass.
void HelperProcessSource::unreachable(const std::string& why) {
  if (unreachableLogged_()) log_->info("Helper unreachable: {}", why);
  answeredLogged_.reset();
}

std::expected<std::unique_ptr<HelperProcessSource::Connection>, std::string> HelperProcessSource::connect(
    HelperDeadline deadline) {
  // The file checks speak for the paths at the time they are looked up; the peer check after
  // connecting speaks for the process that really serves this socket. Both must name the
  // endpoint's owner before any request is sent.
  if (auto trusted = checkHelperFiles(endpoint_); !trusted) return std::unexpected(trusted.error());
  auto socket = connectHelperSocket(endpoint_.socketPath, deadline);
  if (!socket) return std::unexpected(socket.error().describe());
  auto peer = peerCredentials(socket->get());
  if (!peer) return std::unexpected(peer.error().describe());
  if (peer->uid != endpoint_.owner)
    return std::unexpected(fmt::format("the socket is served by uid {}, not {}", peer->uid, endpoint_.owner));
  return std::make_unique<Connection>(std::move(*socket));
}

void HelperProcessSource::missed() {
  std::lock_guard lock(mutex_);
  // Copied before the doubling, so that the retry time and the message both name the pause now
  // starting. Misses in a row wait firstWait, then twice that, then four times, up to longestWait.
  const auto wait = nextWait_;
  retryAt_ = endpoint_.now() + wait;
  nextWait_ = std::min(nextWait_ * 2, longestWait);
  if (missedLogged_())
    log_->warn(
        "Helper did not answer within {} ms; reading processes locally and trying it again after {} s, then "
        "less often while it stays silent",
        std::chrono::duration_cast<std::chrono::milliseconds>(endpoint_.timeLimit).count(),
        std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

std::unique_ptr<HelperProcessSource::Connection> HelperProcessSource::exchange(const std::string& request,
                                                                               std::uint64_t& epoch) {
  // One deadline covers connecting, writing, reading and a possible reconnection, so replacing a
  // closed connection does not lengthen the pass.
  const auto deadline = core::ContinuousClock::now() + endpoint_.timeLimit;

  // Take the cached connection out, so that a pass running meanwhile makes
  // its own rather than reading this pass's reply.
  std::unique_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_) return nullptr;
    // During the pause the pass gives up before touching the cached connection, and the caller
    // goes straight to the local source instead of waiting out the time limit again.
    if (retryAt_ && endpoint_.now() < *retryAt_) return nullptr;
    connection = std::move(connection_);
    // Read under the same lock as the connection, so that keep() can tell whether setEnabled() ran
    // since it was taken out.
    epoch = epoch_;
  }

  // The helper drops a connection that stays silent for a few seconds (and
  // one it had no room for), so a kept connection found closed is replaced
  // once within the same pass.
  bool kept = connection != nullptr;
  std::expected<void, HelperIOError> line;
  for (;;) {
    if (!connection) {
      auto made = connect(deadline);
      if (!made) {
        unreachable(made.error());
        return nullptr;
      }
      connection = std::move(*made);
    }
    auto sent = writeAll(connection->fd.get(), request + "\n", deadline);
    if (sent) line = connection->reader.next(connection->reply, HelperIdentity::maxReplyBytes, deadline);
    // The write is judged first: when it fails nothing was read this round, and `line` still holds
    // the result of the round before.
    const HelperIOError* failed = !sent ? &sent.error() : !line ? &line.error() : nullptr;
    // Only a kept connection found closed earns a second try, and `kept` is cleared with it, so
    // the loop runs twice at most. A time-out is not retried because the shared deadline is
    // already spent.
    if (failed && kept && failed->kind == HelperIOError::Kind::closed) {
      connection.reset();
      kept = false;
      continue;
    }
    if (!sent) {
      if (sent.error().kind == HelperIOError::Kind::timedOut)
        missed();
      else
        unreachable(sent.error().describe());
      return nullptr;
    }
    break;
  }
  if (!line) {
    // Only a time-out starts the pause. An overlong line or a closed connection costs this pass
    // alone, and the next one connects anew.
    if (line.error().kind == HelperIOError::Kind::tooLong)
      log_->error("Helper sent unreadable data: {}", line.error().describe());
    else if (line.error().kind == HelperIOError::Kind::timedOut)
      missed();
    else
      unreachable(line.error().describe());
    return nullptr;  // the connection is closed with `connection`
  }
  return connection;
}

void HelperProcessSource::keep(std::unique_ptr<Connection> connection, std::uint64_t epoch) {
  // A connection with more bytes waiting than the reply is out of step.
  if (connection->reader.hasPending()) return;
  std::lock_guard lock(mutex_);
  // Another pass may have put its own connection back first, and just one is cached. A connection
  // that is not stored closes when the parameter goes away, after the lock is released.
  if (enabled_ && epoch == epoch_ && !connection_) connection_ = std::move(connection);
}

// Called once a reply has been decoded, so a prompt but unreadable answer does not end the pause
// or reset its length.
void HelperProcessSource::answeredInTime() {
  unreachableLogged_.reset();
  std::lock_guard lock(mutex_);
  if (retryAt_) log_->info("Helper answers in time again");
  retryAt_.reset();
  nextWait_ = firstWait;
  missedLogged_.reset();
}

bool HelperProcessSource::helperReadingsInto(std::vector<core::ProcessReading>& readings) {
  std::uint64_t epoch = 0;
  auto connection = exchange(encodeRequest(HelperRequest::sample), epoch);
  if (!connection) return false;
  // Decoding has to come before keep(), which takes the connection away and the reply text with
  // it. The connection is offered back even if decoding fails: a whole line was read, so the
  // stream is still in step.
  auto decoded = decodeSampleReplyInto(connection->reply, readings);
  keep(std::move(connection), epoch);

  if (!decoded) {
    // A helper that reports its own failure is the normal way to ask for a
    // local pass; only a reply that cannot be read is logged.
    if (decoded.error().kind == HelperReplyError::Kind::unreadable)
      log_->error("Helper sent unreadable data: {}", decoded.error().describe());
    return false;
  }
  if (answeredLogged_()) log_->info("Processes read through the helper");
  answeredInTime();
  return true;
}

bool HelperProcessSource::helperFootprints(std::span<const std::int32_t> pids,
                                           std::vector<std::optional<std::uint64_t>>& bytes) {
  bytes.clear();
  // The helper refuses longer lists, so the pids go in parts, each with a time limit of its own.
  // With a limit of 100, 250 pids would go as 100, 100 and 50. The parts are appended in order,
  // keeping bytes[i] with pids[i]. If a later part fails, `bytes` still holds the earlier ones,
  // and false tells the caller not to use them.
  for (std::size_t from = 0; from < pids.size(); from += HelperIdentity::maxFootprintPIDs) {
    const auto part = pids.subspan(from, std::min(HelperIdentity::maxFootprintPIDs, pids.size() - from));
    std::uint64_t epoch = 0;
    auto connection = exchange(encodeFootprintRequest(part), epoch);
    if (!connection) return false;
    auto decoded = decodeFootprintReply(connection->reply, part.size());
    keep(std::move(connection), epoch);
    if (!decoded) {
      if (decoded.error().kind == HelperReplyError::Kind::unreadable)
        log_->error("Helper sent unreadable data: {}", decoded.error().describe());
      return false;
    }
    bytes.insert(bytes.end(), decoded->begin(), decoded->end());
  }
  answeredInTime();
  return true;
}

void HelperProcessSource::proportionalFootprints(std::span<const std::int32_t> pids,
                                                 std::vector<std::optional<std::uint64_t>>& bytes) {
  // From where the last pass's readings came: the helper reads every user's
  // processes, the local source only its own user's.
  if (lastPassThroughHelper_ && isEnabled() && helperFootprints(pids, bytes)) return;
  local_->proportionalFootprints(pids, bytes);
}

std::optional<std::vector<HelperDriveLog>> HelperProcessSource::driveLogs() {
  if (!isEnabled()) return std::nullopt;
  // Uses a connection and time limit of its own, apart from the cached connection and the retry
  // pause: a slow drive reading neither holds up a sampling pass nor counts as a miss. The
  // connection closes on return.
  const auto deadline = core::ContinuousClock::now() + smartTimeLimit;
  auto connection = connect(deadline);
  if (!connection) {
    unreachable(connection.error());
    return std::nullopt;
  }
  auto sent = writeAll((*connection)->fd.get(), encodeRequest(HelperRequest::smart) + "\n", deadline);
  if (!sent) return std::nullopt;
  auto line = (*connection)->reader.next(HelperIdentity::maxReplyBytes, deadline);
  if (!line) return std::nullopt;
  auto logs = decodeSmartReply(*line);
  if (!logs) {
    if (logs.error().kind == HelperReplyError::Kind::unreadable)
      log_->error("Helper sent unreadable data: {}", logs.error().describe());
    return std::nullopt;
  }
  return std::move(*logs);
}

platform::NvmeLogRead nvmeLogReadThroughHelper(std::shared_ptr<HelperProcessSource> helper) {
  // Held through a shared pointer, so copies of the returned callable share one answer and one
  // lock.
  struct Asked {
    std::mutex mutex;
    std::optional<core::ContinuousClock::time_point> at;
    std::vector<HelperDriveLog> logs;
  };
  auto asked = std::make_shared<Asked>();
  return [helper = std::move(helper),
          asked](const platform::NvmeController& controller) -> std::optional<platform::NvmeHealthLog> {
    if (auto own = platform::readNvmeHealthLogFromDevice(controller)) return own;
    if (!helper) return std::nullopt;
    // Held during the request as well, so controllers asked about at the same time wait for one
    // answer instead of each sending a request.
    std::lock_guard lock(asked->mutex);
    const auto now = core::ContinuousClock::now();
    // One reading serves every controller of one health pass.
    if (!asked->at || now - *asked->at > std::chrono::seconds(1)) {
      // A failure is stored as an empty list and also stands for the second, so a silent helper is
      // not asked once per controller. The time is the one taken before the request: after asking
      // at 10.0 s, a call at 10.6 s reuses the logs and one at 11.2 s asks again.
      asked->logs = helper->driveLogs().value_or(std::vector<HelperDriveLog>{});
      asked->at = now;
    }
    for (const auto& log : asked->logs)
      if (log.controller == controller.name) return log.log;
    return std::nullopt;
  };
}

}  // namespace ombrelith::sampling
