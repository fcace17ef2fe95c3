/*
 * Checks how the signers of a snapshot's apps are looked up, and how they are then sorted into
 * titled groups and summed up in one line. The lookup test hands SignaturesModel::lookUp a
 * snapshot and a scripted source. The grouping tests skip the lookup and pass SignatureGroups a
 * map from app id to signer that they fill themselves. Groups are built from the snapshot and the
 * map together, while the summary takes the map alone.
 */
#include "UI/Pages/Metrics/SignaturesCard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/SystemName.h"
#include "Core/Records/Snapshot.h"
#include "Projects/CodeSignatures.h"
#include "UI/Shared/Signatures/SignaturesModel.h"

namespace ombrelith::ui {
namespace signatures_tests {

using core::Signer;

// The id doubles as the name, so expected texts such as "c1, c2, c3, and c4" can be written from
// ids. In the lookup test the icon key holds the bundle's path.
core::AppAggregate aggregate(const std::string& id, const std::string& iconKey = "",
                             core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  core::AppAggregate result;
  result.app.id = id;
  result.app.name = id;
  result.app.iconKey = iconKey;
  result.app.kind = kind;
  return result;
}

// The app string must equal an aggregate's id, since that is the link between a process and its
// app.
core::ProcessSample process(std::int32_t pid, const std::string& app) {
  core::ProcessSample result;
  result.pid = pid;
  result.app = app;
  return result;
}

// Paths by pid and signers by path, as given; remembers what it was asked.
class ScriptedSignatures : public projects::CodeSignatureSource {
 public:
  std::map<std::string, Signer> signers(const std::vector<std::string>& paths) override {
    askedPaths = paths;
    std::map<std::string, Signer> result;
    // A path without a scripted signer is left out of the answer instead of being given an unknown
    // one.
    for (const auto& path : paths)
      if (auto found = byPath.find(path); found != byPath.end()) result.emplace(path, found->second);
    return result;
  }
  std::map<std::int32_t, std::string> executablePaths(const std::vector<std::int32_t>& pids) override {
    // Each call replaces the list, so a test sees the latest request only.
    askedPIDs = pids;
    std::map<std::int32_t, std::string> result;
    for (const auto pid : pids)
      if (auto found = byPID.find(pid); found != byPID.end()) result.emplace(pid, found->second);
    return result;
  }
  std::map<std::int32_t, std::string> byPID;
  std::map<std::string, Signer> byPath;
  std::vector<std::int32_t> askedPIDs;
  std::vector<std::string> askedPaths;
};

// Each app takes another route: "bundle" is looked up by the path in its icon key, "tool" has no
// such path and goes through its process, "gone" has no process, and "kernel" is of the system
// kind. The last two end up without an entry.
TEST(SignaturesModel, LooksUpBundlesByPathAndOthersByTheirFirstProcess) {
  core::Snapshot snapshot;
  snapshot.apps = {aggregate("bundle", "/opt/Thing.app"), aggregate("tool"), aggregate("gone"),
                   aggregate("kernel", "", core::AppIdentity::Kind::system)};
  // The kernel has a process on purpose, so that its pid missing from the request comes from its
  // kind and not from a lack of processes.
  snapshot.processes = {process(10, "tool"), process(11, "tool"), process(12, "kernel")};
  ScriptedSignatures source;
  source.byPID = {{10, "/usr/bin/tool"}, {11, "/other"}};
  source.byPath = {{"/opt/Thing.app", Signer::developer("Dev", "T1")}, {"/usr/bin/tool", Signer::apple()}};
  const auto signers = SignaturesModel::lookUp(snapshot, source);
  // Pid 11 belongs to "tool" as well, but the first process settles the path, so /other is never
  // asked for.
  EXPECT_EQ(source.askedPIDs, std::vector<std::int32_t>{10});
  EXPECT_EQ(signers, (std::map<std::string, Signer>{{"bundle", Signer::developer("Dev", "T1")}, {"tool", Signer::apple()}}));
}

TEST(SignatureGroups, AnonymousFirstThenDevelopersByCountThenTheSystem) {
  core::Snapshot snapshot;
  std::map<std::string, Signer> signers;
  // Adds the app to the snapshot and the map under one id, so the two stay in step.
  const auto add = [&](const std::string& id, Signer signer) {
    snapshot.apps.push_back(aggregate(id));
    signers.emplace(id, std::move(signer));
  };
  add("sys", Signer::apple());
  for (const auto* id : {"b1", "b2", "b3"}) add(id, Signer::developer("Beta", "B"));
  // Beta and Alpha tie at three apps, and Beta is added first. Alpha still comes first in the
  // expected titles, so insertion order doesn't settle a tie.
  for (const auto* id : {"a1", "a2", "a3"}) add(id, Signer::developer("Alpha", "A"));
  for (const auto* id : {"c1", "c2", "c3", "c4"}) add(id, Signer::developer("Gamma", "G"));
  // The same developer name under another team forms a group of its own, which is why "Alpha" is
  // expected twice. The summary counts names, so it still finds three developers.
  add("a-other-team", Signer::developer("Alpha", "Z"));
  add("mine", Signer::adHoc());
  add("raw", Signer::unsignedCode());
  add("what", Signer::unknown());
  const auto groups = SignatureGroups::groups(&snapshot, signers);
  std::vector<std::string> titles;
  for (const auto& group : groups) titles.push_back(group.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Unsigned", "Signed on this computer", "From elsewhere", "Gamma", "Alpha",
                                              "Beta", "Alpha", core::systemName()}));
  EXPECT_TRUE(groups[0].flagged && groups[1].flagged && groups[2].flagged && !groups[3].flagged);
  // Eleven developer apps under three names; two anonymous ones.
  EXPECT_EQ(SignatureGroups::summary(signers), "11 apps from 3 identified developers; 2 with nobody's name on them");
  // Without the ad hoc and the unsigned app the second clause goes away, although the unknown
  // signer of "what" is still in the map.
  signers.erase("mine");
  signers.erase("raw");
  EXPECT_EQ(SignatureGroups::summary(signers), "11 apps from 3 identified developers");
  // The groups were built before the two erasures, so index 3 is still Gamma.
  EXPECT_EQ(SignatureGroups::names(groups[3]), "c1, c2, c3, and c4");
  EXPECT_TRUE(SignatureGroups::groups(nullptr, signers).empty());
}

// Where no program carries a signature, as on Linux, the card says where the
// programs come from and claims no developer.
TEST(SignatureGroups, WithoutSignaturesOnlyWhereProgramsComeFrom) {
  core::Snapshot snapshot;
  std::map<std::string, Signer> signers;
  for (const auto* id : {"ls", "sshd"}) {
    snapshot.apps.push_back(aggregate(id));
    signers.emplace(id, Signer::apple());
  }
  for (const auto* id : {"node", "rg", "code"}) {
    snapshot.apps.push_back(aggregate(id));
    signers.emplace(id, Signer::unknown());
  }
  // With neither a developer nor an anonymous signer in the map, the summary changes its wording:
  // the two apple() entries count as the system's own, the three unknown() ones as from elsewhere.
  EXPECT_EQ(SignatureGroups::summary(signers),
            "2 apps from " + core::systemName() + "'s own folders, 3 from elsewhere");
  const auto groups = SignatureGroups::groups(&snapshot, signers);
  // Stops the test here if the count is wrong, before the groups are indexed.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, "From elsewhere");
  EXPECT_TRUE(groups[0].flagged);
  EXPECT_EQ(groups[1].title, core::systemName());
}

}  // namespace signatures_tests
}  // namespace ombrelith::ui
