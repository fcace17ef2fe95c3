/*
 * Boils a storage scan down to the sizes of its large directories near the root, keeps the latest
 * such record for each root in one JSON file, and works out which folders grew between two
 * records. Storing a new record hands back the one it replaces, which can then serve as the
 * earlier side of a comparison. Growth is credited to the deepest recorded folder that explains
 * it, so a parent is listed only for what its listed descendants leave over.
 */
#include "Storage/FolderGrowth.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"

namespace ombrelith::storage {

namespace {

// Counts non-empty pieces, so doubled or trailing slashes make no difference: "/" gives 0 and
// "/home//a/" gives 2.
std::size_t depthOf(std::string_view path) {
  std::size_t n = 0;
  bool inPiece = false;
  for (char c : path) {
    if (c == '/') {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++n;
    }
  }
  return n;
}

}  // namespace

FolderSizes FolderSizes::from(const StorageScan& scan) {
  FolderSizes out;
  out.root = scan.root->path;
  out.scannedAt = scan.startedAt;
  const std::size_t rootDepth = depthOf(out.root);
  scan.root->visit([&](const StorageNode& node) {
    if (node.kind != StorageNode::Kind::directory || node.size <= 199'999'999) return false;
    // Depth is counted from the scan root: under "/home/u" (depth 2) the deepest folder kept has
    // depth 8. The subtraction is unsigned and relies on each node lying at or below the root.
    if (depthOf(node.path) - rootDepth > 6) return false;
    out.sizes[node.path] = node.size;
    return true;
  });
  return out;
}

std::optional<std::filesystem::path> FolderGrowthLog::defaultFile() {
  return core::dataDirectory() / "storage-sizes.json";
}

// All or nothing: one malformed record or size rejects the whole text, and record() then carries
// on with an empty map.
std::optional<std::map<std::string, FolderSizes>> FolderGrowthLog::decode(std::string_view text) {
  auto parsed = core::json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::map<std::string, FolderSizes> out;
  core::json::Decoder decoder;
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_object()) return std::nullopt;
    const auto root = value.find("root");
    const auto scannedAt = value.find("scannedAt");
    const auto sizes = value.find("sizes");
    if (root == value.end() || !root->is_string() || scannedAt == value.end() || !scannedAt->is_number() ||
        sizes == value.end() || !sizes->is_object())
      return std::nullopt;
    const double seconds = scannedAt->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    FolderSizes record{root->get<std::string>(), core::dateFromReference(seconds), {}};
    for (const auto& [path, size] : sizes->items()) {
      auto bytes = core::json::decodeUnsigned(size, UINT64_MAX, decoder);
      if (!bytes) return std::nullopt;
      record.sizes[path] = *bytes;
    }
    out[key] = std::move(record);
  }
  return out;
}

// Writes exactly the member names and types decode() insists on; change both together, or files
// already on disk will be rejected.
std::string FolderGrowthLog::encode(const std::map<std::string, FolderSizes>& records) {
  core::json::Value object = core::json::Value::object();
  for (const auto& [key, record] : records) {
    core::json::Value sizes = core::json::Value::object();
    for (const auto& [path, bytes] : record.sizes) sizes[path] = bytes;
    core::json::Value value = core::json::Value::object();
    value["root"] = record.root;
    value["scannedAt"] = core::json::number(core::referenceSeconds(record.scannedAt));
    value["sizes"] = std::move(sizes);
    object[key] = std::move(value);
  }
  return core::json::dump(object);
}

std::optional<FolderSizes> FolderGrowthLog::record(const FolderSizes& sizes, const std::filesystem::path& file) {
  std::map<std::string, FolderSizes> records;
  if (auto text = core::readFile(file))
    if (auto decoded = decode(*text)) records = std::move(*decoded);
  std::optional<FolderSizes> previous;
  // The earlier record has to be copied out before the assignment below overwrites it under the
  // same key.
  if (auto it = records.find(sizes.root); it != records.end()) previous = it->second;
  records[sizes.root] = sizes;
  std::string failure;
  // A failure to create the folder or write the file is only logged; the caller still gets the
  // previous record.
  if (auto e = core::createPrivateDirectories(file.parent_path()))
    failure = e.message();
  else if (auto written = core::writeFileAtomically(file, encode(records)); !written)
    failure = written.error().message();
  if (!failure.empty()) core::logger("storage", "growth")->error("Couldn't keep folder sizes: {}", failure);
  return previous;
}

std::vector<FolderGrowth> FolderGrowthLog::growth(const FolderSizes& previous, const FolderSizes& current,
                                                  std::size_t limit) {
  if (previous.root != current.root) return {};
  std::unordered_map<std::string, std::int64_t> delta;
  std::vector<std::string> paths;
  for (const auto& [path, size] : current.sizes) {
    const auto before = previous.sizes.find(path);
    const std::uint64_t old = before == previous.sizes.end() ? 0 : before->second;
    // Sizes are far below 2^63 bytes; the difference is taken in signed form.
    delta[path] = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(old);
    paths.push_back(path);
  }
  // Deepest first, so by the time a folder is reached the growth of its reported descendants has
  // already been taken off its own.
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const auto da = depthOf(a), db = depthOf(b);
    if (da != db) return da > db;
    return a < b;
  });
  std::vector<FolderGrowth> out;
  for (const auto& path : paths) {
    const std::int64_t grew = delta[path];
    // Skipping here, before the walk upwards, leaves small growth with the ancestors, where
    // several small amounts can add up to a reportable one. Shrunken folders have a negative delta
    // and drop out too.
    if (grew < static_cast<std::int64_t>(minimumGrowth)) continue;
    const auto before = previous.sizes.find(path);
    out.push_back(FolderGrowth{path, before == previous.sizes.end() ? std::nullopt : std::optional(before->second),
                               current.sizes.at(path), static_cast<std::uint64_t>(grew)});
    // Takes the reported growth off each recorded ancestor. If /a/b/c grew by 500 and both /a/b
    // and /a by 600, c is listed with 500 and the other two drop to 100; should 100 still reach
    // the minimum, /a/b is listed with it and /a falls to 0.
    std::string ancestor = path;
    for (;;) {
      const auto slash = ancestor.rfind('/');
      // "/" and a name without a slash are their own parents, which is what ends the loop.
      std::string parent = slash == std::string::npos ? ancestor : (slash == 0 ? "/" : ancestor.substr(0, slash));
      if (parent == ancestor) break;
      ancestor = std::move(parent);
      if (ancestor.size() < current.root.size()) break;
      if (auto it = delta.find(ancestor); it != delta.end()) it->second -= grew;
    }
  }
  // Cutting to the limit must wait until after this sort, so that the largest growth survives;
  // equal amounts keep the deeper folder first.
  std::stable_sort(out.begin(), out.end(),
                   [](const FolderGrowth& a, const FolderGrowth& b) { return a.grew > b.grew; });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace ombrelith::storage
