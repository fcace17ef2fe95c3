/*
 * Checks that Mac diagnostic reports become typed values and that malformed ones are refused.
 * Fixtures go through the general entry point with a path and the file's text, while the refusal
 * tests mostly call the reader for one format with a text spoiled in a chosen place. A refusal
 * shows as an empty list or an empty optional rather than an exception. Dates are compared as
 * instants, so a text with an offset is set against its Unix seconds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Slowdown/MacReport.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace mac_report_parser_tests {

// The parser gets the path and the text separately. The path matters beyond reading: ids are built
// from it, and a ".panic" ending can decide the kind.
std::vector<MacReport> parsedFixture(const std::string& name) {
  const auto path = std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "reports" / name;
  return MacReportParser::file(path.string(), testing::TestFolder::read(path));
}

// Dereferences the optional unchecked, so the text must be a date the parser accepts; a refused
// one would be undefined behaviour, not a failed expectation.
Date reportAt(const char* text) { return *MacReportParser::reportDate(text); }

TEST(MacReportParser, ReadsEachKindOfReportFile) {
  auto reports = parsedFixture("disk_writes.diag");
  ASSERT_EQ(reports.size(), 1u);
  // The kind is a variant, so wrapping the expected value compares the alternative as well as its
  // numbers: the bytes written, then the seconds they took.
  EXPECT_EQ(reports[0].kind, MacReport::Kind(MacReport::DiskWrites{2'147'480'000, 3586}));
  EXPECT_EQ(reports[0].process, "photoanalysisd");
  EXPECT_EQ(reports[0].ownerBundleID, "com.apple.photoanalysisd");
  EXPECT_EQ(reports[0].at, ReferenceClock::fromUnixSeconds(1714551072.345));
  EXPECT_EQ(reports[0].id, reports[0].path);

  reports = parsedFixture("cpu_usage.diag");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, MacReport::Kind(MacReport::CPU{90, 113}));
  EXPECT_EQ(reports[0].process, "node") << "the first of two Command lines";
  EXPECT_EQ(reports[0].at, ReferenceClock::fromUnixSeconds(1714662001.12));

  reports = parsedFixture("wakeups.diag");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, MacReport::Kind(MacReport::Wakeups{45001, 300}));

  reports = parsedFixture("memory_kill.ips");
  ASSERT_EQ(reports.size(), 2u) << "priority 0 and other reasons are passed over";
  EXPECT_EQ(reports[0].process, "Safari");
  // One file yields two reports here, so the bare path could not tell them apart; the part after
  // "#" does.
  EXPECT_TRUE(reports[0].id.ends_with(".ips#501"));
  EXPECT_TRUE(reports[1].id.ends_with(".ips#612"));
  EXPECT_EQ(reports[1].at, reportAt("2024-05-04 09:30:00.00 +0100"));

  reports = parsedFixture("kernel.ips");
  ASSERT_EQ(reports.size(), 1u);
  // A reference into reports[0], so it is valid just until reports is assigned again for the next
  // fixture. std::get throws if the report is of another kind.
  const auto& summary = std::get<MacReport::Panic>(reports[0].kind).summary;
  EXPECT_EQ(summary.size(), 160u);
  EXPECT_TRUE(summary.starts_with("panic(cpu 2 caller"));

  // No bug type, but a ".panic" file whose body is plain text.
  reports = parsedFixture("Kernel-2024-05-06.panic");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind,
            MacReport::Kind(MacReport::Panic{"panic(cpu 0 caller 0xfffffe0011111111): Kernel trap at 0x0000, type "
                                             "14=page fault"}));
}

TEST(MacReportParser, ResourceReportRefusals) {
  const std::string head = "Date/Time: 2024-05-01 10:11:12 +0200\nEvent: disk writes\n";
  struct ResourceCase {
    std::string text;
    std::optional<MacReport::Kind> kind;
  };
  // Apart from the first row, each row breaks one thing: a duration without digits, no duration,
  // no space before the unit, a number that is not finite, wakeups without a time span, an unknown
  // event, a date without a time.
  const ResourceCase cases[] = {
      {head + "Writes caused: 512 bytes\nWrites duration: 10s", MacReport::DiskWrites{512, 10}},
      {head + "Writes caused: 1.5 GB\nWrites duration: s", std::nullopt},
      {head + "Writes caused: 1.5 GB", std::nullopt},
      {head + "Writes caused: 1.5GB\nWrites duration: 10s", std::nullopt},
      {head + "Writes caused: nan GB\nWrites duration: 10s", std::nullopt},
      {"Date/Time: 2024-05-01 10:11:12 +0200\nEvent: wakeups\nWakeups: 45001 wakeups", std::nullopt},
      {"Date/Time: 2024-05-01 10:11:12 +0200\nEvent: hangs\nWakeups: 1 over 2", std::nullopt},
      {"Date/Time: 2024-05-01\nEvent: wakeups\nWakeups: 1 over 2", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = MacReportParser::resource(c.text, "/r.diag");
    EXPECT_EQ(report.has_value(), c.kind.has_value()) << c.text;
    // Both must be present before either is dereferenced; a mismatch has already failed in the
    // line above.
    if (report && c.kind) {
      EXPECT_EQ(report->kind, *c.kind);
    }
  }
  // The event past the 80th non-empty line is not read.
  std::string late = "Date/Time: 2024-05-01 10:11:12 +0200\nWakeups: 1 over 2\n";
  // Each round adds one filled and one blank line. With the two lines already there that makes 2 +
  // 78 = 80 non-empty lines, so an event appended now is the 81st. The blank lines show that they
  // don't use up the limit.
  for (int i = 0; i < 78; ++i) late += "Filler: x\n\n";
  EXPECT_TRUE(MacReportParser::resource(late + "Event: wakeups\n", "/r.diag").has_value() == false);
  // Cutting 11 characters removes the last "Filler: x" and its two newlines. That leaves 79
  // non-empty lines, the event becomes the 80th and is read, although it follows the line with its
  // numbers.
  EXPECT_TRUE(MacReportParser::resource(late.substr(0, late.size() - 11) + "Event: wakeups\n", "/r.diag"));

  // 10:11:12 at +0200 is 08:11:12 UTC, which is 1714551072 in Unix seconds.
  EXPECT_EQ(MacReportParser::reportDate("2024-05-01 10:11:12.34 +0200"),
            ReferenceClock::fromUnixSeconds(1714551072.34));
  EXPECT_EQ(MacReportParser::reportDate("2024-05-01 10:11:12 +0200"), ReferenceClock::fromUnixSeconds(1714551072));
  EXPECT_EQ(MacReportParser::reportDate("2024-05-01T10:11:12Z"), std::nullopt);
}

TEST(MacReportParser, ReportDateFractionsOfAnyLength) {
  const auto at = [](std::string fraction) { return "2024-05-01 10:11:12." + fraction + " +0200"; };
  // A decimal digit in Unicode but not in ASCII. It takes two bytes in UTF-8, and the cases below
  // expect it to be refused even after an ASCII digit.
  const std::string arabicIndicZero = "\u0660";
  std::string manyArabicIndic;
  for (int i = 0; i < 40; ++i) manyArabicIndic += arabicIndicZero;
  struct Case {
    std::string text;
    std::optional<Date> date;
  };
  // Digits past the third are dropped, not rounded: "1234" reads as .123, and a 1 followed by a
  // thousand nines as .199 rather than .2. Length alone is no reason to refuse, but a sign, an
  // exponent or an empty fraction is.
  const Case cases[] = {
      {at("1234"), ReferenceClock::fromUnixSeconds(1714551072.123)},
      // ICU divided by a power of ten that wrapped to zero from 35 digits on.
      {at("12345678901234567890123456789012345"), ReferenceClock::fromUnixSeconds(1714551072.123)},
      {at("1" + std::string(1000, '9')), ReferenceClock::fromUnixSeconds(1714551072.199)},
      {at(manyArabicIndic), std::nullopt},
      {at("1" + manyArabicIndic), std::nullopt},
      {at("-" + std::string(40, '1')), std::nullopt},
      // Its number reader took an exponent's digits as the fraction's.
      {at("04444444444E" + std::string(120, '4') + "0"), std::nullopt},
      {at("044e4"), std::nullopt},
      {at(""), std::nullopt},
  };
  for (const auto& c : cases) {
    // Some texts run to over a thousand characters, so the trace shows just the start.
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(MacReportParser::reportDate(c.text), c.date);
  }
}

TEST(MacReportParser, JsonReportRefusals) {
  const std::string header = R"({"bug_type":"298"})";
  // The reasons are valid in each object, so the one odd field decides. A is kept despite its text
  // pid, B falls to the priority 2.5, the bare 3 is no object, and the last has a number for a
  // name: one report remains.
  EXPECT_EQ(MacReportParser::memoryKills(header,
                                         R"({"date":"2024-05-04 09:29:59 +0100","processes":[)"
                                         R"({"pid":"7","name":"A","reason":"vnode-limit","priority":2},)"
                                         R"({"name":"B","reason":"fc-thrashing","priority":2.5},)"
                                         R"(3, {"name":1,"reason":"vnode-limit","priority":2}]})",
                                         "/k.ips")
                .size(),
            1u)
      << "a pid that is not an integer reads 0; fractions, non-objects and names that are no text are passed over";
  EXPECT_TRUE(MacReportParser::memoryKills(header, R"({"processes":[]})", "/k.ips").empty()) << "no date";
  EXPECT_TRUE(MacReportParser::memoryKills(R"({"bug_type":298})", "{}", "/k.ips").empty());
  // Memory reports that mention no memory reason give nothing.
  EXPECT_TRUE(MacReportParser::file("/k.ips", header + "\n{\"processes\":[]}").empty());
  // The first line has to be a JSON header; a panic line in the body does not make up for it under
  // an ".ips" path.
  EXPECT_TRUE(MacReportParser::file("/k.ips", "not json\npanic(x)").empty());
  EXPECT_TRUE(MacReportParser::panic(R"({"timestamp":"2024-05-06 12:00:00 +0000"})", "panic(x)", "/k.ips") ==
              std::nullopt)
      << "neither bug type 210 nor a .panic file";
  // Bug type 210 is enough to make a panic report. Without a panic line in the body the summary
  // stays empty, and the restart is still recorded.
  const auto noLine =
      MacReportParser::panic(R"({"bug_type":"210","timestamp":"2024-05-06 12:00:00 +0000"})", "nothing here", "/k.ips");
  ASSERT_TRUE(noLine);
  EXPECT_EQ(noLine->kind, MacReport::Kind(MacReport::Panic{""}));
}

}  // namespace mac_report_parser_tests
}  // namespace ombrelith::core
