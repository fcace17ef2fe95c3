#include "Docker/Container.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Core/TextCompare.h"

namespace ombrelith::docker {

namespace {

// Container and project names in the order a file browser gives names: the
// user's locale, digit runs by value, and letter case ignored (so "Web" and
// "web" are equal and keep their order in a stable sort). Opening a collator
// loads its rules, so one is built per process and each thread compares with
// its own clone.
icu::Collator* nameCollator() {
  static const std::unique_ptr<icu::Collator> prototype = [] {
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) c.reset();
    if (c) {
      c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
      c->setStrength(icu::Collator::SECONDARY);
    }
    return c;
  }();
  thread_local const std::unique_ptr<icu::Collator> own(prototype ? prototype->clone() : nullptr);
  return own.get();
}

bool nameLess(std::string_view a, std::string_view b) {
  if (icu::Collator* collator = nameCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return result == UCOL_LESS;
  }
  return core::canonicalLess(a, b);  // without ICU data the order is still total
}

std::string_view withoutTrailingSlash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}
}  // namespace

bool Container::isInside(std::string_view folder) const {
  if (!workingDirectory) return false;
  const std::string_view inner = withoutTrailingSlash(*workingDirectory);
  const std::string_view outer = withoutTrailingSlash(folder);
  return inner == outer || (inner.starts_with(outer) && inner.size() > outer.size() && inner[outer.size()] == '/');
}

Container Container::with(State newState, std::string newStatus) const {
  Container out = *this;
  out.state = newState;
  out.status = std::move(newStatus);
  if (newState != State::running) {
    out.cpuPercent.reset();
    out.memoryUsedBytes.reset();
  }
  return out;
}

namespace grouping {

std::size_t Group::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(containers.begin(), containers.end(), [](const Container& c) { return isActive(c.state); }));
}

std::vector<Group> groups(const std::vector<Container>& containers) {
  // Partitions in order of first appearance; the order of groups is decided
  // below, so this only keeps the build deterministic.
  std::vector<Group> out;
  std::map<std::optional<std::string>, std::size_t> index;
  for (const auto& container : containers) {
    auto [it, added] = index.try_emplace(container.composeProject, out.size());
    if (added) out.push_back(Group{container.composeProject, std::nullopt, {}});
    Group& group = out[it->second];
    if (!group.workingDirectory && container.workingDirectory) group.workingDirectory = container.workingDirectory;
    group.containers.push_back(container);
  }

  for (auto& group : out) {
    std::stable_sort(group.containers.begin(), group.containers.end(), [](const Container& a, const Container& b) {
      if (isActive(a.state) != isActive(b.state)) return isActive(a.state);
      return nameLess(a.name, b.name);
    });
  }
  std::stable_sort(out.begin(), out.end(), [](const Group& a, const Group& b) {
    if (a.project.has_value() != b.project.has_value()) return a.project.has_value();
    const bool aActive = a.activeCount() > 0, bActive = b.activeCount() > 0;
    if (aActive != bActive) return aActive;
    return nameLess(a.project.value_or(""), b.project.value_or(""));
  });
  return out;
}

}  // namespace grouping

}  // namespace ombrelith::docker
