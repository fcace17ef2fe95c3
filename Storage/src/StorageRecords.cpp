/*
 * Models a scanned storage tree and the figures derived from it. Nodes are shared through NodeRef
 * and stay unchanged until destroyed, so removing an entry builds new folders along its path and
 * shares every untouched subtree with the old tree. StorageScan::removing looks the entry up with
 * descendant, swaps in the rebuilt root, then brings the totals and lists held beside the tree in
 * line. The volume functions work on plain byte counts and keep each subtraction from wrapping
 * below zero.
 */
#include "Storage/StorageRecords.h"

#include <algorithm>
#include <utility>

#include "Texts.h"

namespace ombrelith::storage {

std::string title(StorageCategory category) {
  switch (category) {
    case StorageCategory::apps:
      return text("Apps");
    case StorageCategory::documents:
      return text("Documents");
    case StorageCategory::photosAndVideo:
      return text("Photos & video");
    case StorageCategory::audio:
      return text("Audio");
    case StorageCategory::archives:
      return text("Archives");
    case StorageCategory::developer:
      return text("Developer");
    case StorageCategory::systemAndLibrary:
      return text("System & library");
    case StorageCategory::other:
      return text("Other");
  }
  // Reached only when the value matches no enumerator.
  return {};
}

// The views point at string literals, so they stay valid for the whole run and callers need not
// copy them.
std::string_view symbol(StorageCategory category) {
  switch (category) {
    case StorageCategory::apps:
      return "app.badge";
    case StorageCategory::documents:
      return "doc.text";
    case StorageCategory::photosAndVideo:
      return "photo.on.rectangle";
    case StorageCategory::audio:
      return "music.note";
    case StorageCategory::archives:
      return "archivebox";
    case StorageCategory::developer:
      return "hammer";
    case StorageCategory::systemAndLibrary:
      return "gearshape";
    case StorageCategory::other:
      return "questionmark.folder";
  }
  return {};
}

StorageNode::StorageNode(std::string name, std::string path, Kind kind, std::uint64_t size, std::int64_t fileCount,
                         std::optional<StorageCategory> category, std::vector<NodeRef> children)
    : name(std::move(name)),
      path(std::move(path)),
      kind(kind),
      size(size),
      fileCount(fileCount),
      category(category),
      children_(std::move(children)) {}

// Works through a heap-allocated list, because letting each node release its own children would
// recurse once per level and a very deep tree could exhaust the stack.
StorageNode::~StorageNode() {
  // Children held by this node alone are emptied here, one level at a time,
  // before they are released.
  std::vector<NodeRef> pending = std::move(children_);
  while (!pending.empty()) {
    NodeRef node = std::move(pending.back());
    pending.pop_back();
    // A count of one means only this local reference is left, so the node dies at the end of this
    // pass. A node that is also held elsewhere keeps its children and merely loses one reference.
    if (node && node.use_count() == 1) {
      auto& grandchildren = const_cast<StorageNode&>(*node).children_;
      for (auto& child : grandchildren) pending.push_back(std::move(child));
      grandchildren.clear();
    }
  }
}

NodeRef StorageNode::make(std::string name, std::string path, Kind kind, std::uint64_t size, std::int64_t fileCount,
                          std::optional<StorageCategory> category, std::vector<NodeRef> children) {
  return std::make_shared<StorageNode>(std::move(name), std::move(path), kind, size, fileCount, category,
                                       std::move(children));
}

// Sorts children largest first, with ties by name, and derives size and file count from them. The
// children must not be null.
NodeRef StorageNode::directory(std::string name, std::string path, std::vector<NodeRef> children) {
  std::sort(children.begin(), children.end(), [](const NodeRef& a, const NodeRef& b) {
    if (a->size != b->size) return a->size > b->size;
    return a->name < b->name;
  });
  std::uint64_t size = 0;
  std::int64_t files = 0;
  for (const auto& child : children) {
    size += child->size;
    files += child->fileCount;
  }
  return make(std::move(name), std::move(path), Kind::directory, size, files, std::nullopt, std::move(children));
}

namespace {

// The trailing slash stops "/home/ann" from matching "/home/anna". The root already ends in one,
// and adding another would give "//".
std::string prefixOf(const std::string& path) { return path == "/" ? "/" : path + "/"; }

}  // namespace

// Descends one path component per pass. From "/home" towards "/home/a/b", the rest is "a/b", so
// the child named "a" comes next. A null start or a missing component ends in null.
NodeRef StorageNode::descendant(const NodeRef& start, std::string_view path) {
  NodeRef node = start;
  while (node) {
    if (path == node->path) return node;
    const std::string prefix = prefixOf(node->path);
    if (!path.starts_with(prefix)) return nullptr;
    std::string_view rest = path.substr(prefix.size());
    while (rest.starts_with('/')) rest.remove_prefix(1);
    const std::string_view component = rest.substr(0, rest.find('/'));
    NodeRef next;
    // A smallFiles entry is skipped even if its name equals the component, so it is never returned
    // as a match below the start.
    for (const auto& child : node->children_)
      if (child->kind != Kind::smallFiles && child->name == component) {
        next = child;
        break;
      }
    node = std::move(next);
  }
  return nullptr;
}

// Returns the same node when the path is the node itself or lies outside it, so a tree's own top
// is never removed.
NodeRef StorageNode::removing(const NodeRef& node, std::string_view path) {
  if (path == node->path) return node;
  const std::string prefix = prefixOf(node->path);
  if (!path.starts_with(prefix)) return node;
  for (std::size_t i = 0; i < node->children_.size(); ++i) {
    const auto& child = node->children_[i];
    if (child->kind == Kind::smallFiles) continue;
    const bool exact = path == child->path;
    if (!exact &&
        !(path.starts_with(child->path) && path.size() > child->path.size() && path[child->path.size()] == '/'))
      continue;
    // Copies the references, not the nodes, leaving the old folder intact for anyone still holding
    // it.
    std::vector<NodeRef> children = node->children_;
    if (exact)
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    else
      children[i] = removing(child, path);
    // Rebuilding through directory recomputes the totals and the order: if a child of 50 loses 20,
    // it drops behind a sibling of 40.
    return directory(node->name, node->path, std::move(children));
  }
  return node;
}

// Returning false from the visitor skips that node's children, not the rest of the walk. Siblings
// come last to first, since the stack pops from its end.
void StorageNode::visit(const std::function<bool(const StorageNode&)>& visitor) const {
  std::vector<const StorageNode*> stack{this};
  while (!stack.empty()) {
    const StorageNode* node = stack.back();
    stack.pop_back();
    if (visitor(*node))
      for (const auto& child : node->children_) stack.push_back(child.get());
  }
}

// Hands out owning references, so a visitor may keep nodes beyond the walk, as largestFiles does.
// The start must not be null if the visitor returns true for it.
void StorageNode::visit(const NodeRef& start, const std::function<bool(const NodeRef&)>& visitor) {
  std::vector<NodeRef> stack{start};
  while (!stack.empty()) {
    NodeRef node = std::move(stack.back());
    stack.pop_back();
    if (visitor(node))
      for (const auto& child : node->children_) stack.push_back(child);
  }
}

std::vector<NodeRef> StorageNode::largestFiles(const NodeRef& start, std::size_t limit) {
  std::vector<NodeRef> files;
  visit(start, [&](const NodeRef& node) {
    if (node->kind == Kind::file) files.push_back(node);
    // Descends into directories only, so files beneath any other kind of node are not listed.
    return node->kind == Kind::directory;
  });
  auto order = [](const NodeRef& a, const NodeRef& b) {
    if (a->size != b->size) return a->size > b->size;
    return a->path < b->path;
  };
  // Only the first limit entries need ordering here, which is cheaper than sorting every file. The
  // path breaks ties, so equal sizes come out in a stable order.
  if (files.size() > limit) {
    std::partial_sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(limit), files.end(), order);
    files.resize(limit);
  } else {
    std::sort(files.begin(), files.end(), order);
  }
  return files;
}

