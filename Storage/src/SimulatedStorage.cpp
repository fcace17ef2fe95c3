/*
 * Plays a storage scan of an invented home folder without reading any disk. Small shape builders
 * describe the tree, SimulatedTree::build() turns the shapes into storage nodes with paths, sizes
 * and categories, and demonstrationScan() derives the totals from those nodes. scan() hands the
 * finished result to a SimulatedScanStream, whose thread replays it as progress events followed by
 * the scan itself. Thread and reader meet only in the shared ScanEventQueue. Trashing and
 * measuring answer with made-up results in the same way.
 */
#include "Storage/SimulatedStorage.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "NameText.h"
#include "ScanEventQueue.h"
#include "Storage/BulkScanEngine.h"
#include "Storage/CategoryRules.h"
#include "Storage/DeveloperLens.h"

namespace ombrelith::storage {

namespace {

using NodeShape = SimulatedTree::NodeShape;
using C = StorageCategory;

// Carries no size or category of its own: sizes stand only in the leaves, and build() works out
// the category from name and path.
NodeShape folder(std::string name, std::vector<NodeShape> children) {
  return NodeShape{SimulatedTree::Folder{std::move(name), std::move(children)}};
}
NodeShape file(std::string name, double gigabytes) {
  return NodeShape{SimulatedTree::File{std::move(name), gigabytes}};
}
// Stands for many files shown as one entry. The category is only a fallback, used when the
// enclosing folder does not set one.
NodeShape small(std::int64_t count, double gigabytes, C category) {
  return NodeShape{SimulatedTree::Small{count, gigabytes, category}};
}
NodeShape unreadable(std::string name) { return NodeShape{SimulatedTree::Unreadable{std::move(name)}}; }

// Decimal gigabytes, so 0.5 becomes 500,000,000 bytes. The cast drops any fraction of a byte and
// needs a value that is not negative.
std::uint64_t bytes(double gigabytes) { return static_cast<std::uint64_t>(gigabytes * 1e9); }

const std::vector<NodeShape>& fixedGroups() {
  // Built on the first call and shared from then on; homeChildren() copies the shapes out, so
  // callers cannot change them.
  static const std::vector<NodeShape> groups{
      folder("Videos",
             {folder("Kdenlive", {small(3'400, 52.0, C::photosAndVideo)}), file("Trip to Lisbon 2026.mp4", 18.4),
              folder("Screencasts", {file("Talk rehearsal.webm", 4.8), file("Bug repro 0912.webm", 2.9),
                                     small(64, 3.1, C::photosAndVideo)})}),
      folder("Pictures",
             {folder("Photos Library.photoslibrary", {folder("originals", {small(38'400, 58.1, C::photosAndVideo)}),
                                                      folder("resources", {small(92'000, 3.4, C::photosAndVideo)})}),
              folder("Screenshots", {small(1'840, 2.2, C::photosAndVideo)})}),
      folder("Music", {folder("Albums", {folder("Collection", {small(6'210, 21.4, C::audio)})}),
                       folder("Ardour", {small(840, 6.3, C::audio)})}),
      folder("Documents", {folder("Taxes", {small(410, 0.8, C::documents)}),
                           folder("Design", {file("App icon.kra", 1.2), file("Brand guidelines.pdf", 0.6),
                                             small(1'210, 5.4, C::documents)}),
                           file("Thesis draft.odt", 0.4), small(9'800, 12.6, C::documents)}),
      folder("Projects",
             {folder("storefront-web",
                     {folder("node_modules", {small(184'000, 1.8, C::developer)}),
                      folder(".git", {small(4'100, 0.6, C::developer)}), small(2'400, 0.2, C::developer)}),
              folder("ml-playground",
                     {folder(".venv", {small(48'200, 5.6, C::developer)}),
                      folder("datasets", {file("imagenet-subset.tar", 9.8), small(120, 2.3, C::archives)})}),
              folder("ombrelith", {folder("build", {small(21'000, 3.2, C::developer)}), small(640, 0.1, C::developer)}),
              folder("api-gateway",
                     {folder("node_modules", {small(96'000, 0.9, C::developer)}), small(900, 0.1, C::developer)})}),
      folder("Downloads", {file("android-studio-2026.1-linux.tar.gz", 11.2), file("debian-13-amd64-DVD-1.iso", 17.9),
                           file("Obsidian-1.9.AppImage", 0.4), small(2'310, 3.6, C::other)}),
      folder("Applications", {folder("blender-4.5-linux-x64", {folder("lib", {small(4'812, 1.9, C::apps)})}),
                              folder("steam-runtime", {folder("lib", {small(1'020, 0.6, C::apps)})}),
                              folder("chrome-apps", {small(12, 0.1, C::apps)})}),
      folder("Desktop", {small(412, 2.8, C::documents)}),
      folder(".npm", {folder("_cacache", {small(62'000, 2.1, C::developer)})}),
      folder(".gradle", {folder("caches", {small(18'000, 3.4, C::developer)})}),
      folder(".cargo", {folder("registry", {small(31'000, 1.2, C::developer)})}),
  };
  return groups;
}

// What a desktop keeps in the home folder's hidden folders: the caches, the
// apps' settings and data, the developer tools' downloads, the Trash, and
// the mail and messenger data (unreadable without access).
std::vector<NodeShape> hiddenFolders(FullDiskAccessStatus access) {
  // share and config are filled first because the access state adds to them below; they move into
  // their parent folders only at the end.
  std::vector<NodeShape> share{
      folder("Trash", {folder("files", {small(40'210, 12.8, C::systemAndLibrary)})}),
      folder("gnome-notes", {small(4'120, 1.1, C::documents)}),
      small(88'300, 5.4, C::systemAndLibrary),
  };
  std::vector<NodeShape> config{folder("google-chrome", {small(9'210, 3.2, C::systemAndLibrary)}),
                                folder("Code", {small(12'400, 2.1, C::systemAndLibrary)}),
                                folder("Slack", {small(3'300, 1.4, C::systemAndLibrary)}),
                                small(30'100, 2.6, C::systemAndLibrary)};
  std::vector<NodeShape> out{
      folder(".cache",
             {folder("JetBrains", {folder("IntelliJIdea2026.2", {small(61'200, 7.8, C::developer)}),
                                   folder("CLion2026.2", {small(42'010, 5.9, C::developer)}),
                                   folder("Rider2026.2", {small(18'400, 4.5, C::developer)})}),
              folder("Google", {folder("AndroidStudio2026.1", {small(3'100, 3.1, C::developer)})}),
              folder("Homebrew", {small(612, 4.2, C::archives)}), folder("pip", {small(3'400, 1.3, C::developer)}),
              folder("yarn", {small(21'000, 0.9, C::developer)}),
              folder("mozilla", {small(8'800, 0.6, C::systemAndLibrary)}), small(51'000, 3.8, C::systemAndLibrary),
              small(24'000, 1.9, C::systemAndLibrary)}),
      folder(".android", {folder("avd", {small(210'400, 22.5, C::developer)})}),
      folder(".m2", {folder("repository", {folder("org", {small(412, 3.9, C::developer)}),
                                           folder("com", {small(380, 2.5, C::developer)})})}),
      folder(".rustup",
             {folder("toolchains", {folder("stable-x86_64-unknown-linux-gnu", {small(2'210, 5.6, C::developer)}),
                                    folder("nightly-x86_64-unknown-linux-gnu", {small(2'140, 4.2, C::developer)})})}),
      folder(".docker",
             {folder("desktop", {folder("vms", {folder("0", {folder("data", {file("Docker.raw", 14.6)})})})})}),
  };
  // Denied access shows three locked folders and leaves out the mail and messenger data. Every
  // other state takes the second branch, so the totals grow by the 4.2 and 6.1 GB added there.
  if (access == FullDiskAccessStatus::denied) {
    for (const char* name : {"evolution", "keyrings", "Signal"}) share.push_back(unreadable(name));
  } else {
    out.push_back(folder(".thunderbird", {small(48'210, 4.2, C::documents)}));
    config.push_back(folder("Signal", {small(9'840, 6.1, C::photosAndVideo)}));
  }
  out.push_back(folder(".local", {folder("share", std::move(share))}));
  out.push_back(folder(".config", std::move(config)));
  return out;
}

// The stream of one demonstration scan: a producer thread replays the steps
// into a queue that the consumer reads.
class SimulatedScanStream final : public StorageScanStream {
 public:
  SimulatedScanStream(StorageScan scan, core::Duration stepDelay) : state_(std::make_shared<ScanEventQueue>()) {
    // The thread holds its own reference to the queue and owns the scan. The lambda is mutable so
    // that the scan can be moved on instead of copied.
    thread_ = std::thread(
        [state = state_, scan = std::move(scan), stepDelay]() mutable { replay(*state, std::move(scan), stepDelay); });
  }

  // The cancel has to come first, or join would wait for the whole replay with all its pauses.
  // Without the join, destroying a running std::thread would end the program.
  ~SimulatedScanStream() override {
    cancel();
    thread_.join();
  }

  std::optional<StorageScanEvent> next() override { return state_->next(); }
  std::optional<StorageScanError> error() const override { return state_->error(); }
  void cancel() override { state_->cancel(); }

 private:
  // Runs on the producer thread. Each way out calls end() exactly once; without it a reader would
  // wait in next() forever.
  static void replay(ScanEventQueue& state, StorageScan scan, core::Duration stepDelay) {
    const auto push = [&](StorageScanEvent event) { state.push(std::move(event)); };
    const auto end = [&](std::optional<StorageScanError> failure) { state.end(std::move(failure)); };
    const auto cancelled = [&] { return state.cancelled(); };
    if (cancelled()) return end(StorageScanError::cancelled());
    // Refers into the scan's tree, so it may be used only until the scan is moved away in the last
    // step, after which the function returns.
    const auto& children = scan.root->children();
    constexpr int steps = SimulatedStorageScanner::progressSteps;
    for (int i = 1; i <= steps; ++i) {
      // Runs from 1/steps to exactly 1, so the counters only grow and the last progress event
      // shows the same totals as the finished scan.
      const double share = static_cast<double>(i) / steps;
      StorageScanProgress progress;
      progress.filesScanned = static_cast<std::int64_t>(share * static_cast<double>(scan.fileCount));
      progress.directoriesScanned = static_cast<std::int64_t>(share * static_cast<double>(scan.directoryCount));
      progress.bytesScanned = static_cast<std::uint64_t>(share * static_cast<double>(scan.root->size));
      // Goes round the top-level folders, starting at the second: with three children the order is
      // 1, 2, 0, 1. The test for an empty list also avoids a division by zero.
      progress.currentPath = children.empty() ? scan.root->path : children[i % children.size()]->path;
      // Invented time, independent of stepDelay: step 5 reports 300 ms even when the replay does
      // not pause at all.
      progress.elapsed = std::chrono::milliseconds(60) * i;
      push(std::move(progress));
      if (stepDelay > core::Duration::zero()) {
        // Cancelling cuts the pause short; the step ends as if it had run out.
        state.pauseUnlessCancelled(stepDelay);
      }
      // Stands before the cancel test, so a cancel during the last pause still delivers the
      // finished scan. The scan must be pushed before end(), because the queue drops events that
      // come later.
      if (i == steps) {
        push(std::move(scan));
        return end(std::nullopt);
      }
      // Progress already queued stays readable; the reader sees the cancelled error after taking
      // the last of it.
      if (cancelled()) return end(StorageScanError::cancelled());
    }
  }

  std::shared_ptr<ScanEventQueue> state_;
  std::thread thread_;
};

}  // namespace

// The access state affects only the hidden folders; the visible groups are the same in both cases.
std::vector<NodeShape> SimulatedTree::homeChildren(FullDiskAccessStatus access) {
  std::vector<NodeShape> children = hiddenFolders(access);
  const auto& groups = fixedGroups();
  children.insert(children.end(), groups.begin(), groups.end());
  return children;
}

// Turns a shape and everything below it into nodes. context is the category handed down by the
// enclosing folder; when set, it overrides what a leaf would choose for itself.
NodeRef SimulatedTree::build(const NodeShape& shape, const std::string& parentPath, const std::string& home,
                             std::optional<StorageCategory> context) {
  using Kind = StorageNode::Kind;
  if (const auto* f = std::get_if<Folder>(&shape.value)) {
    const std::string path = parentPath + "/" + f->name;
    // Worked out before the children, since each of them receives it as its context.
    const auto own = CategoryRules::folderCategory(f->name, path, home, context);
    std::vector<NodeRef> children;
    children.reserve(f->children.size());
    for (const auto& child : f->children) children.push_back(build(child, path, home, own));
    return StorageNode::directory(f->name, path, std::move(children));
  }
  if (const auto* f = std::get_if<File>(&shape.value)) {
    // Takes the text after the last dot, so "android-studio-2026.1-linux.tar.gz" gives "gz". A
    // name without a dot gives an empty extension.
    const auto dot = f->name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : f->name.substr(dot + 1);
    return StorageNode::make(f->name, parentPath + "/" + f->name, Kind::file, bytes(f->gigabytes), 1,
                             context ? *context : CategoryRules::category(extension));
  }
  // The group has no path of its own and carries its folder's path, so that path alone does not
  // tell the two nodes apart.
  if (const auto* s = std::get_if<Small>(&shape.value))
    return StorageNode::make(BulkScanEngine::smallFilesName(s->count), parentPath, Kind::smallFiles,
                             bytes(s->gigabytes), s->count, context ? *context : s->category);
  // The one alternative left. If the variant gains another without a branch above, std::get throws
  // here.
  const auto& u = std::get<Unreadable>(shape.value);
  return StorageNode::make(u.name, parentPath + "/" + u.name, Kind::unreadable, 0, 0);
}

// Splits the home path because build() joins parent and name again: "/home/demo" becomes "/home"
// and "demo". The root starts without a category, so its children are judged by their own names.
NodeRef SimulatedTree::root(const std::string& home, FullDiskAccessStatus access) {
  const auto slash = home.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : home.substr(0, slash);
  return build(folder(lastComponent(home), homeChildren(access)), parent, home, std::nullopt);
}

// Moves nothing and never fails; it only names the place in the home folder's Trash where the item
// would have gone.
std::expected<std::optional<std::filesystem::path>, StorageTrashError> SimulatedStorageTrasher::trash(
    const TrashConfirmation& confirmation) const {
  return std::filesystem::path(home_ + "/.local/share/Trash/files/" + lastComponent(confirmation.path));
}

// The path is ignored: every place lies on the same invented volume.
std::optional<VolumeSummary> SimulatedStorageScanner::volume(const std::filesystem::path&) const {
  // Like every Linux file system, it has no space the system would free on
  // its own: the available space is all there is.
  return VolumeSummary{names_.volumeName, "/", names_.volumeFormat, 994'662'584'320, 318'204'551'168, 318'204'551'168};
}

// There is no backup service whose state could be read here.
std::optional<core::TimeMachineStatus> SimulatedStorageScanner::timeMachine() const { return std::nullopt; }

// Builds the same result on each call for the same names and access state, as the start time and
// the duration are fixed too.
StorageScan SimulatedStorageScanner::demonstrationScan() const {
  StorageScan scan;
  scan.root = SimulatedTree::root(names_.home, access_);
  scan.startedAt = core::dateFromReference(780'000'000);
  scan.duration = std::chrono::milliseconds(4'200);
  scan.fileCount = scan.root->fileCount;
  std::array<CategoryTotal, storageCategoryCount> totals{};
  // The enum value doubles as the array index here and in the visit below, so the categories must
  // be numbered from 0 without gaps.
  for (std::size_t c = 0; c < storageCategoryCount; ++c) totals[c].category = static_cast<StorageCategory>(c);
  scan.root->visit([&](const StorageNode& node) {
    switch (node.kind) {
      case StorageNode::Kind::directory:
        ++scan.directoryCount;
        // True is returned only for directories, the one kind with children to go on to.
        return true;
      case StorageNode::Kind::unreadable:
        scan.unreadable.push_back(node.path);
        return false;
      case StorageNode::Kind::file:
      case StorageNode::Kind::smallFiles: {
        // Leaves without a category go to "other", so no bytes are lost from the totals.
        auto& total = totals[static_cast<std::size_t>(node.category.value_or(StorageCategory::other))];
        total.bytes += node.size;
        total.fileCount += node.fileCount;
        return false;
      }
    }
    return false;
  });
  scan.categories.assign(totals.begin(), totals.end());
  // The stable sort keeps equal totals in enum order, which matters for the categories that are
  // all at zero.
  std::stable_sort(scan.categories.begin(), scan.categories.end(),
                   [](const CategoryTotal& a, const CategoryTotal& b) { return a.bytes > b.bytes; });
  scan.largestFiles = StorageNode::largestFiles(scan.root, 100);
  std::sort(scan.unreadable.begin(), scan.unreadable.end());
  scan.home = names_.home;
  return scan;
}

// Ignores the path. The whole scan is built here on the caller's thread, before the stream starts,
// and the producer thread only replays it.
std::unique_ptr<StorageScanStream> SimulatedStorageScanner::scan(const std::filesystem::path&) const {
  return std::make_unique<SimulatedScanStream>(demonstrationScan(), stepDelay_);
}

// Answers only for the home folder joined with a location of kind simulatorRuntimes. Any other
// path gets no size, which differs from a size of zero.
std::optional<std::uint64_t> SimulatedStorageScanner::demonstrationMeasure(const std::string& home,
                                                                           const std::string& path) {
  // The emulator system images, which the tree leaves out.
  for (const auto& place : DeveloperLens::locations())
    if (place.kind == DeveloperItem::Kind::simulatorRuntimes && path == home + "/" + place.path) return 15'140'000'000;
  return std::nullopt;
}

std::vector<DeveloperItem> SimulatedStorageScanner::developerLens(const StorageScan* scan) const {
  // The lambda keeps its own copy of the home path and does not depend on this scanner staying
  // alive.
  return DeveloperLens::items(names_.home, "/", scan, [home = names_.home](const std::string& path) {
    return demonstrationMeasure(home, path);
  });
}

}  // namespace ombrelith::storage
