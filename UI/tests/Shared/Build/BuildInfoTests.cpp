/*
 * Checks what a build says about itself and the feedback mail made from it: the display version,
 * the links, the lines describing the computer and the mailto address. The mail tests build an
 * address with FeedbackDraft, split it again with mailParts and compare the decoded parts with the
 * text that went in. Fixed sample values make the expected strings exact, while the last test
 * reads the real computer and so checks just that values are present.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Foundation/PercentEscapes.h"
#include "UI/Shared/Build/BuildInfo.h"

namespace ombrelith::ui {
namespace build_info_tests {

using namespace std::string_literals;

FeedbackMachine sampleMachine() {
  return {"Debian GNU/Linux", "12", "6.1.0-18-amd64", "ThinkPad X1", "x86_64", "Intel(R) Core(TM) i7",
          25'769'803'776,     "en", "en_US"};
}

// The mail address's parts: the address, and the decoded subject and body.
struct MailParts {
  std::string address, subject, body;
};

// Splits first and decodes afterwards, because a decoded '&' or '?' inside the text would look
// like a separator. A missing piece, a wrong key or a part that fails to decode gives nullopt. In
// "mailto:a@b?subject=S&body=B" the '?' is at 10 and the '&' at 20, so the address is the 3
// characters from 7 and the subject is 20 - 10 - 1 - 8 = 1 character.
std::optional<MailParts> mailParts(const std::string& url) {
  if (!url.starts_with("mailto:")) return std::nullopt;
  const auto query = url.find('?');
  const auto amp = url.find('&');
  if (query == std::string::npos || amp == std::string::npos) return std::nullopt;
  const std::string subjectKey = "subject=", bodyKey = "body=";
  if (url.compare(query + 1, subjectKey.size(), subjectKey) != 0) return std::nullopt;
  if (url.compare(amp + 1, bodyKey.size(), bodyKey) != 0) return std::nullopt;
  auto address = core::percentDecoded(url.substr(7, query - 7));
  auto subject = core::percentDecoded(url.substr(query + 1 + subjectKey.size(), amp - query - 1 - subjectKey.size()));
  auto body = core::percentDecoded(url.substr(amp + 1 + bodyKey.size()));
  if (!address || !subject || !body) return std::nullopt;
  return MailParts{*address, *subject, *body};
}

// An empty channel or address counts as not given: no space trails the version, and feedbackEmail
// is nullopt, not an empty string.
TEST(BuildInfo, DisplayVersionAndFeedbackAddress) {
  EXPECT_EQ(BuildInfo::of("2.1", "412", "beta", "").displayVersion(), "2.1 beta");
  EXPECT_EQ(BuildInfo::of("2.1", "412", "", "").displayVersion(), "2.1");
  EXPECT_EQ(BuildInfo::of("2.1", "", "", "").feedbackEmail, std::nullopt);
  EXPECT_EQ(BuildInfo::of("2.1", "", "", "hello@ombrelith.org").feedbackEmail, "hello@ombrelith.org");
  EXPECT_FALSE(BuildInfo::current().version.empty());
  EXPECT_EQ(Links::privacy(), Links::site() + "/privacy");
  EXPECT_TRUE(Links::site().starts_with("https://"));
}

TEST(FeedbackDraft, NoAddressMeansNoMail) {
  EXPECT_EQ(FeedbackDraft::url({"line"}, BuildInfo::of("2.1", "1", "", "")), std::nullopt);
  EXPECT_EQ(FeedbackDraft::url(BuildInfo::of("2.1", "1", "", ""), nullptr), std::nullopt);
}

TEST(FeedbackDraft, LinesDescribeTheComputer) {
  EXPECT_EQ(FeedbackDraft::lines(false, sampleMachine()),
            (std::vector<std::string>{"Debian GNU/Linux 12 (kernel 6.1.0-18-amd64)",
                                      "ThinkPad X1 (x86_64) \u00b7 Intel(R) Core(TM) i7 \u00b7 25.8 GB",
                                      "Language: en (en_US)"}));
  EXPECT_EQ(FeedbackDraft::lines(true, sampleMachine()).back(), "Simulated data is on");

  // The last case shows that PB is the top unit: 2^64 - 1 bytes is about 18,446.7 PB and rounds to
  // 18,447 PB.
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // SI, as every byte figure of the app.
  for (const Case& c : {Case{17'179'869'184, "17.2 GB"}, Case{25'300'000'000, "25.3 GB"}, Case{999, "999 B"},
                        Case{0, "0 B"}, Case{UINT64_MAX, "18,447 PB"}}) {
    FeedbackMachine machine = sampleMachine();
    machine.memoryBytes = c.bytes;
    EXPECT_TRUE(FeedbackDraft::lines(false, machine)[1].ends_with(std::string(" \u00b7 ") + c.text)) << c.bytes;
  }

  // A machine with no fields filled in must still give three readable lines, since the mail is
  // sent with whatever could be found out.
  const auto unknown = FeedbackDraft::lines(false, FeedbackMachine{});
  EXPECT_EQ(unknown[0], "Linux");
  EXPECT_EQ(unknown[1], "unknown (unknown) \u00b7 unknown \u00b7 0 B");
  EXPECT_EQ(unknown[2], "Language: en ()");
}

TEST(FeedbackDraft, TheMailCarriesTheVersionAndTheLines) {
  const auto url =
      FeedbackDraft::url({"Linux 12", "Simulated data is on"}, BuildInfo::of("2.1", "", "beta", "hello@ombrelith.org"));
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->starts_with("mailto:hello@ombrelith.org?subject=Ombrelith%202.1%20beta%20feedback&body=%0A%0A"))
      << *url;
  const auto parts = mailParts(*url);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->subject, "Ombrelith 2.1 beta feedback");
  // An empty build number keeps its parentheses, and the body ends with a newline after the last
  // line.
  EXPECT_EQ(parts->body, "\n\n\u2014\nOmbrelith 2.1 beta ()\nLinux 12\nSimulated data is on\n");
}

TEST(FeedbackDraft, HostileTextCannotAddHeadersOrRecipients) {
  // The s suffix on the nul entry keeps the text after the zero byte; a plain literal would end
  // there. "%41" must come back as "%41" and not "A", so the percent sign itself has to be
  // escaped.
  const std::vector<std::string> lines = {
      "a&cc=evil@example.com", "x?bcc=evil@example.com#frag", "line\r\nBcc: evil@example.com",
      "100% %41 + = ; , / :",  "\xff\xfe not UTF-8",          "nul\0inside"s,
      "emoji \U0001F600"};
  const BuildInfo build = BuildInfo::of("2.1&body=x", "7?cc=y", "be ta#", "me+tag@example.org?cc=evil@example.com");
  const auto url = FeedbackDraft::url(lines, build);
  ASSERT_TRUE(url);
  // mailParts looks for the first '?' and '&', so extra separators must be ruled out by counting:
  // one '?', one '&', and an '=' after each of the two keys.
  EXPECT_EQ(std::ranges::count(*url, '?'), 1);
  EXPECT_EQ(std::ranges::count(*url, '&'), 1);
  EXPECT_EQ(std::ranges::count(*url, '='), 2);
  EXPECT_TRUE(std::ranges::all_of(*url, [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '#' && c != '+'; }))
      << *url;

  const auto parts = mailParts(*url);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->address, "me+tag@example.org?cc=evil@example.com");
  EXPECT_EQ(parts->subject, "Ombrelith 2.1&body=x be ta# feedback");
  std::string body = "\n\n\u2014\nOmbrelith 2.1&body=x be ta# (7?cc=y)";
  for (const auto& line : lines) body += "\n" + line;
  EXPECT_EQ(parts->body, body + "\n");
}

TEST(FeedbackDraft, ThisComputersMailHasNoSimulatedLineWithoutALiveModel) {
  const auto machine = FeedbackMachine::current();
  EXPECT_GT(machine.memoryBytes, 0u);
  EXPECT_FALSE(machine.language.empty());
  // A null model stands for no live data, so the mail must describe the computer but claim nothing
  // about simulated data.
  const auto url = FeedbackDraft::url(BuildInfo::of("2.1", "1", "", "me@example.org"), nullptr);
  ASSERT_TRUE(url);
  const auto parts = mailParts(*url);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->body.find("Simulated data is on"), std::string::npos);
  EXPECT_NE(parts->body.find("Language: "), std::string::npos);
}

}  // namespace build_info_tests
}  // namespace ombrelith::ui
