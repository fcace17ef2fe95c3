/*
 * Compares the helper and app paths compiled into the client with the install prefix in the
 * build's CMake cache and with the service unit the same build generated, so all three must agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Sampling/HelperProcessSource.h"

namespace ombrelith::shell {
namespace helper_path_tests {

// A "NAME:TYPE=value" entry of the build's cache.
std::optional<std::string> cachedSetting(const std::string& name) {
  std::ifstream cache(std::filesystem::path(OMBRELITH_BUILD_DIR) / "CMakeCache.txt");
  for (std::string line; std::getline(cache, line);) {
    // The colon ends the name, so CMAKE_INSTALL_PREFIX does not match a longer name that begins
    // the same way.
    if (!line.starts_with(name + ":")) continue;
    const auto equals = line.find('=');
    if (equals != std::string::npos) return line.substr(equals + 1);
  }
  return std::nullopt;
}

TEST(HelperPath, TheClientLooksWhereThisBuildInstallsTheHelperAndItsUnitStartsIt) {
  const auto prefix = cachedSetting("CMAKE_INSTALL_PREFIX");
  ASSERT_TRUE(prefix.has_value());
  const std::filesystem::path helper(sampling::HelperIdentity::installedHelper());
  const std::filesystem::path app(sampling::HelperIdentity::installedApp());
  // The helper sits two folders below the prefix and the app one: with /usr, three parents up from
  // /usr/a/b/OmbrelithHelper gives /usr.
  EXPECT_EQ(helper.parent_path().parent_path().parent_path(), std::filesystem::path(*prefix)) << helper;
  EXPECT_EQ(helper.filename(), "OmbrelithHelper");
  EXPECT_EQ(app.parent_path().parent_path(), std::filesystem::path(*prefix)) << app;
  EXPECT_EQ(sampling::HelperEndpoint{}.helperProgram, helper);

  // The service unit this build installs runs that program for that app.
  std::ifstream unit(std::filesystem::path(OMBRELITH_BUILD_DIR) /
                     "OmbrelithHelper/systemd/app.ombrelith.helper.service");
  ASSERT_TRUE(unit.is_open());
  const std::string text((std::istreambuf_iterator<char>(unit)), {});
  // The trailing space keeps a longer app path from matching.
  EXPECT_NE(text.find("ExecStart=" + helper.string() + " --allowed-program " + app.string() + " "), std::string::npos)
      << text;
}

}  // namespace helper_path_tests
}  // namespace ombrelith::shell
