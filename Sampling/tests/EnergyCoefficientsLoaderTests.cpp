/*
 * Checks where the energy weights come from, using property lists written into a temporary folder:
 * the board's own file first, then default.plist, then the built-in set. Two helpers build the
 * XML. The first test rewrites the same two files step by step, so each expectation depends on
 * what the earlier steps left in the folder. The second test reads the shared value instead and
 * writes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Sampling/EnergyCoefficientsLoader.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace energy_coefficients_loader_tests {

std::string plist(const std::string& constants) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
         constants + "</dict></plist>\n";
}

std::string weights(double cpu, bool withGPU = true) {
  std::string d = "<key>energy_constants</key><dict><key>kcpu_time</key><real>" + std::to_string(cpu) +
                  "</real><key>kcpu_wakeups</key><real>0.5</real><key>kdiskio_bytesread</key><real>0.25</real>"
                  "<key>kdiskio_byteswritten</key><real>0.125</real>";
  if (withGPU) d += "<key>kgpu_time</key><real>3</real>";
  return d + "</dict>";
}

TEST(EnergyCoefficientsLoader, BoardFileThenDefaultThenBuiltIn) {
  const ombrelith::testing::TestFolder folder;
  folder.write("default.plist", plist(weights(2)));
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), std::nullopt).cpuTime, 2);
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), "Mac-1234").cpuTime, 2) << "no board file";

  // The default file has 3 for kgpu_time, so a result of 0 shows that the two files are not
  // merged.
  folder.write("Mac-1234.plist", plist(weights(7, false)));
  auto board = EnergyCoefficientsLoader::load(folder.path(), "Mac-1234");
  EXPECT_EQ(board, (core::EnergyCoefficients{7, 0.5, 0.25, 0.125, 0})) << "a missing weight is 0, no default";

  folder.write("Mac-1234.plist", plist("<key>other</key><string>x</string>"));
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), "Mac-1234").cpuTime, 2) << "no energy_constants";
  folder.write("Mac-1234.plist", "not a property list");
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), "Mac-1234").cpuTime, 2) << "unreadable";
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), "../Mac-1234").cpuTime, 2) << "outside the folder";

  // A readable file with an empty dictionary counts as no file, so the lookup goes on to the
  // built-in weights.
  folder.write("default.plist", plist(""));
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path(), std::nullopt), core::EnergyCoefficients::builtIn);
  EXPECT_EQ(EnergyCoefficientsLoader::load(folder.path() / "absent", "Mac-1234"), core::EnergyCoefficients::builtIn);
}

TEST(EnergyCoefficientsLoader, CurrentIsComputedOnce) {
  EXPECT_EQ(EnergyCoefficientsLoader::boardID(), std::nullopt);
  const auto& first = EnergyCoefficientsLoader::current();
  // Addresses are compared, not values: both calls must hand out the same stored object.
  EXPECT_EQ(&first, &EnergyCoefficientsLoader::current());
  // Where the directory exists, the weights depend on the machine, so nothing is expected of them.
  if (!std::filesystem::exists(EnergyCoefficientsLoader::directory)) {
    EXPECT_EQ(first, core::EnergyCoefficients::builtIn);
  }
}

}  // namespace energy_coefficients_loader_tests
}  // namespace ombrelith::sampling
