/*
 * Turns the engine's disk use reply into a total for each kind of data and a share for each
 * compose project. The text is decoded into a payload whose fields are all optional, then the
 * arithmetic runs over its four lists, reading absent lists as empty and unknown sizes as zero.
 * The totals and the project shares are worked out separately and need not add up to the same sum,
 * since shared image bytes and the build cache belong to no project.
 */
#include "Docker/DiskUsage.h"

#include <algorithm>
#include <cctype>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::docker {

namespace json = core::json;
using P = SystemDiskPayload;

std::uint64_t DockerDiskUsage::totalBytes() const {
  std::uint64_t sum = 0;
  for (const auto& t : totals) sum += t.bytes;
  return sum;
}

// For totals made by diskmath::usage, no part's reclaimable bytes exceed its bytes, so this sum
// stays within totalBytes.
std::uint64_t DockerDiskUsage::reclaimableBytes() const {
  std::uint64_t sum = 0;
  for (const auto& t : totals) sum += t.reclaimable;
  return sum;
}

// The text of the command that frees the part's reclaimable bytes; it is only returned here, not
// run. A value outside the enumeration gives empty text.
std::string_view pruneCommand(DockerDiskUsage::Part part) {
  switch (part) {
    case DockerDiskUsage::Part::images:
      return "docker image prune -a";
    case DockerDiskUsage::Part::volumes:
      return "docker volume prune -a";
    case DockerDiskUsage::Part::buildCache:
      return "docker builder prune -a";
    case DockerDiskUsage::Part::containers:
      return "docker container prune";
  }
  return {};
}

// ---- Coding --------------------------------------------------------------------

void toJSON(json::Value& out, const P::Image& v, json::Encoder& e) {
  // The keys here and in fromJSON must stay the same, or an encoded payload would not decode to
  // equal values. The same holds for each pair below.
  json::ObjectWriter(out, e)
      .field("Size", v.size)
      .field("SharedSize", v.sharedSize)
      .field("Containers", v.containers)
      .field("Labels", v.labels);
}
void fromJSON(const json::Value& in, P::Image& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  // Sizes are read as signed numbers because the engine sends -1 for one it has not computed.
  v.size = r.optional<std::int64_t>("Size");
  v.sharedSize = r.optional<std::int64_t>("SharedSize");
  v.containers = r.optional<std::int64_t>("Containers");
  v.labels = r.optional<std::map<std::string, std::string>>("Labels");
}

void toJSON(json::Value& out, const P::Container& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("SizeRw", v.sizeRw).field("State", v.state).field("Labels", v.labels);
}
void fromJSON(const json::Value& in, P::Container& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.sizeRw = r.optional<std::int64_t>("SizeRw");
  v.state = r.optional<std::string>("State");
  v.labels = r.optional<std::map<std::string, std::string>>("Labels");
}

void toJSON(json::Value& out, const P::VolumeUsage& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("Size", v.size).field("RefCount", v.refCount);
}
void fromJSON(const json::Value& in, P::VolumeUsage& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.size = r.optional<std::int64_t>("Size");
  v.refCount = r.optional<std::int64_t>("RefCount");
}

void toJSON(json::Value& out, const P::Volume& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("Labels", v.labels).field("UsageData", v.usageData);
}
void fromJSON(const json::Value& in, P::Volume& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.labels = r.optional<std::map<std::string, std::string>>("Labels");
  // UsageData may be absent as a whole, which leaves the volume unmeasured and out of the totals.
  v.usageData = r.optional<P::VolumeUsage>("UsageData");
}

void toJSON(json::Value& out, const P::BuildRecord& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("Size", v.size).field("InUse", v.inUse).field("Shared", v.shared);
}
void fromJSON(const json::Value& in, P::BuildRecord& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.size = r.optional<std::int64_t>("Size");
  v.inUse = r.optional<bool>("InUse");
  v.shared = r.optional<bool>("Shared");
}

void toJSON(json::Value& out, const P& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("LayersSize", v.layersSize)
      .field("Images", v.images)
      .field("Containers", v.containers)
      .field("Volumes", v.volumes)
      .field("BuildCache", v.buildCache);
}
void fromJSON(const json::Value& in, P& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.layersSize = r.optional<std::int64_t>("LayersSize");
  v.images = r.optional<std::vector<P::Image>>("Images");
  v.containers = r.optional<std::vector<P::Container>>("Containers");
  v.volumes = r.optional<std::vector<P::Volume>>("Volumes");
  v.buildCache = r.optional<std::vector<P::BuildRecord>>("BuildCache");
}

// ---- Arithmetic ------------------------------------------------------------------

