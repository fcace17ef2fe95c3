/*
 * Checks the preferences store, which keeps typed values in one JSON file, and the folders that
 * files are placed in. Each write goes to the file at once and takes in what other stores have
 * written there, so several stores or processes can share it. Observers hear of real changes, on
 * the thread that subscribed when a delivery is set and otherwise on the thread that writes.
 * Launch arguments lie over the stored values and never reach the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace preferences_tests {

using testing::TestFolder;

TEST(Preferences, ValuesWrittenByOneStoreReadBackTypedByAnother) {
  TestFolder folder;
  auto file = folder / "config" / "Ombrelith" / "preferences.json";
  {
    Preferences writer(file);
    // The folders above the file do not exist yet; the first write makes them.
    ASSERT_TRUE(writer.setInteger("visibleIntervalSeconds", 3));
    ASSERT_TRUE(writer.setText("menuBarMode", "3"));
    ASSERT_TRUE(writer.setBool("simulatedData", true));
    ASSERT_TRUE(writer.setNumber("ratio", 2.5));
    ASSERT_TRUE(writer.setJSON("alertSettings", R"({"cooldown":[195,2884905626637434880]})"));
  }
  Preferences reader(file);
  EXPECT_FALSE(reader.loadProblem());
  EXPECT_EQ(reader.integer("visibleIntervalSeconds"), 3);
  // Reads do not convert between types: the number 3 is no text and the text "3" is no integer.
  // The one exception is that an integer can be read as a number, though 2.5 cannot be read as an
  // integer.
  EXPECT_EQ(reader.text("visibleIntervalSeconds"), std::nullopt);
  EXPECT_EQ(reader.number("visibleIntervalSeconds"), 3.0);
  EXPECT_EQ(reader.text("menuBarMode"), "3");
  EXPECT_EQ(reader.integer("menuBarMode"), std::nullopt);
  EXPECT_EQ(reader.boolean("simulatedData"), true);
  EXPECT_EQ(reader.integer("simulatedData"), std::nullopt);
  EXPECT_EQ(reader.number("ratio"), 2.5);
  EXPECT_EQ(reader.integer("ratio"), std::nullopt);
  // 2884905626637434880 is beyond 2^53, so it would not be sure to survive a passage through a
  // double. The JSON must come back with its integers intact.
  EXPECT_EQ(reader.jsonText("alertSettings"), R"({"cooldown":[195,2884905626637434880]})");
  EXPECT_EQ(reader.boolean("absent"), std::nullopt);

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read or write the file, and only the owner may enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Preferences, TwoStoresOnOneFileKeepEachOthersChanges) {
  TestFolder folder;
  auto file = folder / "preferences.json";
  Preferences a(file), b(file);
  ASSERT_TRUE(a.setInteger("one", 1));
  // Store b was opened before "one" was written. Its write has to start from what the file holds
  // now; starting from its own memory would drop "one".
  ASSERT_TRUE(b.setInteger("two", 2));
  // Removing a key that is not there counts as success.
  ASSERT_TRUE(a.remove("missing"));
  Preferences c(file);
  EXPECT_EQ(c.integer("one"), 1);
  EXPECT_EQ(c.integer("two"), 2);
}

TEST(Preferences, DamagedFileIsReportedAndNeverWrittenOver) {
  struct Case {
    const char* what;
    std::string contents;
  };
  const Case cases[] = {
      {"cut short", "{\"visibleIntervalSeconds\": 3,"},
      // Loading it is cheap; writing it back would recurse once per level.
      {"nested 200,000 deep",
       "{\"visibleIntervalSeconds\": 3, \"deep\": " + std::string(200000, '[') + std::string(200000, ']') + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    auto file = folder.write("preferences.json", c.contents);

    Preferences store(file);
    ASSERT_TRUE(store.loadProblem());
    // Nothing is salvaged from a damaged file, not even a key that stands before the damage.
    EXPECT_EQ(store.integer("visibleIntervalSeconds"), std::nullopt);
    EXPECT_EQ(TestFolder::read(file), c.contents);  // opening leaves it alone

    // The first write moves the damaged file aside under a new name and starts a new one with this
    // key alone. After that the store has no problem to report.
    ASSERT_TRUE(store.setBool("simulatedData", true));
    EXPECT_FALSE(store.loadProblem());
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().filename().string().starts_with("preferences.json.damaged-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(TestFolder::read(aside[0]), c.contents);
    Preferences reread(file);
    EXPECT_EQ(reread.boolean("simulatedData"), true);
    EXPECT_FALSE(reread.contains("deep"));
  }

  // A file that is JSON but not an object is no preferences file either.
  TestFolder folder;
  auto array = folder.write("array.json", "[1,2]");
  EXPECT_TRUE(Preferences(array).loadProblem());
}

TEST(Preferences, AFileThatCannotBeReadFailsTheWriteAndIsKept) {
  // Reading a folder fails as an I/O error does (EISDIR), also for root,
  // whom no permission stops.
  TestFolder folder;
  const auto file = folder / "preferences.json";
  // A folder takes the place of the file. Unlike damaged contents, which were read and found bad,
  // contents that cannot be read may be perfectly good, so the store must neither move them aside
  // nor replace them.
  std::filesystem::create_directories(file);
  folder.write("preferences.json/keep", "settings");

  Preferences store(file);
  EXPECT_TRUE(store.loadProblem());
  const auto written = store.setBool("simulatedData", true);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("cannot read"), std::string::npos) << written.error().message;
  EXPECT_EQ(TestFolder::read(file / "keep"), "settings");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);  // and its lock file

  // Loading again does not clear the problem while its cause is still there.
  store.reload();
  EXPECT_TRUE(store.loadProblem());
}

TEST(Preferences, TwoProcessesWritingAtOnceKeepEveryKey) {
  TestFolder folder;
  auto file = folder / "preferences.json";
  constexpr int keysEach = 150;
  // The store is opened inside the function, so after the fork each process has one of its own and
  // shares no open file or lock with the other.
  auto writeKeys = [&](const std::string& prefix) {
    Preferences store(file);
    for (int i = 0; i < keysEach; ++i)
      if (!store.setInteger(prefix + std::to_string(i), i)) return false;
    return true;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running destructors or exit handlers, so the test's objects and
  // GoogleTest's closing work are left to the parent.
  if (child == 0) ::_exit(writeKeys("child") ? 0 : 1);
  const bool parentWrote = writeKeys("parent");
  int status = 0;
  // The child is waited for before the results are checked, so it is not left behind when the
  // parent's own writes failed.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(parentWrote);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Preferences reader(file);
  int missing = 0;
  for (const char* prefix : {"child", "parent"})
    for (int i = 0; i < keysEach; ++i)
      if (reader.integer(prefix + std::to_string(i)) != i) ++missing;
  // Both processes wrote 150 keys, so 300 must be there. One lost update would be enough to make
  // this fail.
  EXPECT_EQ(missing, 0);
}

TEST(Preferences, ObserversHearRealChangesWhileSubscribed) {
  TestFolder folder;
  auto file = folder / "preferences.json";
  Preferences store(file);
  std::vector<std::string> heard, all;
  {
    // This observer hears one key and the next one hears them all. Both subscriptions end with the
    // block, which is why "kelvin" reaches neither.
    auto one = store.observe("temperatureUnit", [&](const std::string& k) { heard.push_back(k); });
    auto every = store.observe("", [&](const std::string& k) { all.push_back(k); });
    ASSERT_TRUE(store.setText("temperatureUnit", "fahrenheit"));
    ASSERT_TRUE(store.setText("temperatureUnit", "fahrenheit"));  // unchanged: no call
    ASSERT_TRUE(store.setInteger("other", 1));

    Preferences elsewhere(file);
    ASSERT_TRUE(elsewhere.setText("temperatureUnit", "celsius"));
    // Loading again compares the file with what the store held and reports the keys that differ.
    // Only temperatureUnit changed, so "other" is not heard a second time.
    store.reload();
    EXPECT_EQ(store.text("temperatureUnit"), "celsius");
  }
  ASSERT_TRUE(store.setText("temperatureUnit", "kelvin"));  // unsubscribed
  EXPECT_EQ(heard, (std::vector<std::string>{"temperatureUnit", "temperatureUnit"}));
  EXPECT_EQ(all, (std::vector<std::string>{"temperatureUnit", "other", "temperatureUnit"}));
}

// A stand-in for a thread's event loop: calls posted from any thread wait
// until the owning thread runs them.
struct CallQueue {
  // Guards calls, which any thread may add to while the owner takes them out.
  std::mutex mutex;
  std::deque<std::function<void()>> calls;

  // The outer function hands out a Post, and the Post puts a call in this queue. Both keep a
  // pointer to the queue, so it must stay in place as long as the store can still deliver through
  // it.
  Preferences::Delivery delivery() {
    return [this]() -> Preferences::Post {
      return [this](std::function<void()> call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
      };
    };
  }
  std::size_t runAll() {
    std::deque<std::function<void()>> now;
    {
      // The lock is given up before the calls run, so a call may cause another post. Such a post
      // waits for the next runAll and is not in this count.
      std::lock_guard lock(mutex);
      now.swap(calls);
    }
    for (auto& call : now) call();
    return now.size();
  }
};

TEST(Preferences, AChangeOnAnotherThreadReachesTheObserverOnTheThreadThatSubscribed) {
  TestFolder folder;
  Preferences store(folder / "preferences.json");
  CallQueue loop;
  store.setDelivery(loop.delivery());
  std::vector<std::thread::id> heardOn;
  auto every = store.observe("", [&](const std::string&) { heardOn.push_back(std::this_thread::get_id()); });

  // The join makes sure the change is complete, so a list that is still empty means the call was
  // posted and not merely late.
  std::thread([&] { ASSERT_TRUE(store.setText("perAppVolume", "{}")); }).join();
  EXPECT_TRUE(heardOn.empty());  // not on the writer
  EXPECT_EQ(loop.runAll(), 1u);
  EXPECT_EQ(heardOn, (std::vector<std::thread::id>{std::this_thread::get_id()}));

  // A change on the subscribing thread itself is heard at once.
  ASSERT_TRUE(store.setText("perAppVolume", "{\"a\":1}"));
  EXPECT_EQ(heardOn.size(), 2u);
  EXPECT_EQ(loop.runAll(), 0u);

  // A call posted before unsubscribing does nothing when it runs after.
  std::thread([&] { ASSERT_TRUE(store.setText("perAppVolume", "[]")); }).join();
  // Assigning an empty subscription ends the old one. The queue still holds its call, so runAll
  // counts 1, but the observer is not reached and heardOn stays at 2.
  every = {};
  EXPECT_EQ(loop.runAll(), 1u);
  EXPECT_EQ(heardOn.size(), 2u);
}

TEST(Preferences, AWriterNeverWaitsForTheSubscribersRunningCallback) {
  // As the sound server's thread saves while holding its own lock, which a
  // main-thread callback may be waiting for: the save must not wait in turn.
  TestFolder folder;
  Preferences store(folder / "preferences.json");
  CallQueue loop;
  store.setDelivery(loop.delivery());
  std::mutex mutex;
  std::condition_variable condition;
  bool written = false;
  int calls = 0;
  std::thread writer;
  auto every = store.observe("", [&](const std::string&) {
    // The write of "b" below causes a second call. Without this return it would start another
    // thread that nothing joins.
    if (++calls > 1) return;
    writer = std::thread([&] {
      ASSERT_TRUE(store.setInteger("b", 1));
      std::lock_guard lock(mutex);
      written = true;
      condition.notify_all();
    });
    std::unique_lock lock(mutex);
    // The callback stays busy until the other thread's write has returned. If that write waited
    // for the callback, the two would block each other; the limit of two seconds turns this into a
    // failure instead of a hang.
    EXPECT_TRUE(condition.wait_for(lock, std::chrono::seconds(2), [&] { return written; }));
  });
  ASSERT_TRUE(store.setInteger("a", 1));
  writer.join();
  // "a" was heard directly, as it was written on the subscribing thread. "b" came from another
  // thread and was posted, so it is heard only now.
  EXPECT_EQ(loop.runAll(), 1u);
  EXPECT_EQ(calls, 2);
}

TEST(Preferences, UnsubscribingWaitsForARunningCallback) {
  TestFolder folder;
  Preferences store(folder / "preferences.json");
  // What the observer touches, freed as soon as its subscription ends.
  auto owned = std::make_unique<int>(0);
  std::atomic<bool> entered = false, left = false;
  // The observer takes a plain pointer and does not own the integer, so it depends on the
  // subscription ending before owned is freed.
  auto subscription = store.observe("", [&, target = owned.get()](const std::string&) {
    entered = true;
    // Gives the test thread time to start unsubscribing while the callback is still at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    *target += 1;  // a use after free if unsubscribing did not wait
    left = true;
  });
  // No delivery: the callback runs on the writer, alongside this thread.
  std::thread writer([&] { ASSERT_TRUE(store.setBool("simulatedData", true)); });
  while (!entered) std::this_thread::yield();
  // Returns only when the running callback is done, so left must be true on the next line and
  // owned can be freed after it.
  subscription = {};
  EXPECT_TRUE(left);
  owned.reset();
  writer.join();
}

TEST(Preferences, ACallbackMayEndItsOwnSubscription) {
  TestFolder folder;
  Preferences store(folder / "preferences.json");
  CallQueue loop;
  int calls = 0;
  // Declared before the callback is made, because the callback reaches it by reference.
  Preferences::Subscription once;
  once = store.observe("", [&](const std::string&) {
    ++calls;
    // Ending a subscription normally waits for its running callback. Here that callback is the
    // caller, so waiting would never end.
    once = {};
  });
  ASSERT_TRUE(store.setInteger("a", 1));
  // The value differs from the one before, so an observer still subscribed would have heard it and
  // calls would be 2.
  ASSERT_TRUE(store.setInteger("a", 2));
  EXPECT_EQ(calls, 1);

  // Likewise when the call was delivered from another thread.
  store.setDelivery(loop.delivery());
  once = store.observe("", [&](const std::string&) {
    ++calls;
    once = {};
  });
  std::thread([&] { ASSERT_TRUE(store.setInteger("a", 3)); }).join();
  loop.runAll();
  ASSERT_TRUE(store.setInteger("a", 4));
  EXPECT_EQ(calls, 2);
}

TEST(Preferences, LaunchArgumentsOverrideWithoutBeingSaved) {
  TestFolder folder;
  auto file = folder / "preferences.json";
  Preferences store(file);
  ASSERT_TRUE(store.setInteger("visibleIntervalSeconds", 1));
  // A name with one dash takes the next argument as its value. The argument with two dashes is no
  // preference and must not swallow what follows it.
  const std::vector<std::string> args = {"--background", "-visibleIntervalSeconds", "3",   "-menuBarMode",
                                         "cpu",          "-simulatedData",          "true"};
  store.setLaunchArguments(args);
  // Arguments are texts, yet they can be read as the type asked for: "3" as an integer and "true"
  // as a Boolean. Values from the file are not converted like this.
  EXPECT_EQ(store.integer("visibleIntervalSeconds"), 3);
  EXPECT_EQ(store.text("menuBarMode"), "cpu");
  EXPECT_EQ(store.boolean("simulatedData"), true);
  EXPECT_FALSE(store.contains("-background"));
  EXPECT_EQ(Preferences(file).integer("visibleIntervalSeconds"), 1);

  // A new set of arguments replaces the old one: earlier overrides are gone.
  store.setLaunchArguments(std::vector<std::string>{"-menuBarMode", "memory"});
  EXPECT_EQ(store.text("menuBarMode"), "memory");
  // With its override gone, the key shows the stored 1 again.
  EXPECT_EQ(store.integer("visibleIntervalSeconds"), 1);
  EXPECT_FALSE(store.contains("simulatedData"));
}

TEST(Paths, FollowTheXDGFolders) {
  // Stands in for the environment, so the test does not depend on the variables of the user who
  // runs it. The lookup holds its own copy of the map and may outlive the call that made it.
  auto env = [](std::map<std::string, std::string> vars) -> EnvironmentLookup {
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
  };
  auto defaults = env({{"HOME", "/home/ada"}});
  EXPECT_EQ(dataDirectory(defaults), "/home/ada/.local/share/Ombrelith");
  EXPECT_EQ(configDirectory(defaults), "/home/ada/.config/Ombrelith");
  EXPECT_EQ(cacheDirectory(defaults), "/home/ada/.cache/Ombrelith");
  EXPECT_EQ(groupContainer(defaults), "/home/ada/.local/share/Ombrelith/Group");
  auto set = env({{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "relative/cfg"}});
  EXPECT_EQ(dataDirectory(set), "/data/Ombrelith");
  EXPECT_EQ(configDirectory(set), "/home/ada/.config/Ombrelith");  // relative values are ignored
}

TEST(Paths, TheDownloadFolderIsTheUsersXDGOne) {
  struct Case {
    std::string text;
    std::optional<std::filesystem::path> folder;
  };
  const std::filesystem::path home = "/home/ada";
  // A value counts only if it is quoted and is an absolute path or starts with $HOME, which is
  // replaced by the home folder. In the third case two lines match and the second gives
  // /home/ada/b.
  const Case cases[] = {
      {"# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
       "T\u00e9l\u00e9chargements\"\n",
       "/home/ada/T\u00e9l\u00e9chargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/drop\"", "/srv/drop"},
      {"  XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ada/b"},  // the last line counts
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},       // the home folder turns it off
      {"XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},    // relative
      {"XDG_DOWNLOAD_DIR=\"$XDG_DATA/x\"", std::nullopt},  // no other variable
      {"XDG_DOWNLOAD_DIR=$HOME/x", std::nullopt},          // unquoted
      {"XDG_DOWNLOADS=\"$HOME/x\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(userDirectory(c.text, "XDG_DOWNLOAD_DIR", home), c.folder) << c.text;

  TestFolder folder;
  const auto ada = (folder / "ada").string();
  const auto config = (folder / "config").string();
  auto env = [&](bool withConfig) -> EnvironmentLookup {
    // Copies what it needs: withConfig is a parameter of the outer function and is gone when the
    // lookup is called.
    return [=](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return ada;
      if (name == "XDG_CONFIG_HOME" && withConfig) return config;
      return std::nullopt;
    };
  };
  // The folder "ada" is never made, so the answer is worked out from the settings and does not
  // require the folder to exist.
  EXPECT_EQ(downloadsDirectory(env(true)), folder / "ada" / "Downloads");  // no file: the default
  std::filesystem::create_directories(folder / "config");
  std::FILE* file = std::fopen((folder / "config" / "user-dirs.dirs").c_str(), "w");
  ASSERT_TRUE(file);
  std::fputs("XDG_DOWNLOAD_DIR=\"$HOME/Inbox\"\n", file);
  std::fclose(file);
  // The same lookup now gives another answer, so the settings file is read on each call and not
  // remembered from the first.
  EXPECT_EQ(downloadsDirectory(env(true)), folder / "ada" / "Inbox");
  EXPECT_EQ(downloadsDirectory(env(false)), folder / "ada" / "Downloads");  // ~/.config holds none
}

}  // namespace preferences_tests
}  // namespace ombrelith::core
