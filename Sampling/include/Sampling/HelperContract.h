#pragma once

// What the app and the privileged helper agree on: the names under which the
// helper is installed and reached, and the messages they exchange.
//
// The helper is a root service started by systemd when a client connects to
// its socket ("app.ombrelith.helper.socket" listening on
// /run/ombrelith/helper.sock, which starts "app.ombrelith.helper.service").
// Running as root it reads every process completely, which the app cannot.
//
// Who may talk to it. Process readings of every user are private, so the
// socket is not open to every local user: it is mode 0660, owned by root and
// the group "ombrelith" (created from the shipped sysusers.d entry). Users who
// run Ombrelith with the helper are added to that group by an administrator
// (`usermod -aG ombrelith <user>`). On every connection the helper also
// checks the peer itself: its user must be root or in that group, and the
// program it runs (/proc/<pid>/exe, read through a pidfd of the peer) must be
// the installed Ombrelith program. The group is the boundary: the program is
// read when the helper checks, so a member's process can connect and then
// exec the Ombrelith program, and the program check is only a second line.
// The app in turn trusts the helper only when the socket and the helper
// program are owned by root, the program is not writable by anyone else, and
// the process at the other end of the socket runs as root.
//
// Protocol. A client connects, then sends requests one at a time over the
// same connection, each followed by exactly one reply:
//   - a request is one line: a compact JSON object {"request":"sample"},
//     {"request":"version"}, {"request":"smart"} or
//     {"request":"footprints","pids":[<pid>,...]}, ended by "\n", at most
//     maxRequestBytes long;
//   - a reply is one line ended by "\n", at most maxReplyBytes, compact JSON
//     but for the sample reply's compact form:
//       "sample"  -> the readings, one per process, in the compact form
//                    (starting with compactSampleReplyMarker, laid out as
//                    HelperCompactReply.cpp describes) or, for readings that
//                    form cannot carry (a text that is not UTF-8), as an
//                    array of ProcessReading (the ProcessReading JSON form:
//                    fourteen keys, "executablePath" left out when absent,
//                    "childCPUTime" read as zero when absent,
//                    "startTime" in seconds since 2001-01-01 UTC, "cpuTime" as
//                    [high, low] attoseconds); the app reads both;
//       "version" -> a JSON string, the helper's build version ("0" when it
//                    has none);
//       "footprints" -> an array as long as "pids" (at most
//                    maxFootprintPIDs, each from 1 to 2^31 - 1): for each pid
//                    the process's proportional anonymous footprint in bytes
//                    (Pss_Anon + SwapPss of its smaps_rollup, which the app
//                    may not read for another user's process), or null where
//                    it could not be read (ended, hidden from the client, or a
//                    kernel without the figure);
//       "smart"   -> an array of {"controller":"nvme0","log":"<1024 hex
//                    digits>"}: the NVMe health log page (512 bytes) of every
//                    controller whose log the helper could read, in
//                    controller order; the app cannot open the devices itself;
//       a failure -> an object {"error":"<why>"}: the process table could not
//                    be read, the request was not understood, or the peer was
//                    refused or found no free place ("busy": each user may
//                    hold two connections) and the helper closes it.
// A "sample" or "smart" repeated within half a second on one connection is
// answered with the previous reply again, a footprint read within the last
// half second is answered again without reading, and a connection is closed
// after a few minutes however busy it is: the client then connects again.
// No readings (the compact form's marker alone, or an empty array) is a real
// answer (no processes); a failed read is always an error object, never an
// empty answer, so the app can fall back to reading the processes itself. Replies contain no raw newline: compact JSON
// escapes every control character inside texts, and the compact form escapes its newline bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Records/ProcessReading.h"
#include "Platform/NvmeHealth.h"

namespace ombrelith::sampling {

struct HelperIdentity {
  // The service's name: the prefix of both unit names.
  static constexpr std::string_view serviceName = "app.ombrelith.helper";
  // The socket unit, whose state tells whether the helper is installed and enabled.
  static constexpr std::string_view socketUnit = "app.ombrelith.helper.socket";
  static constexpr std::string_view serviceUnit = "app.ombrelith.helper.service";
  static constexpr std::string_view socketPath = "/run/ombrelith/helper.sock";
  // The group whose members may connect.
  static constexpr std::string_view socketGroup = "ombrelith";
  // Where this build installs the two programs: under the install prefix
  // it was configured with, as the helper's service unit names them.
  static std::string_view installedApp();
  static std::string_view installedHelper();

  // Room for a footprints request of maxFootprintPIDs pids of ten digits.
  static constexpr std::size_t maxRequestBytes = 16 * 1024;
  static constexpr std::size_t maxFootprintPIDs = 1024;
  static constexpr std::size_t maxReplyBytes = std::size_t{64} << 20;

  // The names a signed build registers and pins: the service the helper
  // listens on (the same text as the helper's own identifier), the daemon's
  // property list, and the identifiers the helper requires of the app and
  // the app of the helper.
  static constexpr std::string_view machServiceName = serviceName;
  static constexpr std::string_view plistName = "app.ombrelith.helper.plist";
  static constexpr std::string_view appBundleID = "app.ombrelith.Ombrelith";
  static constexpr std::string_view helperBundleID = "app.ombrelith.helper";

