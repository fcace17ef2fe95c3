// The container engine's replies as the client reads them: the container
// list, a container's statistics, the disk-use summary, an error body,
// reply header lines and a chunked body. Every decoded reply must survive
// being written and read again unchanged; the figures built from it must not
// fail; a chunked body decodes the same whether it arrives whole or in two
// parts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "Docker/DiskUsage.h"
#include "Docker/EnginePayloads.h"
#include "Docker/UnixSocketHTTPClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::docker;
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  if (auto list = decodeContainerList(body)) {
    auto again = decodeContainerList(encodeContainerList(*list));
    if (!again || *again != *list) std::abort();
    for (const auto& entry : *list) {
      const Container c = makeContainer(entry, std::nullopt, std::nullopt, std::nullopt);
      for (std::size_t i = 1; i < c.ports.size(); ++i)
        if (c.ports[i - 1] >= c.ports[i]) std::abort();
      (void)checkedContainerID(c.id);
    }
  }

  if (auto stats = decodeContainerStats(body)) {
    auto again = decodeContainerStats(encodeContainerStats(*stats));
    if (!again || *again != *stats) std::abort();
    const auto figures = stats::figures(*stats, stats::CPUSample{1, 1, 1});
    if (figures.memoryUsedBytes && stats->memoryStats && stats->memoryStats->usage &&
        *figures.memoryUsedBytes > *stats->memoryStats->usage)
      std::abort();
  }

  if (auto disk = diskmath::decode(body)) {
    auto again = diskmath::decode(diskmath::encode(*disk));
    if (!again || *again != *disk) std::abort();
    const auto usage = diskmath::usage(*disk);
    // Reclaimable image bytes are what is not in use, never a wrapped difference.
    if (usage.totals.size() != 4 || usage.totals[0].reclaimable > usage.totals[0].bytes) std::abort();
  }

  (void)errorMessage(body);

  std::map<std::string, std::string> headers;
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t end = body.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? body.size() : end + 1;
    addHeaderLine(headers, body.substr(start, stop - start));
    start = stop;
  }

  std::size_t next = 0;
  std::string whole;
  const auto once = decodeChunks(body, next, whole);
  if (next > body.size()) std::abort();
  std::size_t partNext = 0;
  std::string parts;
  auto inParts = decodeChunks(body.substr(0, size > 0 ? data[0] % (size + 1) : 0), partNext, parts);
  if (inParts == ChunkProgress::incomplete) inParts = decodeChunks(body, partNext, parts);
  if (inParts != once || parts != whole || partNext != next) std::abort();
  return 0;
}
