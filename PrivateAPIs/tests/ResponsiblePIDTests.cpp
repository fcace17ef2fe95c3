/*
 * Hands plain functions to ResponsiblePID and checks that a result below 1 becomes nullopt, and
 * that a null function gives nullopt with a single log line for two calls.
 */
#include <gtest/gtest.h>

#include "Testing/LogCapture.h"
#include "PrivateAPIs/ResponsiblePID.h"

namespace ombrelith::privateapis {
namespace responsible_pid_tests {

std::int32_t answerItself(std::int32_t pid) { return pid; }
// Covers both sides of the limit: 500 gives 400 and 2 gives 1, which count, while 1 gives 0 and 77
// gives -1, which don't.
std::int32_t answerParent(std::int32_t pid) { return pid == 500 ? 400 : pid <= 2 ? pid - 1 : -1; }

TEST(ResponsiblePID, AnAnswerBelowOneIsNoAnswer) {
  ResponsiblePID itself(&answerItself), parent(&answerParent);
  EXPECT_EQ(itself(321), 321);
  EXPECT_EQ(parent(500), 400);
  EXPECT_EQ(parent(1), std::nullopt);   // answers 0
  EXPECT_EQ(parent(77), std::nullopt);  // answers -1
  EXPECT_EQ(parent(2), 1);
}

TEST(ResponsiblePID, WithoutTheFacilityTheAnswerIsNoneAndThatIsSaidOnce) {
  testing::LogCapture log("privateapis", "responsibility");
  ResponsiblePID missing(nullptr);
  EXPECT_EQ(missing(500), std::nullopt);
  EXPECT_EQ(missing(501), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"no responsible-process facility; using the ppid walk"});

  // This system has no such facility: the parent walk decides.
  EXPECT_EQ(ResponsiblePID::responsible(::getpid()), std::nullopt);
  EXPECT_EQ(ResponsiblePID::responsible(1), std::nullopt);
}

}  // namespace responsible_pid_tests
}  // namespace ombrelith::privateapis