  // The code-signing requirement that pins a peer: its signing identifier, a
  // certificate chain ending in the platform vendor's generic anchor, and the
  // developer team in the leaf certificate's organisational unit:
  //   identifier "<identifier>" and anchor apple generic and certificate leaf[subject.OU] = "<team>"
  // Nothing when there is no team identifier or it is not exactly ten
  // characters (Unicode code points), each a Unicode letter or number; that
  // form also keeps quotes and other requirement syntax out of the line.
  //
  // Nothing on Linux evaluates this line: the helper checks its peer by user
  // and group and by the program behind /proc/<pid>/exe, and the app checks
  // the socket's and the helper's owners (see above). It is kept so that both
  // programs build the same line from the same team identifier where code
  // signatures are checked.
  static std::optional<std::string> requirement(std::string_view identifier, std::optional<std::string_view> teamID);
};

enum class HelperRequest { sample, version, smart, footprints };

// One NVMe controller's health log page as the helper read it.
struct HelperDriveLog {
  std::string controller;  // "nvme0"
  platform::NvmeHealthLog log{};
  friend bool operator==(const HelperDriveLog&, const HelperDriveLog&) = default;
};

// A reply that does not carry what was asked for.
struct HelperReplyError {
  enum class Kind {
    helperFailed,  // the helper answered with an error object
    unreadable,    // the reply is not valid JSON of the expected form
  };
  Kind kind = Kind::unreadable;
  std::string detail;  // the helper's message, or what was wrong with the reply

  std::string describe() const;
  friend bool operator==(const HelperReplyError&, const HelperReplyError&) = default;
};

// The request line, without its ending "\n".
std::string encodeRequest(HelperRequest request);
// Reads one request line (the "\n" already removed); the error says why not.
// A footprints request is read only with its pids.
std::expected<HelperRequest, std::string> decodeRequest(std::string_view line);

// The footprints request for `pids` (at most maxFootprintPIDs), and its pids
// read back; the error says why a line is not such a request.
std::string encodeFootprintRequest(std::span<const std::int32_t> pids);
std::expected<std::vector<std::int32_t>, std::string> decodeFootprintRequest(std::string_view line);
// Its reply; reading one needs the number of pids asked, which it must match.
std::string encodeFootprintReply(const std::vector<std::optional<std::uint64_t>>& footprints);
std::expected<std::vector<std::optional<std::uint64_t>>, HelperReplyError> decodeFootprintReply(std::string_view line,
                                                                                                std::size_t asked);

// Reply lines, without their ending "\n". encodeSampleReply writes the JSON
// form.
std::string encodeSampleReply(const std::vector<core::ProcessReading>& readings);
std::string encodeVersionReply(std::string_view version);
std::string encodeErrorReply(std::string_view message);
std::string encodeSmartReply(const std::vector<HelperDriveLog>& logs);

// Either form of the sample reply.
std::expected<std::vector<core::ProcessReading>, HelperReplyError> decodeSampleReply(std::string_view line);
// The same into readings the caller keeps (see decodeCompactSampleReplyInto);
// after an error `readings` holds anything.
std::expected<void, HelperReplyError> decodeSampleReplyInto(std::string_view line,
                                                            std::vector<core::ProcessReading>& readings);

// The sample reply's compact form, which the helper sends: nothing when a
// reading cannot be written that way (a text that is not UTF-8, a start far
// outside years 1 to 9999) or when the line is not exactly that form. A
// helper built before the readings carried their reaped children's time
// wrote the older marker and layout, which are still read (that time as 0).
inline constexpr char compactSampleReplyMarker = '\x02';
inline constexpr char olderCompactSampleReplyMarker = '\x01';
inline bool isCompactSampleReply(std::string_view line) {
  return !line.empty() && (line.front() == compactSampleReplyMarker || line.front() == olderCompactSampleReplyMarker);
}
std::optional<std::string> encodeCompactSampleReply(const std::vector<core::ProcessReading>& readings);
std::optional<std::vector<core::ProcessReading>> decodeCompactSampleReply(std::string_view line);
// The same into readings the caller keeps, reusing their storage: false, with
// `readings` holding anything, when the line is not exactly that form.
bool decodeCompactSampleReplyInto(std::string_view line, std::vector<core::ProcessReading>& readings);

// The sample reply's own form, written and read without a JSON document (the
// two functions above use them first): nothing when a reading cannot be
// written that way, or when the line is not exactly that form (other key
// orders, spaces, escapes of surrogates), which the generic path then takes.
std::optional<std::string> encodeSampleReplyDirectly(const std::vector<core::ProcessReading>& readings);
std::optional<std::vector<core::ProcessReading>> decodeSampleReplyDirectly(std::string_view line);
// The generic reader alone, which every line the direct one reads must
// agree with (tests and the fuzz target check it).
std::expected<std::vector<core::ProcessReading>, HelperReplyError> decodeSampleReplyGenerically(std::string_view line);
std::expected<std::string, HelperReplyError> decodeVersionReply(std::string_view line);
// Every element must name a controller "nvme<number>" and carry exactly 1024
// hex digits; anything else makes the whole reply unreadable.
std::expected<std::vector<HelperDriveLog>, HelperReplyError> decodeSmartReply(std::string_view line);

}  // namespace ombrelith::sampling

template <>
struct ombrelith::core::EnumCases<ombrelith::sampling::HelperRequest> {
  static constexpr std::array<std::pair<ombrelith::sampling::HelperRequest, std::string_view>, 4> values{{
      {ombrelith::sampling::HelperRequest::sample, "sample"},
      {ombrelith::sampling::HelperRequest::version, "version"},
      {ombrelith::sampling::HelperRequest::smart, "smart"},
      {ombrelith::sampling::HelperRequest::footprints, "footprints"},
  }};
};
