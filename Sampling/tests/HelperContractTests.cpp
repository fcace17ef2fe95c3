/*
 * Checks the text that passes between the app's sampling code and its helper: requests, replies
 * with process readings, version, footprints and drive logs, and the signing requirement. Process
 * readings travel as JSON, read by a direct and a generic decoder that must agree, or in a compact
 * one-line form told apart by its first byte. decodeSampleReply and decodeSampleReplyInto take
 * both forms. Tests encode known values and decode them again, or feed raw lines to the decoders,
 * which must tell a failure reported by the helper from a reply that cannot be read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonCoding.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::sampling {
namespace helper_contract_tests {

using namespace std::chrono_literals;

// Tests rely on the order here. The first reading has a newline in its name and the largest 64-bit
// footprint. The second has no path, and its short numeric fields let the compact test patch bytes
// at fixed offsets. Children's time is left out of both and so stays zero.
std::vector<core::ProcessReading> readings() {
  return {
      {4242, 1, 1000, "node\nworker", "/usr/bin/node", core::dateFromReference(787000000.25), 100s,
       std::numeric_limits<std::uint64_t>::max(), 4096, 8192, 0, true, 0},
      {7, 2, 0, "kworker/0:1", std::nullopt, core::dateFromReference(12), {}, 0, 0, 0, 0, false, 0},
  };
}

TEST(HelperContract, SampleReplyRoundTrip) {
  const auto original = readings();
  const std::string line = encodeSampleReply(original);
  // One line on the wire, whatever the process names hold.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // 100 s is 10^20 attoseconds: the high word is 5.
  EXPECT_NE(line.find(R"("cpuTime":[5,7766279631452241920])"), std::string::npos) << line;
  // The figure is 2^64-1 and must be written digit for digit; passing through a double would round
  // it up to 18446744073709551616.
  EXPECT_NE(line.find(R"("footprintBytes":18446744073709551615)"), std::string::npos) << line;
  // The search starts at the second reading's name, so the first reading's path cannot match. A
  // reading without a path leaves the key out instead of writing null.
  EXPECT_EQ(line.find("executablePath", line.find("kworker")), std::string::npos) << line;
  EXPECT_EQ(decodeSampleReply(line), original);

  // No processes is a valid answer and must stay distinct from a decoding failure.
  EXPECT_EQ(decodeSampleReply("[]"), std::vector<core::ProcessReading>{});
}

// The direct writer and reader agree with the generic ones on every reading,
// however odd its texts and figures.
TEST(HelperContract, DirectReplyCodingAgreesWithTheGenericOne) {
  auto odd = readings();
  static constexpr char controls[] = "q\"b\\s/\x01\x1f\x7f\t\r\b\f\0end";
  // The explicit length keeps the NUL inside the name and the "end" after it; building the string
  // from the bare pointer would stop at the NUL. The minus one drops the literal's own terminator.
  odd.push_back({-5, -1, 4294967295u, std::string(controls, sizeof(controls) - 1), "/ü/€/😀",
                 core::dateFromReference(-59000000000.125), std::chrono::nanoseconds(-1234567891), 0,
                 std::numeric_limits<std::uint64_t>::max(), 1, 2, false, 3});
  // The longest duration is about 9.2e27 attoseconds, far beyond 64 bits, so both words of the
  // time are needed. The empty path is present, and must not come back as no path.
  odd.push_back({1, 0, 0, "", "", core::dateFromReference(1e-7), std::chrono::nanoseconds::max(), 5, 6, 7, 8, true, 9});
  // The last value is the children's time, at the opposite limit from the CPU time, so swapping
  // the two fields would show.
  odd.push_back({2, 0, 0, "x", std::nullopt, core::dateFromReference(240000000000.5), std::chrono::nanoseconds::min(),
                 0, 0, 0, 0, true, 0, std::chrono::nanoseconds::max()});
  odd[0].childCPUTime = std::chrono::milliseconds(1500);
  auto direct = encodeSampleReplyDirectly(odd);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->find('\n'), std::string::npos);
  // Crossing the direct writer with the generic reader catches a mistake that the direct writer
  // and reader share, which their own round trip would hide.
  EXPECT_EQ(decodeSampleReplyGenerically(*direct), odd) << *direct;
  EXPECT_EQ(decodeSampleReplyDirectly(*direct), odd) << *direct;
  // The generic writer's text reads the same through the direct reader.
  const std::string generic = core::json::encodeText(odd);
  EXPECT_EQ(decodeSampleReplyDirectly(generic), odd) << generic;

  // Forms the direct reader leaves to the generic one, which reads them as
  // before (or refuses them as before).
  const std::string others[] = {
      " " + *direct,
      *direct + " ",
      "[ ]",
      R"([{"pid":1,"parentPID":0,"uid":0,"name":"\ud83d\ude00","startTime":0,"cpuTime":[0,0],"footprintBytes":0,)"
      R"("diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])",
      R"([{"pid":-0,"parentPID":0,"uid":0,"name":"a","startTime":0,"cpuTime":[0,0],"footprintBytes":0,)"
      R"("diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])",
      R"([{"pid":1,"parentPID":0,"uid":0,"name":"a","startTime":1e300,"cpuTime":[0,0],"footprintBytes":0,)"
      R"("diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])",
      R"([{"pid":2147483648,"parentPID":0,"uid":0,"name":"a","startTime":0,"cpuTime":[0,0],"footprintBytes":0,)"
      R"("diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])",
  };
  for (const auto& line : others) {
    // An empty result means the direct reader declines the line, not that the line is invalid: "[
    // ]" is proper JSON and is still declined.
    EXPECT_FALSE(decodeSampleReplyDirectly(line)) << line;
    // The whole results are compared, so a line refused by the generic reader, such as one whose
    // pid is 2147483648, one past the 32-bit limit, must be refused with the same error.
    EXPECT_EQ(decodeSampleReply(line), decodeSampleReplyGenerically(line)) << line;
  }
  // An older helper's reading, without the children's time, reads directly
  // as the generic reader reads it: with none.
  const std::string older =
      R"([{"pid":1,"parentPID":0,"uid":0,"name":"a","startTime":0,"cpuTime":[0,5],"footprintBytes":0,)"
      R"("diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])";
  auto olderReadings = decodeSampleReplyDirectly(older);
  ASSERT_TRUE(olderReadings);
  EXPECT_EQ(olderReadings->at(0).childCPUTime, core::Duration::zero());
  EXPECT_EQ(decodeSampleReplyGenerically(older), *olderReadings);
}

// Numbers in every shape: the direct reader's quick paths (short decimals,
// digits gathered as they are found) and its exact path for the rest give
// the generic reader's values, bit for bit, and refuse what it refuses.
TEST(HelperContract, DirectReaderReadsNumbersAsTheGenericOne) {
  // Splices the three numbers into the text unquoted and unchecked, so a test can try spellings
  // that are not valid JSON, such as a pid of 01.
  auto line = [](std::string_view pid, std::string_view start, std::string_view footprint) {
    return std::string(R"([{"pid":)") + std::string(pid) + R"(,"parentPID":0,"uid":0,"name":"a","startTime":)" +
           std::string(start) + R"(,"cpuTime":[0,0],"footprintBytes":)" + std::string(footprint) +
           R"(,"diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":true,"wakeups":0}])";
  };
  // The digits taken as one whole number matter here. 4503599627.370496 gives 2^52, which a double
  // holds exactly, while 99999.99999999999 gives 9999999999999999, an odd number above 2^53, which
  // it cannot. Scaling such digits by a power of ten would round twice and could miss the nearest
  // double.
  const char* const starts[] = {
      "787000000.25",
      "-0.5",
      "0.1",
      "0.3",
      "1.5",
      "12",
      "240000000000.1234",
      "4503599627.370496",
      "99999.99999999999",
      "123456789.123456789",
      "0.0000000000000000000001",
      "0.000001234567890123",
      "-0.0",
  };
  for (const char* start : starts) {
    const std::string text = line("1", start, "0");
    auto direct = decodeSampleReplyDirectly(text);
    auto generic = decodeSampleReplyGenerically(text);
    // Both must have a value before the lines below dereference them. None of these spellings may
    // be declined by the direct reader.
    ASSERT_TRUE(direct && generic) << start;
    EXPECT_EQ(core::referenceSeconds(direct->front().startTime), core::referenceSeconds(generic->front().startTime))
        << start;
    EXPECT_EQ(*direct, *generic) << start;
  }
  // Whole numbers at and past their limits.
  const std::pair<const char*, const char*> wholes[] = {
      {"-2147483648", "0"},
      {"2147483647", "18446744073709551615"},
      {"-2147483649", "0"},
      {"1", "18446744073709551616"},
      {"1", "99999999999999999999"},
      {"1", "-1"},
      {"01", "0"},
      {"-0", "0"},
  };
  for (const auto& [pid, footprint] : wholes) {
    const std::string text = line(pid, "0", footprint);
    auto generic = decodeSampleReplyGenerically(text);
    auto direct = decodeSampleReplyDirectly(text);
    SCOPED_TRACE(text);
    // The direct reader may decline a number, but when it does answer, the generic reader must
    // accept the line too and give the same reading.
    if (direct) {
      ASSERT_TRUE(generic);
      EXPECT_EQ(*direct, *generic);
    }
    // Whichever reader ends up doing the work, the caller sees the generic result, refusals
    // included.
    EXPECT_EQ(decodeSampleReply(text), generic);
  }
  // The loop above would also pass if the direct reader declined everything, so this requires it
  // to read the extreme valid values itself.
  EXPECT_TRUE(decodeSampleReplyDirectly(line("-2147483648", "0", "18446744073709551615")));
  // 18446744073709551616 is 2^64. It must be refused, not wrapped round to 0.
  EXPECT_FALSE(decodeSampleReply(line("1", "0", "18446744073709551616")));
}

// The compact form carries every reading the JSON form does, unchanged, on
// one line, and refuses anything that is not exactly that form.
TEST(HelperContract, CompactReplyRoundTripAndRefusals) {
  auto odd = readings();
  // Newlines, escape bytes and a NUL stand side by side, so an escaping step that mishandles
  // neighbouring bytes would change the text or its length.
  static constexpr char controls[] = "q\"b\\\n\x1b\x01\n\n\x1b\0end";
  odd.push_back({-5, -1, 4294967295u, std::string(controls, sizeof(controls) - 1), "/ü/€/😀\n",
                 core::dateFromReference(-59000000000.125), std::chrono::nanoseconds(-1234567891), 0,
                 std::numeric_limits<std::uint64_t>::max(), 1, 2, false, 3});
  odd.push_back({1, 0, 0, "", "", core::dateFromReference(1e-7), std::chrono::nanoseconds::max(), 5, 6, 7, 8, true, 9});
  // Fields whose bytes are the newline and the escape byte.
  odd.push_back({10, 0, 27, "x", std::nullopt, core::dateFromReference(240000000000.5), std::chrono::nanoseconds::min(),
                 0, 0, 0, 0, true, 0, std::chrono::nanoseconds(10)});
  // 27 is 0x1b, the escape byte, so a number needs escaping just as text does. An unescaped 10 in
  // a numeric field would end the line early.
  odd[0].childCPUTime = std::chrono::nanoseconds(27);
  auto line = encodeCompactSampleReply(odd);
  ASSERT_TRUE(line);
  // The first byte is what marks a line as compact, so it has to come before anything else.
  EXPECT_EQ(line->front(), compactSampleReplyMarker);
  EXPECT_EQ(line->find('\n'), std::string::npos);
  EXPECT_EQ(decodeCompactSampleReply(*line), odd);
  EXPECT_EQ(decodeSampleReply(*line), odd);
  // An empty list still encodes to a line, which decodes to no readings and not to an error.
  EXPECT_EQ(decodeSampleReply(*encodeCompactSampleReply({})), std::vector<core::ProcessReading>{});

  // What only JSON can carry is left to it.
  auto notText = readings();
  notText[0].name = "\xff";
  EXPECT_FALSE(encodeCompactSampleReply(notText));
  // The name is made valid again so that the infinite start time alone causes the next refusal.
  notText[0].name = "a";
  notText[0].startTime = core::dateFromReference(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(encodeCompactSampleReply(notText));

  // This reading has no byte that needs escaping before its texts, so the offsets below count real
  // positions. A value containing 10 or 27 would shift them. The 1 in each offset steps over the
  // marker.
  const std::string good = *encodeCompactSampleReply({readings()[1]});
  std::string badFlags = good;
  badFlags[1 + 12] = 4;
  std::string pathWithoutFlag = good;
  pathWithoutFlag[1 + 81] = 1;  // the path's length, with no path said to follow
  std::string badEscape = good;
  badEscape.push_back('\x1b');
  // An escape byte must be followed by a code the reader knows, and "a" is not one. A lone escape
  // byte at the end is tried separately below.
  badEscape.push_back('a');
  std::string notUTF8 = good;
  // With no path, the line ends in the last character of the name. Replacing that byte keeps all
  // lengths right, so the text check alone has to catch it.
  notUTF8.back() = '\xff';
  const std::string malformed[] = {
      good.substr(0, good.size() - 1),
      good + "x",
      good + "\n",
      badFlags,
      pathWithoutFlag,
      badEscape,
      good + "\x1b",
      notUTF8,
  };
  for (const auto& bad : malformed) {
    EXPECT_FALSE(decodeCompactSampleReply(bad)) << ::testing::PrintToString(bad);
    auto decoded = decodeSampleReply(bad);
    // Stops here if decoding succeeded, because error() may be called only on a failed result.
    ASSERT_FALSE(decoded);
    // A damaged compact line is reported as unreadable, not as a failure the helper announced.
    EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::unreadable);
  }

  // An older helper's layout, without the children's time (after cpuTime):
  // read, that time as none; with the newer marker it is malformed.
  auto withChildren = readings()[1];
  // A time other than zero shows that the older layout really drops it: the result at the end has
  // none.
  withChildren.childCPUTime = std::chrono::seconds(3);
  std::string older = *encodeCompactSampleReply({withChildren});
  // The children's time takes 8 bytes, starting 29 bytes after the marker. Cutting them out leaves
  // the older layout.
  older.erase(1 + 29, 8);
  EXPECT_FALSE(decodeCompactSampleReply(older));
  // The marker alone selects the layout, so the same bytes refused above become readable once it
  // is changed.
  older.front() = olderCompactSampleReplyMarker;
  EXPECT_EQ(decodeSampleReply(older), std::vector{readings()[1]});
}

// Decoded into readings kept from an earlier reply, every field of every
// reading is the new reply's: fewer or more readings than were kept, a path
// that comes or goes, texts longer and shorter than the ones they replace,
// names that are not ASCII, and the JSON form after the compact one.
TEST(HelperContract, ReplyDecodedIntoKeptReadingsIsTheFreshDecoding) {
  auto many = readings();
  many.push_back({9, 4242, 1000, "café-ü", "/opt/ünïcode/😀/a-rather-long-program-name", core::dateFromReference(5), 3s,
                  1, 2, 3, 4, true, 5});
  many.push_back({11, 9, 1000, "x", "/y", core::dateFromReference(6), 1s, 0, 0, 0, 0, true, 0});
  auto swapped = many;
  // The first reading loses its path and the second gains one, so a path left from the earlier
  // reply would show.
  std::swap(swapped[0].executablePath, swapped[1].executablePath);
  // Here a long non-ASCII name and the one-letter "x" change places, so one kept string must
  // shrink and the other grow.
  std::swap(swapped[2].name, swapped[3].name);
  swapped[3].pid = 12;
  // The counts go 4, 2, 4, 0, 4, so the kept list shrinks, grows, empties and fills again.
  const std::vector<std::vector<core::ProcessReading>> replies{many, readings(), swapped, {}, many};
  // Declared outside the loop because each reply must be decoded over what the one before it left
  // behind.
  std::vector<core::ProcessReading> kept;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    ASSERT_TRUE(decodeSampleReplyInto(*encodeCompactSampleReply(replies[i]), kept)) << "reply " << i;
    EXPECT_EQ(kept, replies[i]) << "reply " << i;
  }
  // The list still holds four readings, and the JSON form has to cut it to two.
  ASSERT_TRUE(decodeSampleReplyInto(encodeSampleReply(readings()), kept));
  EXPECT_EQ(kept, readings());

  // Invalid UTF-8 past the bytes looked at together is still refused.
  auto odd = many;
  odd[2].name = "a-long-name-then-x";
  std::string line = *encodeCompactSampleReply(odd);
  const auto at = line.find("a-long-name-then-x");
  ASSERT_NE(at, std::string::npos);
  // Index 17 is the final "x" of the 18-byte name, beyond its first 16 bytes. The next byte does
  // not continue a character, and the name's length is unchanged, so nothing but the UTF-8 check
  // can refuse the line.
  line[at + 17] = '\xc3';  // a lead byte with no continuation
  EXPECT_FALSE(decodeCompactSampleReplyInto(line, kept));
  auto decoded = decodeSampleReplyInto(line, kept);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::unreadable);
}

TEST(HelperContract, SampleReplyReadsOtherWritersForms) {
  // Keys in another order, an unknown key, an escaped "/" and a null path.
  const std::string line =
      R"([{"wakeups":3,"isComplete":true,"energyNJ":0,"diskWriteBytes":2,"diskReadBytes":1,"footprintBytes":9,)"
      R"("cpuTime":[0,1500000000000000000],"startTime":0,"executablePath":"\/usr\/bin\/a","name":"a","uid":5,)"
      R"("parentPID":1,"pid":10,"extra":true},)"
      R"({"pid":11,"parentPID":1,"uid":5,"name":"b","executablePath":null,"startTime":1.5,"cpuTime":[0,0],)"
      R"("footprintBytes":0,"diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,"isComplete":false,"wakeups":0}])";
  auto decoded = decodeSampleReply(line);
  ASSERT_TRUE(decoded) << decoded.error().describe();
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0].executablePath, "/usr/bin/a");
  // The words [0,1500000000000000000] are attoseconds: 1.5e18 of them make 1.5 s.
  EXPECT_EQ((*decoded)[0].cpuTime, 1500ms);
  EXPECT_EQ((*decoded)[0].wakeups, 3u);
  // An explicit null reads the same as a missing key: no path.
  EXPECT_EQ((*decoded)[1].executablePath, std::nullopt);
}

TEST(HelperContract, FailedAndUnreadableReplies) {
  // The helper's own failure is told apart from a reply that cannot be read.
  auto failed = decodeSampleReply(encodeErrorReply("process table unreadable"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (HelperReplyError{HelperReplyError::Kind::helperFailed, "process table unreadable"}));

  std::string withoutWakeups = encodeSampleReply(readings());
  // rfind picks the last reading, so the first stays whole. The text cut out is exactly 12
  // characters long, which leaves the JSON well formed with just the key missing.
  withoutWakeups.erase(withoutWakeups.rfind(R"(,"wakeups":0)"), 12);
  const std::string unreadable[] = {
      withoutWakeups,  // one element lacking a key fails the whole array
      "",
      "[",
      "{}",
      R"({"error":3})",
      R"("1.0")",
      "null",
  };
  // The list includes an "error" that is not text and a bare string: neither counts as a failure
  // reported by the helper.
  for (const auto& line : unreadable) {
    auto decoded = decodeSampleReply(line);
    ASSERT_FALSE(decoded) << line;
    EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::unreadable) << line;
  }
}

TEST(HelperContract, RequestsAndVersion) {
  // The footprints request is not in this list because it needs its pids and is refused without
  // them.
  for (auto request : {HelperRequest::sample, HelperRequest::version, HelperRequest::smart})
    EXPECT_EQ(decodeRequest(encodeRequest(request)), request);
  EXPECT_EQ(encodeRequest(HelperRequest::sample), R"({"request":"sample"})");
  // Other keys in a request are ignored, but its name must match exactly: "Sample" with a capital
  // is refused below.
  EXPECT_EQ(decodeRequest(R"({"id":1,"request":"version"})"), HelperRequest::version);
  for (const char* bad :
       {"", "sample", "[]", "{}", R"({"request":3})", R"({"request":"kill"})", R"({"request":"Sample"})"})
    EXPECT_FALSE(decodeRequest(bad)) << bad;

  EXPECT_EQ(decodeVersionReply(encodeVersionReply("0.1.0")), "0.1.0");
  EXPECT_EQ(decodeVersionReply(encodeErrorReply("no")).error().kind, HelperReplyError::Kind::helperFailed);
  EXPECT_EQ(decodeVersionReply("[]").error().kind, HelperReplyError::Kind::unreadable);
}

TEST(HelperContract, FootprintsRequestAndReply) {
  // 2147483647 has ten digits, as many as a 32-bit pid can have, so if this list fits the limit,
  // any allowed list of pids does.
  std::vector<std::int32_t> most(HelperIdentity::maxFootprintPIDs, 2147483647);
  const std::string longest = encodeFootprintRequest(most);
  EXPECT_LE(longest.size(), HelperIdentity::maxRequestBytes) << "the largest request fits a request line";
  EXPECT_EQ(decodeFootprintRequest(longest), most);
  EXPECT_EQ(encodeFootprintRequest(std::vector<std::int32_t>{1, 4242}), R"({"request":"footprints","pids":[1,4242]})");
  EXPECT_EQ(decodeRequest(R"({"pids":[],"request":"footprints"})"), HelperRequest::footprints);
  // One pid over the limit. The encoder still writes it, so the decoder has to refuse it, as the
  // last entry below checks.
  most.push_back(1);
  for (const std::string& bad :
       {std::string(R"({"request":"footprints"})"), std::string(R"({"request":"footprints","pids":4})"),
        std::string(R"({"request":"footprints","pids":[0]})"), std::string(R"({"request":"footprints","pids":[-4]})"),
        std::string(R"({"request":"footprints","pids":[2147483648]})"),
        std::string(R"({"request":"footprints","pids":[4.5]})"),
        std::string(R"({"request":"footprints","pids":["4"]})"), encodeFootprintRequest(most)}) {
    // Naming the request is not enough here: decodeRequest checks the pids too, and refuses zero,
    // negative, fractional and quoted ones.
    EXPECT_FALSE(decodeRequest(bad)) << bad;
    EXPECT_FALSE(decodeFootprintRequest(bad)) << bad;
  }
  EXPECT_FALSE(decodeFootprintRequest(encodeRequest(HelperRequest::sample)));

  // Zero bytes and no figure are different answers, written as 0 and null.
  const std::vector<std::optional<std::uint64_t>> figures{0, std::nullopt, 18446744073709551615u};
  EXPECT_EQ(encodeFootprintReply(figures), "[0,null,18446744073709551615]");
  // The reply carries no pids, so figures are matched by position and the expected count is passed
  // in. Two or four figures for three pids are refused below.
  EXPECT_EQ(decodeFootprintReply(encodeFootprintReply(figures), 3), figures);
  EXPECT_EQ(decodeFootprintReply(encodeErrorReply("no"), 3).error().kind, HelperReplyError::Kind::helperFailed);
  for (const char* bad : {"[0,null]", "[0,null,1,2]", "[0,null,-1]", "[0,null,1.5]", "[0,null,\"1\"]", "{}", "[0,"}) {
    auto decoded = decodeFootprintReply(bad, 3);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::unreadable) << bad;
  }
}

TEST(HelperContract, SmartReplyCarriesEachControllersLogPage) {
  platform::NvmeHealthLog page{};
  // The first, an inner and the last of the page's 512 bytes are set, so a shifted or shortened
  // page would not compare equal.
  page[0] = 0x04;
  page[5] = 17;
  page[511] = 0xff;
  const std::vector<HelperDriveLog> logs = {{"nvme0", page}, {"nvme12", {}}};
  const auto line = encodeSmartReply(logs);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(decodeSmartReply(line), logs);
  EXPECT_EQ(decodeSmartReply("[]"), std::vector<HelperDriveLog>{});
  EXPECT_EQ(decodeSmartReply(encodeErrorReply("no")).error().kind, HelperReplyError::Kind::helperFailed);

  // 1024 hex digits stand for the 512 bytes of a page. The last two cases below have 1022 digits,
  // and 1024 with a "g" among them.
  const std::string zeros(1024, '0');
  for (const std::string& bad : {std::string("{}"), std::string("[1]"), std::string(R"([{"controller":"nvme0"}])"),
                                 R"([{"controller":"sda","log":")" + zeros + R"("}])",
                                 R"([{"controller":"nvme0/../sda","log":")" + zeros + R"("}])",
                                 R"([{"controller":"nvme","log":")" + zeros + R"("}])",
                                 R"([{"controller":"nvme0","log":")" + zeros.substr(2) + R"("}])",
                                 R"([{"controller":"nvme0","log":")" + zeros.substr(1) + R"(g"}])"}) {
    // The controller must be "nvme" followed by a number and nothing more, so another device, a
    // longer path and a missing number each fail even with a valid log.
    auto decoded = decodeSmartReply(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::unreadable) << bad;
  }
}

TEST(HelperIdentity, RequirementPinsIdentifierAnchorAndTeam) {
  EXPECT_EQ(HelperIdentity::machServiceName, HelperIdentity::helperBundleID);
  // The full text is compared because each of its three conditions has to be present and joined by
  // "and"; dropping one would accept more programs.
  EXPECT_EQ(
      HelperIdentity::requirement(HelperIdentity::helperBundleID, "ABCDE12345"),
      R"(identifier "app.ombrelith.helper" and anchor apple generic and certificate leaf[subject.OU] = "ABCDE12345")");
  EXPECT_EQ(
      HelperIdentity::requirement(HelperIdentity::appBundleID, "Z9Y8X7W6V5"),
      R"(identifier "app.ombrelith.Ombrelith" and anchor apple generic and certificate leaf[subject.OU] = "Z9Y8X7W6V5")");
}

// Length is counted in characters. "ÄBCDÉ12345" has ten characters in twelve bytes and passes,
// while five "Ä" fill ten bytes and fail. The combining accent case has ten code points, so it
// fails for the kind of character, not the count.
TEST(HelperIdentity, TeamIDIsTenUnicodeLettersOrNumbers) {
  struct Case {
    const char* what;
    // The view carries its own length, so the NUL case really is ten bytes long; "\000" is a
    // single character followed by "1234".
    std::optional<std::string_view> team;
    bool accepted;
  } cases[] = {
      {"ten letters and digits", "ABCDE12345", true},
      {"lower case", "abcde12345", true},
      {"non-ASCII letters, counted as characters not bytes", "\u00C4BCD\u00C912345", true},
      {"other scripts' digits are numbers", "\u0661\u0662\u0663\u0664\u0665ABCDE", true},
      {"no team", std::nullopt, false},
      {"empty", "", false},
      {"nine", "ABCDE1234", false},
      {"eleven", "ABCDE123456", false},
      {"ten bytes but five characters", "\u00C4\u00C4\u00C4\u00C4\u00C4", false},
      {"a dash", "ABCDE-1234", false},
      {"a blank", "ABCDE 1234", false},
      {"a quote would end the text early", "ABCDE1234\"", false},
      {"a combining accent is not a letter", "ABCDE123E\u0301", false},
      {"invalid UTF-8", "ABCDE1234\xFF", false},
      {"an embedded NUL", std::string_view("ABCDE\0001234", 10), false},
  };
  for (const auto& c : cases) {
    const auto line = HelperIdentity::requirement("app.ombrelith.helper", c.team);
    EXPECT_EQ(line.has_value(), c.accepted) << c.what;
    if (line) {
      // An accepted team appears in the requirement byte for byte, with no change of case or
      // escaping.
      EXPECT_TRUE(line->ends_with("leaf[subject.OU] = \"" + std::string(*c.team) + "\"")) << c.what;
    }
  }
}

}  // namespace helper_contract_tests
}  // namespace ombrelith::sampling
