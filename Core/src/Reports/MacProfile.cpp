/*
 * Condenses a machine's usage series into a small profile and carries that profile through a JSON
 * file. Figures::from reduces the series to means, a peak, shares and daily amounts, and encoded
 * writes the result as text unless a figure or date cannot be written. On the way back, readFile
 * loads the bytes and hands them to decode, which checks size, date form, version and ranges. A
 * failed check gives an empty result, while overlong texts and app lists are merely cut.
 */
#include "Core/Reports/MacProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UniqueFd.h"
#include "Core/Foundation/UnicodeText.h"
#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(MacProfile::Figures);
OMBRELITH_JSON_FIELDS(MacProfile);

namespace {

constexpr double largestProfileFigure = 1e18;
constexpr std::int64_t longestProfileSpan = 366;  // days
constexpr std::int64_t mostProfileCores = 1024;

// Each point weighs the same, whatever span of time it covers, and an empty series gives 0.
double profileMean(const std::vector<SeriesPoint>& points) {
  if (points.empty()) return 0;
  double sum = 0;
  for (const auto& point : points) sum += point.average;
  return sum / static_cast<double>(points.size());
}

std::vector<std::string> firstProfileApps(const std::vector<std::string>& names) {
  auto count = std::min(names.size(), MacProfile::longestAppList);
  return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Only "YYYY-MM-DDTHH:MM:SSZ": the shared ISO 8601 reader also takes
// fractions and offsets, which this file's format does not.
bool isWholeSecondUTCText(const json::Value* value) {
  if (!value || !value->is_string()) return true;  // the decoder reports the wrong type
  const auto& text = value->get_ref<const std::string&>();
  // A d stands for one digit and the other characters for themselves. Only the form is compared,
  // so a month of 13 passes here and is left to the decoder.
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool fits = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!fits) return false;
  }
  return true;
}

bool isPlausibleAmount(double value) { return std::isfinite(value) && value >= 0 && value <= largestProfileFigure; }
bool isPlausibleShare(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// Days must be 1 to 366 and cores 0 to 1024. Optional figures that are absent are tested as 0 and
// so pass.
bool isPlausibleProfile(const MacProfile& profile) {
  if (profile.days < 1 || profile.days > longestProfileSpan) return false;
  if (profile.cores < 0 || profile.cores > mostProfileCores) return false;
  const auto& f = profile.figures;
  for (double amount : {f.cpuAverage, f.cpuBusy, f.memoryAverage, f.memoryPeak, f.pressureAverage, f.swapAverage,
                        f.gpuAverage, f.writtenPerDay, f.downloadedPerDay, f.diskFree.value_or(0)})
    if (!isPlausibleAmount(amount)) return false;
  return isPlausibleShare(f.hotShare) && isPlausibleShare(f.onBatteryShare.value_or(0));
}

void trimProfileTexts(std::vector<std::string>& names) {
  // Shortening the list first avoids trimming names that are dropped anyway.
  names = firstProfileApps(names);
  for (auto& name : names) name = unicode::characterPrefix(name, MacProfile::longestText);
}

}  // namespace

MacProfile::Figures MacProfile::Figures::from(const UpgradeInputs& inputs, double written, double downloaded) {
  Figures figures;
  figures.cpuAverage = profileMean(inputs.cpu);

  std::vector<double> cpu;
  cpu.reserve(inputs.cpu.size());
  for (const auto& point : inputs.cpu) cpu.push_back(point.average);
  if (!cpu.empty()) {
    std::sort(cpu.begin(), cpu.end());
    auto n = cpu.size();
    // Picks the value nine tenths of the way up the sorted averages: 20 points give index 18, the
    // second highest, and 5 points give index 4, the highest.
    auto index = std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * 0.9));
    figures.cpuBusy = cpu[index];
  }

  figures.memoryAverage = profileMean(inputs.memoryUsed);
  // The peak is taken from each point's maximum, because the averages would flatten a short spike.
  for (const auto& point : inputs.memoryUsed) figures.memoryPeak = std::max(figures.memoryPeak, point.maximum);
  figures.pressureAverage = profileMean(inputs.memoryPressure);
  figures.swapAverage = profileMean(inputs.swap);
  figures.gpuAverage = profileMean(inputs.gpu);

  if (!inputs.thermal.empty()) {
    // A point counts as hot once its maximum reaches 2, however low its average; 3 such points out
    // of 12 give a share of 0.25.
    auto hot = std::count_if(inputs.thermal.begin(), inputs.thermal.end(),
                             [](const SeriesPoint& point) { return point.maximum >= 2; });
    figures.hotShare = static_cast<double>(hot) / static_cast<double>(inputs.thermal.size());
  }
  // Stays empty on a machine without a battery, which keeps it apart from one that has a battery
  // but never ran on it.
  if (inputs.hasBattery) figures.onBatteryShare = profileMean(inputs.onBattery);

  // Counts at least one day, so a span of 0 does not divide by zero: 30 written over 0 days gives
  // 30 per day.
  double days = inputs.days > 1 ? static_cast<double>(inputs.days) : 1;
  figures.writtenPerDay = written / days;
  figures.downloadedPerDay = downloaded / days;
  // Takes the last point instead of a mean, so the series has to run from oldest to newest for
  // this to be the latest free space.
  if (!inputs.diskFree.empty()) figures.diskFree = inputs.diskFree.back().average;
  figures.cpuApps = firstProfileApps(inputs.cpuApps);
  figures.memoryApps = firstProfileApps(inputs.memoryApps);
  return figures;
}

