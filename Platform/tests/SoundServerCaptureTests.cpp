#include <gtest/gtest.h>

#include "Platform/SoundServerCapture.h"

namespace ombrelith::platform {
namespace sound_server_capture_tests {

// A stream's properties are the client's own: only a whole number in range
// names its process.
TEST(SoundServerCapture, AStreamsProcessIDIsAWholeNumberOrUnknown) {
  struct Case {
    const char* text;
    std::int32_t pid;
  } cases[] = {{"4711", 4711}, {"", 0},   {"12abc", 0},      {"-5", 0},
               {" 7", 0},      {"+7", 0}, {"4294967297", 0}, {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    const auto app = recordingAppFromProperties(c.text, "/usr/bin/arecord", "ALSA plug-in [arecord]");
    EXPECT_EQ(app.pid, c.pid) << c.text;
    EXPECT_EQ(app.binary, "/usr/bin/arecord");
    EXPECT_EQ(app.name, "ALSA plug-in [arecord]");
  }
}

}  // namespace sound_server_capture_tests
}  // namespace ombrelith::platform
