/*
 * Checks the machine's model, kernel release and processor brand as read from sys and proc files
 * under a temporary root. Each test writes just the files its kind of machine would have, and
 * whatever has no source must come back as an empty string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/MachineIdentity.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace machine_identity_tests {

namespace fs = std::filesystem;

class MachineIdentity : public ::testing::Test {
 protected:
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  SystemRoots roots() const { return SystemRoots::under(root_); }

  // Must stay declared before root_, which is initialised from its path.
  const testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

TEST_F(MachineIdentity, ALaptop) {
  write("sys/class/dmi/id/product_name", "20XW0026GE\n");
  write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  // The second processor's different name shows that the first "model name" line is the one used.
  write("proc/cpuinfo",
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz\n"
        "flags\t\t: fpu vme\n\nprocessor\t: 1\nmodel name\t: something else\n");
  EXPECT_EQ(machineModel(roots()), "20XW0026GE");
  EXPECT_EQ(kernelRelease(roots()), "6.1.0-18-amd64");
  EXPECT_EQ(processorBrand(roots()), "11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");
}

TEST_F(MachineIdentity, ABoardWithADeviceTree) {
  // The length of 31 is the 30 visible characters plus the closing NUL, which a plain literal
  // would lose; the expected model comes back without it.
  write("sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
  write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n");
  EXPECT_EQ(machineModel(roots()), "Raspberry Pi 4 Model B Rev 1.4");
  EXPECT_EQ(processorBrand(roots()), "");  // no brand text on this processor
}

TEST_F(MachineIdentity, NothingToReadIsEmpty) {
  EXPECT_EQ(machineModel(roots()), "");
  EXPECT_EQ(kernelRelease(roots()), "");
  EXPECT_EQ(processorBrand(roots()), "");
}

}  // namespace machine_identity_tests
}  // namespace ombrelith::platform
