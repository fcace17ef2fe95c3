/*
 * Checks how the facts read from a code signature become a signer, and how a signer is stored as
 * JSON. Classification first asks whether the signature was verified, then looks at the platform
 * identifier, the ad-hoc flag, the certificate's leaf name and the team. The resulting signer is a
 * tagged value, where only the developer and development kinds carry data. The JSON tests run each
 * kind through encoding and decoding, then feed the decoder objects it has to refuse.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Privacy/CodeSigner.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace code_signer_tests {

// Sets the verified flag, so that each case spells out only the four facts that decide between the
// kinds.
SigningFacts verified(std::optional<std::int64_t> platform, bool adHoc, std::optional<std::string> leaf,
                      std::optional<std::string> team) {
  return SigningFacts{platform, adHoc, std::move(leaf), std::move(team), true};
}

TEST(CodeSigner, ClassifiesVerifiedSignatures) {
  struct Case {
    const char* what;
    SigningFacts facts;
    Signer expected;
  };
  // The cases fix which fact wins. Platform 2 gives Apple despite the ad-hoc flag and a
  // developer's leaf name, while platform 0 leaves the ad-hoc flag to decide. An Apple leaf counts
  // as Apple's own only without a team. For developer names the text after the prefix is used:
  // "Example (Labs) GmbH (ABCDE12345)" ends in a parenthesis, so it is cut at the last opening one
  // and trimmed to "Example (Labs) GmbH". The team comes from its own field, not from the
  // parentheses, and is empty when absent.
  const Case cases[] = {
      {"platform 0 with ad-hoc flag", verified(0, true, std::nullopt, std::nullopt), Signer::adHoc()},
      {"platform code", verified(2, true, "Developer ID Application: X (T)", "T"), Signer::apple()},
      {"no certificates", verified(std::nullopt, false, std::nullopt, std::nullopt), Signer::unsignedCode()},
      {"app store", verified(std::nullopt, false, "Apple Mac OS Application Signing", "ABCDE12345"),
       Signer::appStore()},
      {"software signing", verified(std::nullopt, false, "Software Signing", std::nullopt), Signer::apple()},
      {"system software signing", verified(std::nullopt, false, "macOS Software Signing", "X"), Signer::apple()},
      {"Apple leaf without team", verified(std::nullopt, false, "Apple Code Signing Authority", std::nullopt),
       Signer::apple()},
      {"Apple leaf with team goes on",
       verified(std::nullopt, false, "Apple Code Signing Authority", "ABCDE12345"),
       Signer::developer("Apple Code Signing Authority", "ABCDE12345")},
      {"Apple leaf with team and a development prefix",
       verified(std::nullopt, false, "Apple Development: Jane Roe (K1L2M3N4O5)", "ABCDE12345"),
       Signer::development("Jane Roe")},
      {"developer id: team from the argument",
       verified(std::nullopt, false, "Developer ID Application: Example Corp (ZZZZZ99999)", "ABCDE12345"),
       Signer::developer("Example Corp", "ABCDE12345")},
      {"developer id without team argument",
       verified(std::nullopt, false, "Developer ID Application: Example Corp (ZZZZZ99999)", std::nullopt),
       Signer::developer("Example Corp", "")},
      {"no closing parenthesis keeps the rest untrimmed",
       verified(std::nullopt, false, "Developer ID Application:  Example (Labs) Corp", "T"),
       Signer::developer(" Example (Labs) Corp", "T")},
      {"cut at the last parenthesis",
       verified(std::nullopt, false, "Developer ID Application: Example (Labs) GmbH (ABCDE12345)", "T"),
       Signer::developer("Example (Labs) GmbH", "T")},
      {"trims spaces and tabs before the team",
       verified(std::nullopt, false, "Developer ID Application: \tExample \t(ABCDE12345)", "T"),
       Signer::developer("Example", "T")},
      {"prefix anywhere in the leaf",
       verified(std::nullopt, false, "3rd Party Mac Developer Application: Developer ID Application: X", "T"),
       Signer::developer("X", "T")},
      {"mac developer", verified(std::nullopt, false, "Mac Developer: Jane Roe (ABCDE12345)", "T"),
       Signer::development("Jane Roe")},
      {"any other leaf", verified(std::nullopt, false, "Example Signing Cert (v2)", std::nullopt),
       Signer::developer("Example Signing Cert", "")},
      {"letter case matters", verified(std::nullopt, false, "developer id application: X", "T"),
       Signer::developer("developer id application: X", "T")},
  };
  for (const auto& c : cases) EXPECT_EQ(Signer::from(c.facts), c.expected) << c.what;
}

TEST(CodeSigner, UnverifiedSignaturesAreUnknown) {
  // Anyone can name a certificate "Software Signing"; without a verified
  // signature the names say nothing, nor does the platform identifier.
  const SigningFacts unverified[] = {
      {std::nullopt, false, "Software Signing", std::nullopt, false},
      {std::nullopt, false, "Apple Mac OS Application Signing", "T", false},
      {std::nullopt, false, "Developer ID Application: Example Corp (ABCDE12345)", "ABCDE12345", false},
      {2, false, std::nullopt, std::nullopt, false},
      {std::nullopt, true, std::nullopt, std::nullopt, false},
      {std::nullopt, false, std::nullopt, std::nullopt, false},
      SigningFacts{},
  };
  // Default-built facts must end up here too, so forgetting to set the flag yields an unknown
  // signer and not a named one. The leaf is optional, hence the dash in the failure text.
  for (const auto& facts : unverified) EXPECT_EQ(Signer::from(facts), Signer::unknown()) << facts.leaf.value_or("-");
}

TEST(CodeSigner, AnonymousSigners) {
  EXPECT_TRUE(Signer::adHoc().isAnonymous());
  EXPECT_TRUE(Signer::unsignedCode().isAnonymous());
  // Unknown is not anonymous: anonymous means the code is known to name no signer, while unknown
  // makes no statement. A developer without a team still has a name.
  EXPECT_FALSE(Signer::unknown().isAnonymous());
  EXPECT_FALSE(Signer::apple().isAnonymous());
  EXPECT_FALSE(Signer::developer("X", "").isAnonymous());
}

TEST(CodeSigner, JsonForm) {
  struct Case {
    Signer signer;
    const char* text;
  };
  // Each signer is an object with one key for its kind, and kinds without data hold an empty
  // object. The key for unsigned code is "unsigned", which differs from the name of its factory
  // function.
  const Case cases[] = {
      {Signer::apple(), R"({"apple":{}})"},
      {Signer::appStore(), R"({"appStore":{}})"},
      {Signer::developer("Example Corp", "ABCDE12345"), R"({"developer":{"name":"Example Corp","team":"ABCDE12345"}})"},
      {Signer::development("Jane Roe"), R"({"development":{"name":"Jane Roe"}})"},
      {Signer::adHoc(), R"({"adHoc":{}})"},
      {Signer::unsignedCode(), R"({"unsigned":{}})"},
      {Signer::unknown(), R"({"unknown":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::encodeText(c.signer), c.text);
    EXPECT_EQ(json::decodeText<Signer>(c.text), c.signer) << c.text;
  }
  // Keys that name no kind are skipped before counting, so "adHoc" is the only one left here.
  EXPECT_EQ(json::decodeText<Signer>(R"({"other":1,"adHoc":{}})"), Signer::adHoc());

  // Two kinds, no key at all and only an unrecognised key share one error, since the number of
  // recognised keys is 2, 0 and 0.
  for (const char* text : {R"({"apple":{},"adHoc":{}})", "{}", R"({"other":{}})"}) {
    auto decoded = json::decodeText<Signer>(text);
    // Stops the test on an unexpected success, because the next line reads the error, which exists
    // only after a failure.
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().reason, "Invalid number of keys found, expected one.") << text;
  }
  // Here the kind is recognised but its content is wrong: not an object, a missing or null team,
  // or a number as the name. An array is refused as well. An absent team must be written as an
  // empty text.
  for (const char* text : {R"({"apple":true})", R"({"developer":{"name":"X"}})", R"({"development":{"name":3}})",
                           R"({"developer":{"name":"X","team":null}})", "[]"})
    EXPECT_FALSE(json::decodeText<Signer>(text)) << text;
}

TEST(CodeSigner, EqualityAndHash) {
  EXPECT_NE(Signer::developer("X", "T"), Signer::developer("X", ""));
  EXPECT_NE(Signer::development("X"), Signer::developer("X", ""));
  testing::expectEveryFieldCounts(Signer::Developer{"X", "T"});
  // Neither kind carries data, so the hash can differ only through the kind itself.
  EXPECT_NE(std::hash<Signer>{}(Signer::apple()), std::hash<Signer>{}(Signer::unknown()));
}

}  // namespace code_signer_tests
}  // namespace ombrelith::core
