/*
 * Checks that a program's signer is judged from its path alone, both for the live source and the
 * simulated one, and that pids are turned into executable paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "Projects/CodeSignatures.h"

namespace ombrelith::projects {
namespace code_signatures_tests {

TEST(LiveCodeSignatures, SystemFoldersAreTheSystemsAndEverythingElseUnknown) {
  for (auto path : {"/usr/bin/ls", "/usr/sbin/sshd", "/usr/lib/systemd/systemd", "/usr/libexec/x", "/bin/sh",
                    "/sbin/init", "/lib/x"})
    EXPECT_EQ(LiveCodeSignatures::signer(path), core::Signer::apple()) << path;
  // "/usr/binary" begins with the text "/usr/bin" but is not in that folder, so a match has to end
  // at a folder boundary.
  for (auto path : {"/usr/local/bin/node", "/opt/app/bin/app", "/home/demo/.cargo/bin/rg", "/usr/binary", "/System/x"})
    EXPECT_EQ(LiveCodeSignatures::signer(path), core::Signer::unknown()) << path;

  LiveCodeSignatures source;
  // The repeated path is answered and cached once.
  auto signers = source.signers({"/usr/bin/env", "/home/demo/tool", "/usr/bin/env"});
  EXPECT_EQ(signers.size(), 2u);
  EXPECT_EQ(source.cachedPaths(), 2u);
  // The test's own pid is the one sure to exist. The repeat is merged and -1 is left out.
  auto paths = source.executablePaths({::getpid(), ::getpid(), -1});
  ASSERT_EQ(paths.size(), 1u);
  // Holds only while the test program's file name ends this way.
  EXPECT_TRUE(paths.at(::getpid()).ends_with("ProjectsTests"));
}

TEST(SimulatedCodeSignatures, SampleRules) {
  // No signatures here either: the system's own programs, and the rest unknown.
  EXPECT_EQ(SimulatedCodeSignatures::sampleSigner("/System/Library/x"), core::Signer::apple());
  EXPECT_EQ(SimulatedCodeSignatures::sampleSigner("/usr/bin/ls"), core::Signer::apple());
  EXPECT_EQ(SimulatedCodeSignatures::sampleSigner("/Applications/Xcode.app"), core::Signer::unknown());
  EXPECT_EQ(SimulatedCodeSignatures::sampleSigner("/usr/local/bin/node"), core::Signer::unknown());
  SimulatedCodeSignatures source;
  EXPECT_EQ(source.executablePaths({1, 2}).at(2), "/usr/local/bin/node");
}

}  // namespace code_signatures_tests
}  // namespace ombrelith::projects