std::optional<std::string> MacProfile::encoded() const {
  const auto& f = figures;
  // JSON has no way to write NaN or infinity, so a single such figure gives up the whole profile.
  for (double figure :
       {f.cpuAverage, f.cpuBusy, f.memoryAverage, f.memoryPeak, f.pressureAverage, f.swapAverage, f.gpuAverage,
        f.hotShare, f.onBatteryShare.value_or(0), f.writtenPerDay, f.downloadedPerDay, f.diskFree.value_or(0)})
    if (!std::isfinite(figure)) return std::nullopt;
  if (!json::formatISO8601(start) || !json::formatISO8601(end)) return std::nullopt;
  auto value = json::encode(*this, json::Options{.dates = json::DateForm::iso8601});
  // With the keys sorted, the text does not depend on the order in which the fields were encoded.
  return json::dump(json::sorted(value), 2);
}

std::optional<MacProfile> MacProfile::decode(std::string_view bytes) {
  if (bytes.size() > largestFile) return std::nullopt;  // before any parsing
  auto document = json::parse(bytes);
  if (!document || !document->is_object()) return std::nullopt;
  auto key = [&](const char* name) -> const json::Value* {
    auto it = document->find(name);
    return it == document->end() ? nullptr : &*it;
  };
  // Looks at the raw document, because a decoded date no longer shows how it was written. A
  // missing date passes here.
  if (!isWholeSecondUTCText(key("start")) || !isWholeSecondUTCText(key("end"))) return std::nullopt;

  auto decoded = json::decode<MacProfile>(*document, json::Options{.dates = json::DateForm::iso8601});
  if (!decoded) return std::nullopt;
  MacProfile profile = *std::move(decoded);
  // A newer format may give the same keys another meaning, so it is refused; the current version
  // and lower ones go on.
  if (profile.formatVersion > currentFormatVersion) return std::nullopt;
  if (!isPlausibleProfile(profile)) return std::nullopt;

  for (auto* text : {&profile.name, &profile.model, &profile.chip, &profile.system})
    *text = unicode::characterPrefix(*text, longestText);
  trimProfileTexts(profile.figures.cpuApps);
  trimProfileTexts(profile.figures.memoryApps);
  return profile;
}

std::optional<MacProfile> MacProfile::readFile(const std::filesystem::path& file) {
  // Non-blocking, so opening a pipe does not wait for a writer.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat info {};
  // Asking the open descriptor, not the path, makes the answer apply to the very file that is read
  // below. The negative size is ruled out before the cast, which would turn it into a huge number.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > largestFile)
    return std::nullopt;
  // Read at most one byte past the limit, in case the file grew meanwhile.
  std::string bytes(largestFile + 1, '\0');
  std::size_t total = 0;
  // A read may return fewer bytes than asked for, so this goes on until the file ends or the
  // buffer is full. A full buffer is one byte over the limit and is refused below.
  while (total < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
    // A signal interrupted the call before it read anything, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (total > largestFile) return std::nullopt;
  // Cuts off the unused zero bytes, which the parser would otherwise see after the end of the
  // document.
  bytes.resize(total);
  return decode(bytes);
}

}  // namespace ombrelith::core
