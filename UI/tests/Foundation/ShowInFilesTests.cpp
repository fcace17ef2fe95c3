/*
 * Follows a request to show a file or folder through its three stages, on a private message bus.
 * The route names the bus to ask and the opener to fall back on: first the file manager on that
 * bus is asked, then the opener gets the holding folder, and if that reports failure the notice
 * callback runs. A fake file manager and a scripted opener record what reaches them. Answers
 * arrive through the event loop, so tests wait with QTest::qWaitFor before they compare. Without
 * dbus-daemon, or when the bus does not start, the tests are skipped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "Core/Foundation/Formatters.h"
#include "Foundation/ShowInFiles.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {
namespace show_in_files_tests {

using namespace std::chrono_literals;

// The file manager's one request: the items it was asked to show.
class FakeFileManager {
 public:
  // The vtable is registered with this object as user data, which is how the static handler gets
  // back to the lists.
  explicit FakeFileManager(const std::string& address)
      : service_(address, "org.freedesktop.FileManager1", [this](sd_bus* bus) {
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                   vtable, this);
        }) {}
  bool isReady() const { return service_.isReady(); }
  std::vector<std::vector<std::string>> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The folders asked for by address (ShowFolders).
  std::vector<std::vector<std::string>> foldersAsked() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }

 private:
  // Serves both methods, as they take the same arguments; the member name of the call decides
  // which list gets the items.
  static int showItems(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* manager = static_cast<FakeFileManager*>(self);
    // sd_bus_message_read_strv allocates the array and each string, so the loop and the line after
    // it free them. The startup text belongs to the message and is not freed.
    char** uris = nullptr;
    const char* startup = nullptr;
    if (int r = sd_bus_message_read_strv(call, &uris); r < 0) return r;
    if (int r = sd_bus_message_read(call, "s", &startup); r < 0) return r;
    std::vector<std::string> items;
    // A null array ends the loop at once and records an empty request.
    for (char** uri = uris; uri && *uri; ++uri) {
      items.emplace_back(*uri);
      std::free(*uri);
    }
    std::free(uris);
    {
      // The lock covers only the recording and is released before the reply is sent.
      std::lock_guard lock(manager->mutex_);
      const bool folders = std::string_view(sd_bus_message_get_member(call)) == "ShowFolders";
      (folders ? manager->folders_ : manager->asked_).push_back(std::move(items));
    }
    // Replied after the items are stored, so once the caller has its answer the test can already
    // read them.
    return sd_bus_reply_method_return(call, "");
  }
  // "ass" is an array of strings followed by one string: the addresses and the startup id. The
  // empty signature means that the reply carries nothing.
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_METHOD("ShowItems", "ass", "", showItems, 0),
                                             SD_BUS_METHOD("ShowFolders", "ass", "", showItems, 0), SD_BUS_VTABLE_END};

  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> asked_, folders_;
  // Declared last, so it is built after the mutex and lists that its handler writes to, and
  // destroyed before them.
  testing::FakeBusService service_;
};

// Points the program search path at one folder while it lives.
class SearchPathOverride {
 public:
  explicit SearchPathOverride(const std::string& path) {
    // Copied into a string, as a later setenv may invalidate the pointer. An unset PATH stays
    // nullopt, so the destructor removes the variable instead of leaving it empty.
    if (const char* old = std::getenv("PATH")) saved_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~SearchPathOverride() {
    if (saved_)
      ::setenv("PATH", saved_->c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  // A copy would restore the path a second time, at the wrong moment.
  SearchPathOverride(const SearchPathOverride&) = delete;
  SearchPathOverride& operator=(const SearchPathOverride&) = delete;

 private:
  std::optional<std::string> saved_;
};

class ShowInFilesFixture : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so the tests can use the bus
  // without checking it.
  void SetUp() override {
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus.emplace();
    if (!bus->isUp()) GTEST_SKIP() << "the private bus did not start";
  }

  // A route over the private bus whose opener notes its target and answers.
  show_in_files::Route scripted(bool opens) {
    show_in_files::Route route;
    route.busAddress = QString::fromStdString(bus->address());
    // Calls done before returning, so the target is already noted when the outcome is reported. It
    // captures the fixture, so the route must not be used after the test ends.
    route.open = [this, opens](const QUrl& target, std::function<void(bool)> done) {
      opened.push_back(target);
      done(opens);
    };
    return route;
  }

  // Optional because the bus is started only once dbus-daemon is known to be there.
  std::optional<testing::PrivateBus> bus;
  testing::TestFolder folder;
  std::vector<QUrl> opened;
  int notices = 0;
};

TEST_F(ShowInFilesFixture, TheFileManagerIsAskedToSelectTheFileItself) {
  FakeFileManager manager(bus->address());
  ASSERT_TRUE(manager.isReady());
  const auto file = folder.write("Ombrelith Report, May 3.pdf", "%PDF");
  show_in_files::show(scripted(true), file.string(), {}, [this] { ++notices; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.asked().empty(); }, 10'000));
  // The file's own address, spaces encoded as a file manager expects.
  const std::string uri = "file://" + folder.path().string() + "/Ombrelith%20Report,%20May%203.pdf";
  EXPECT_EQ(manager.asked(), (std::vector<std::vector<std::string>>{{uri}}));
  // Gives a fallback that comes late 50 ms to show itself before its absence is checked.
  QTest::qWait(50);
  EXPECT_TRUE(opened.empty());  // no folder opened besides
  EXPECT_EQ(notices, 0);
}

// The Trash view is asked for by its address; without a file manager its
// folder opens through the desktop's opener.
TEST_F(ShowInFilesFixture, AFolderByAddressIsAskedForAndElseItsFolderOpens) {
  const QUrl trashFiles = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
  {
    // The block ends the fake file manager, so the second request finds none on the bus and has to
    // fall back.
    FakeFileManager manager(bus->address());
    ASSERT_TRUE(manager.isReady());
    show_in_files::showFolder(scripted(true), QStringLiteral("trash:///"), trashFiles, [this] { ++notices; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.foldersAsked().empty(); }, 10'000));
    EXPECT_EQ(manager.foldersAsked(), (std::vector<std::vector<std::string>>{{"trash:///"}}));
    EXPECT_TRUE(manager.asked().empty());
  }
  QTest::qWait(50);
  EXPECT_TRUE(opened.empty());
  // The opener fails on purpose: the notice comes last, so waiting for it ensures that the
  // opener's target has been noted.
  show_in_files::showFolder(scripted(false), QStringLiteral("trash:///"), trashFiles, [this] { ++notices; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 10'000));
  EXPECT_EQ(opened, std::vector<QUrl>{trashFiles});
}

TEST_F(ShowInFilesFixture, WithoutAFileManagerTheFolderOpensAndFailingThatANoticeRuns) {
  const auto file = folder.write("activity.csv", "Time\n");
  const QUrl holder = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
  show_in_files::show(scripted(true), file.string(), {}, [this] { ++notices; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10'000));
  EXPECT_EQ(opened, std::vector<QUrl>{holder});
  EXPECT_EQ(notices, 0);

  // Cleared so that the second round shows its own attempt at the folder and not the first one's.
  opened.clear();
  show_in_files::show(scripted(false), file.string(), {}, [this] { ++notices; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 10'000));
  EXPECT_EQ(opened, std::vector<QUrl>{holder});
  EXPECT_EQ(notices, 1);
}

TEST_F(ShowInFilesFixture, TheDesktopOpenerThatOpensNothingEndsInTheNotice) {
  // xdg-open where no program takes folders: it complains and fails.
  const auto opener = folder.write("bin/xdg-open", "#!/bin/sh\necho 'Permission denied' >&2\nexit 3\n");
  ::chmod(opener.c_str(), 0755);
  // Only this folder is searched. The script still runs, since it names /bin/sh in full and uses
  // only what the shell has built in.
  SearchPathOverride path((folder / "bin").string());
  // The desktop's real opener is kept and only the bus is exchanged, so a file manager in the
  // user's own session is not asked.
  auto route = show_in_files::desktop();
  route.busAddress = QString::fromStdString(bus->address());
  show_in_files::show(route, folder.write("history.csv", "").string(), {}, [this] { ++notices; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 1; }, 10'000));

  // None on the search path: the same.
  SearchPathOverride nowhere((folder / "nothing").string());
  // The count carries on from the first round, so 2 means one notice each. The two path overrides
  // undo themselves in reverse order, which ends at the original PATH.
  show_in_files::show(route, (folder / "history.csv").string(), {}, [this] { ++notices; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices == 2; }, 10'000));
}

// No file manager on the bus and an opener that opens nothing: the app's
// one Show in Files says so in one sentence, and a place that used to stay
// silent (the Storage page) shows it as its toast.
TEST_F(ShowInFilesFixture, WhereNothingShowsTheFileThePlaceTellsTheUser) {
  const auto file = folder.write("Videos/holiday.mkv", "x");
  // showInFiles and the storage model take no route as an argument, so the scripted one is put in
  // place for both of them here.
  show_in_files::RouteOverride route(scripted(false));
  const std::string expected = showInFilesFailedText(file.string());
  EXPECT_EQ(expected, "Couldn't show “holiday.mkv” in Files. It is in " +
                          core::Formatters::displayPath((folder / "Videos").string(), QDir::homePath().toStdString()) +
                          ".");

  std::vector<std::string> told;
  showInFiles(file.string(), [&told](const std::string& text) { told.push_back(text); });
  // The full sentence is compared, so the file name, the folder as displayed and the punctuation
  // are fixed together.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10'000));
  EXPECT_EQ(told, std::vector<std::string>{expected});

  StorageModel storage(nullptr);
  storage.revealInFiles(file.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return storage.toast().has_value(); }, 10'000));
  EXPECT_EQ(*storage.toast(), expected);
  EXPECT_EQ(opened.size(), 2u);  // each asked the opener for the folder first
}

}  // namespace show_in_files_tests
}  // namespace ombrelith::ui