std::string StorageNode::id() const {
  // The suffix keeps this id apart from that of a node with the same path. The escape ends at "s",
  // which is not a hex digit; a letter from a to f there would be read as part of it.
  if (kind == Kind::smallFiles) return path + "/\x01small";
  return path;
}

// Name, category, file count and children are not compared.
bool sameNode(const StorageNode& a, const StorageNode& b) {
  return &a == &b || (a.kind == b.kind && a.size == b.size && a.id() == b.id());
}

bool sameNode(const NodeRef& a, const NodeRef& b) {
  // Two null references are equal; a null and a node are not.
  if (!a || !b) return a == b;
  return sameNode(*a, *b);
}

namespace {

bool isAtOrBelow(std::string_view candidate, std::string_view path) {
  return candidate == path ||
         (candidate.size() > path.size() && candidate.starts_with(path) && candidate[path.size()] == '/');
}

}  // namespace

StorageScan StorageScan::removing(std::string_view path) const {
  const NodeRef removed = StorageNode::descendant(root, path);
  // An unknown path, or the root itself, gives back an unchanged copy.
  if (!removed || removed == root) return *this;
  StorageScan result = *this;
  if (removed->kind == StorageNode::Kind::file && removed->category) {
    for (auto& total : result.categories)
      if (total.category == *removed->category) {
        // Clamped because the count is unsigned: taking 8 from 5 gives 0 instead of wrapping.
        total.bytes -= std::min(total.bytes, removed->size);
        total.fileCount = std::max<std::int64_t>(0, total.fileCount - 1);
        break;
      }
  }
  result.root = StorageNode::removing(root, path);
  result.fileCount = fileCount - removed->fileCount;
  // The list only shrinks; no smaller files move up to fill the gap.
  std::erase_if(result.largestFiles, [&](const NodeRef& n) { return isAtOrBelow(n->path, path); });
  std::erase_if(result.unreadable, [&](const std::string& p) { return isAtOrBelow(p, path); });
  // A folder's bytes are not split by category here, so its removal leaves the category totals as
  // they were and marks them stale. Once set, the flag carries over to later removals.
  result.categoriesAreStale = categoriesAreStale || removed->kind == StorageNode::Kind::directory;
  return result;
}

// Capped so that used can subtract it from the capacity without wrapping.
std::uint64_t VolumeSummary::free() const { return std::min(capacity, available); }

std::uint64_t VolumeSummary::purgeable() const {
  return availableForImportantUsage > available ? availableForImportantUsage - available : 0;
}

std::uint64_t VolumeSummary::used() const {
  // f + p + r without overflow, capped at the capacity.
  std::uint64_t unused = free();
  // Comparing with the room left avoids a sum that could overflow. With capacity 100, free 30,
  // purgeable 15 and reserved 10, unused grows to 45, then 55, leaving 45 used. With 80 reserved,
  // it stops at 100 and used is 0.
  for (const std::uint64_t part : {purgeable(), reserved}) unused = part > capacity - unused ? capacity : unused + part;
  return capacity - unused;
}

std::optional<std::string> VolumeSummary::usedSpaceNote() const {
  if (format != "btrfs") return std::nullopt;
  return text("Includes btrfs snapshots. Measuring them needs administrator access, so Ombrelith doesn't guess.");
}

}  // namespace ombrelith::storage