namespace diskmath {

namespace {

// A negative size is the engine's "unknown".
std::uint64_t known(const std::optional<std::int64_t>& size) {
  // Absent counts as zero too. The sign is tested before the cast, as -1 would otherwise become an
  // enormous unsigned number.
  return size && *size >= 0 ? static_cast<std::uint64_t>(*size) : 0;
}

// The pointer leads into the given labels and is valid only as long as they are; null means the
// object belongs to no compose project.
const std::string* projectOf(const std::optional<std::map<std::string, std::string>>& labels) {
  if (!labels) return nullptr;
  auto it = labels->find("com.docker.compose.project");
  return it == labels->end() ? nullptr : &it->second;
}

// An image's own bytes: its size less what it shares with other images.
std::uint64_t unshared(const P::Image& image) {
  const std::uint64_t size = known(image.size);
  // Capped at the size so that the subtraction cannot wrap: size 100 with 120 shared gives 0. A
  // shared size of -1 counts as zero and leaves the whole size.
  const std::uint64_t shared = image.sharedSize ? std::min(known(image.sharedSize), size) : 0;
  return size - shared;
}

template <class T>
const std::vector<T>& listOf(const std::optional<std::vector<T>>& list) {
  // Static, so that the reference returned for an absent list stays valid after the call.
  static const std::vector<T> none;
  return list ? *list : none;
}

// A volume of unknown size is left out altogether, from the count as well as from the bytes.
bool measured(const P::Volume& volume) {
  return volume.usageData && volume.usageData->size && *volume.usageData->size >= 0;
}

}  // namespace

core::json::Result<SystemDiskPayload> decode(std::string_view body) {
  return json::decodeText<SystemDiskPayload>(body);
}
std::string encode(const SystemDiskPayload& payload) { return json::encodeText(payload); }

DockerDiskUsage usage(const SystemDiskPayload& payload) {
  using Part = DockerDiskUsage::Part;
  const auto& images = listOf(payload.images);
  const auto& volumes = listOf(payload.volumes);
  const auto& records = listOf(payload.buildCache);
  const auto& containers = listOf(payload.containers);

  DockerDiskUsage::Total imageTotal{Part::images, static_cast<std::int64_t>(images.size()), 0, 0};
  // Preferred over the sum of the images because layers used by several images are stored once but
  // would be added for each. A negative LayersSize counts as zero and does not fall back to the
  // sum.
  if (payload.layersSize) {
    imageTotal.bytes = known(payload.layersSize);
  } else {
    for (const auto& image : images) imageTotal.bytes += known(image.size);
  }
  std::uint64_t used = 0;
  for (const auto& image : images) {
    // An image in use whose shared size is negative is not counted as used, since its own bytes
    // are not known.
    const bool inUse = image.containers && *image.containers > 0 && (!image.sharedSize || *image.sharedSize >= 0);
    if (inUse) used += unshared(image);
  }
  // What is not the own bytes of an image in use is reclaimable. With layers of 1000 and one used
  // image of 400, of which 100 are shared, 300 are used and 700 reclaimable. The used sum can
  // exceed the total, so the result stops at zero.
  imageTotal.reclaimable = used > imageTotal.bytes ? 0 : imageTotal.bytes - used;

  DockerDiskUsage::Total volumeTotal{Part::volumes, 0, 0, 0};
  for (const auto& volume : volumes) {
    if (!measured(volume)) continue;
    const std::uint64_t size = known(volume.usageData->size);
    ++volumeTotal.count;
    volumeTotal.bytes += size;
    // A missing reference count is read as unused, while a negative one is not, so that volume
    // adds to the bytes only.
    if (!volume.usageData->refCount || *volume.usageData->refCount == 0) volumeTotal.reclaimable += size;
  }

  DockerDiskUsage::Total cacheTotal{Part::buildCache, static_cast<std::int64_t>(records.size()), 0, 0};
  for (const auto& record : records) {
    // Shared records stay in the count above but add no bytes, as their data is also held
    // elsewhere.
    if (record.shared.value_or(false)) continue;
    cacheTotal.bytes += known(record.size);
    if (!record.inUse.value_or(false)) cacheTotal.reclaimable += known(record.size);
  }

  DockerDiskUsage::Total containerTotal{Part::containers, static_cast<std::int64_t>(containers.size()), 0, 0};
  for (const auto& container : containers) {
    const std::uint64_t size = known(container.sizeRw);
    containerTotal.bytes += size;
    std::string state = container.state.value_or("");
    std::transform(state.begin(), state.end(), state.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A container without a state counts as not running, so its writable layer is reclaimable.
    if (!container.state || state != "running") containerTotal.reclaimable += size;
  }

  // Sums each project's images, volumes and containers, whether in use or not. An image of 400
  // with 100 shared, a volume of 50 and a container layer of 10 give 360.
  std::map<std::string, std::uint64_t> shares;
  for (const auto& image : images)
    if (const auto* project = projectOf(image.labels)) shares[*project] += unshared(image);
  for (const auto& volume : volumes)
    if (const auto* project = projectOf(volume.labels); project && measured(volume))
      shares[*project] += known(volume.usageData->size);
  for (const auto& container : containers)
    if (const auto* project = projectOf(container.labels)) shares[*project] += known(container.sizeRw);

  DockerDiskUsage out;
  // The order of the parts is fixed here, and a part with nothing in it still has its entry.
  out.totals = {imageTotal, volumeTotal, cacheTotal, containerTotal};
  // Projects whose known sizes add up to zero are left out, for example one whose only image
  // shares all its bytes.
  for (auto& [project, bytes] : shares)
    if (bytes > 0) out.projects.push_back({project, bytes});
  // The map already orders names byte by byte (code point order), so a
  // stable sort by bytes leaves equal shares by name.
  std::stable_sort(out.projects.begin(), out.projects.end(),
                   [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
  return out;
}

// Decodes the text and hands the payload to the overload above; a decoding error is passed on
// unchanged.
core::json::Result<DockerDiskUsage> usage(std::string_view body) {
  auto payload = decode(body);
  if (!payload) return std::unexpected(payload.error());
  return usage(*payload);
}

}  // namespace diskmath

}  // namespace ombrelith::docker
