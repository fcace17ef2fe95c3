#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "Sensors/SMCFormat.h"
#include "Sensors/SensorKeys.h"

namespace ombrelith::sensors {
namespace smc_format_tests {

TEST(SMCFormat, FourCharacterCodesBothWays) {
  struct Case {
    const char* name;
    std::uint32_t code;
  } cases[] = {
      {"TB0T", 0x54423054},
      {"#KEY", 0x234B4559},
      {"flt ", 0x666C7420},
      {"sp78", 0x73703738},
      {"ab", 0x6162},         // a shorter name gives a smaller number
      {"TB0TX", 0x54423054},  // a longer one is cut to four bytes
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fourCharCode(c.name), c.code) << c.name;

  EXPECT_EQ(fourCharName(0x54423054), "TB0T");
  EXPECT_EQ(fourCharName(0x666C7420), "flt ");
  EXPECT_EQ(fourCharName(0x7F414243), "\177ABC");  // 127 is still ASCII
  // Control bytes are kept, so the name converts back to the same code.
  EXPECT_EQ(fourCharName(0x6162), std::string("\0\0ab", 4));
  EXPECT_EQ(fourCharCode(fourCharName(0x00546200)), 0x00546200u);
  // A byte above 127 anywhere: not ASCII, and no type decodes it.
  for (std::uint32_t code : {0x80703738u, 0x737037B8u, 0xFFFFFFFFu}) {
    EXPECT_EQ(fourCharName(code), "????") << std::hex << code;
    EXPECT_EQ(SensorKeys::value(fourCharName(code), std::array<std::uint8_t, 2>{0x28, 0x80}), std::nullopt);
  }
}

TEST(SMCFormat, ParameterRecordLayout) {
  // A read request sets the key, the size and the command, nothing else.
  const auto request = SMCParam::readRequest(fourCharCode("TB0T"), 2).encode();
  std::array<std::uint8_t, SMCParam::size> expected{};
  expected[0] = 0x54, expected[1] = 0x30, expected[2] = 0x42, expected[3] = 0x54;  // little-endian "TB0T"
  expected[28] = 2;
  expected[42] = SMCParam::readValue;
  EXPECT_EQ(request, expected);

  std::array<std::uint8_t, SMCParam::size> byIndex{};
  byIndex[42] = 8;
  byIndex[44] = 0x34, byIndex[45] = 0x12;
  EXPECT_EQ(SMCParam::indexRequest(0x1234).encode(), byIndex);
  EXPECT_EQ(SMCParam::keyInfoRequest(0x234B4559).encode()[42], 9);

  // An answer to a key-information request, as the controller writes it.
  std::array<std::uint8_t, SMCParam::size> answer{};
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i + 1);
  answer[40] = 0;
  const auto decoded = SMCParam::decode(answer);
  EXPECT_EQ(decoded.key, 0x04030201u);
  EXPECT_EQ(decoded.keyInfo, (SMCKeyInfo{0x201F1E1D, 0x24232221, 0x25, {0x26, 0x27, 0x28}}));
  EXPECT_TRUE(decoded.succeeded());
  EXPECT_EQ(decoded.status, 42);
  EXPECT_EQ(decoded.command, 43);
  EXPECT_EQ(decoded.alignment, 44);
  EXPECT_EQ(decoded.index, 0x302F2E2Du);
  EXPECT_EQ(decoded.bytes.front(), 49);
  EXPECT_EQ(decoded.bytes.back(), 80);
  // Every byte survives the round trip, the ignored blocks included.
  EXPECT_EQ(decoded.encode(), answer);

  answer[40] = 0x84;
  EXPECT_FALSE(SMCParam::decode(answer).succeeded());
}

TEST(SMCFormat, ValueBytesAreTheKeysSizeAtMost32) {
  SMCParam answer;
  for (std::size_t i = 0; i < answer.bytes.size(); ++i) answer.bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(answer.valueBytes(2), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(answer.valueBytes(40).size(), 32u);
  EXPECT_EQ(answer.valueBytes(40).back(), 31);
  EXPECT_TRUE(answer.valueBytes(0).empty());
}

}  // namespace smc_format_tests
}  // namespace ombrelith::sensors
