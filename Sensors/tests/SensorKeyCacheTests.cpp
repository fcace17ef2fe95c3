/*
 * Pins down when sensor groups kept in the preferences may be used again: an entry answers for the
 * model, system build and processor it was stored with, and anything malformed counts as no entry.
 * The tests either store through the cache or plant raw JSON under its preference key, then ask
 * the cache for groups. An answer of nullopt stands for no usable entry, while an empty list is a
 * valid stored result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"
#include "Sensors/SensorKeyCache.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sensors {
namespace sensor_key_cache_tests {

namespace fs = std::filesystem;
using Group = SensorKeys::Group;
using Identity = SensorKeyCache::Identity;

class SensorKeyCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { preferences_ = std::make_unique<core::Preferences>(folder_ / "preferences.json"); }

  // Members are destroyed in reverse order of declaration, so this must stay above preferences_.
  const testing::TestFolder folder_;  // outlives the preferences stored in it
  std::unique_ptr<core::Preferences> preferences_;
};

// TheStoredForm repeats these texts in its raw JSON, so a change here needs the same change there.
const Identity laptop{"20XW0026GE", "6.1.0-18-amd64", "11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"};
const std::vector<Group> groups{{"cpu", "CPU", {"coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Package id 0"}},
                                {"ssd", "SSD", {"nvme/nvme0/Composite"}}};

TEST_F(SensorKeyCacheTest, GroupsComeBackOnlyForTheSameMachineSystemAndProcessor) {
  SensorKeyCache cache(*preferences_);
  EXPECT_EQ(cache.groups(laptop), std::nullopt);
  cache.store(groups, laptop);
  EXPECT_EQ(cache.groups(laptop), groups);

  // Another store over the same file sees it (a later launch).
  core::Preferences again(folder_ / "preferences.json");
  // The second Preferences is given nothing but the path, so store() must have put the entry in
  // the file by the time it returns.
  EXPECT_EQ(SensorKeyCache(again).groups(laptop), groups);

  // Each copy differs from laptop in one member, so a comparison that left that member out would
  // wrongly return the groups. The empty chip shows that a blank is compared like other text and
  // is no wildcard.
  Identity otherBuild = laptop, otherModel = laptop, otherChip = laptop;
  otherBuild.osBuild = "6.1.0-21-amd64";
  otherModel.model = "20XW0027GE";
  otherChip.chip = "";
  for (const auto& identity : {otherBuild, otherModel, otherChip}) EXPECT_EQ(cache.groups(identity), std::nullopt);

  // One entry only: storing for another identity replaces it.
  cache.store({}, otherBuild);
  EXPECT_EQ(cache.groups(laptop), std::nullopt);
  EXPECT_EQ(cache.groups(otherBuild), std::vector<Group>{});  // an empty list is an answer
}

TEST_F(SensorKeyCacheTest, TheStoredForm) {
  SensorKeyCache(*preferences_).store(groups, laptop);
  const auto stored = preferences_->jsonText(SensorKeyCache::preferenceKey);
  ASSERT_TRUE(stored);
  auto json = core::json::parse(*stored);
  ASSERT_TRUE(json);
  ASSERT_TRUE(json->is_object());
  // Identity and groups and nothing more: a member added to the entry fails here.
  EXPECT_EQ(json->size(), 2u);
  // Compared without regard to member order, which carries no meaning.
  auto same = [](const core::json::Value& a, std::string_view b) {
    return core::json::sorted(a) == core::json::sorted(core::json::parse(b).value());
  };
  EXPECT_TRUE(same((*json)["identity"], R"({"model":"20XW0026GE","osBuild":"6.1.0-18-amd64",)"
                                        R"("chip":"11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"})"));
  EXPECT_TRUE(same((*json)["groups"], R"([{"id":"cpu","name":"CPU","keys":["coretemp/coretemp.0/Core 0",)"
                                      R"("coretemp/coretemp.0/Package id 0"]},)"
                                      R"({"id":"ssd","name":"SSD","keys":["nvme/nvme0/Composite"]}])"));

  // Members in another order read the same.
  ASSERT_TRUE(preferences_->setJSON(
      SensorKeyCache::preferenceKey,
      R"({"groups":[{"keys":["nvme/nvme0/Composite"],"name":"SSD","id":"ssd"}],)"
      R"("identity":{"chip":"11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz","osBuild":"6.1.0-18-amd64","model":"20XW0026GE"}})"));
  // One group comes back instead of the two stored above, which shows that the answer was read
  // from the planted text.
  EXPECT_EQ(SensorKeyCache(*preferences_).groups(laptop), (std::vector<Group>{{"ssd", "SSD", {"nvme/nvme0/Composite"}}}));
}

TEST_F(SensorKeyCacheTest, AnythingButAnEntryIsNoCache) {
  SensorKeyCache cache(*preferences_);
  const char* stored[] = {
      R"("{\"identity\":{}}")",  // a text, not a record
      R"(42)",
      R"({"identity":{"model":"20XW0026GE","osBuild":"6.1.0-18-amd64"},"groups":[]})",  // no chip
      R"({"identity":{"model":"20XW0026GE","osBuild":"6.1.0-18-amd64","chip":"x"},"groups":[{"id":"cpu"}]})",
  };
  for (const char* json : stored) {
    // The texts are all valid JSON, so setJSON takes them and it is left to the cache to refuse
    // them.
    ASSERT_TRUE(preferences_->setJSON(SensorKeyCache::preferenceKey, json)) << json;
    EXPECT_EQ(cache.groups(laptop), std::nullopt) << json;
  }
  // The next discovery writes over it.
  cache.store(groups, laptop);
  // The same cache object has just answered nullopt four times; those misses must not stick once a
  // proper entry is stored.
  EXPECT_EQ(cache.groups(laptop), groups);
}

}  // namespace sensor_key_cache_tests
}  // namespace ombrelith::sensors
