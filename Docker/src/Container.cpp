/*
 * Tells whether a container belongs to a folder, makes changed copies of it, and turns a flat list
 * into compose project groups. Grouping takes one pass to fill the groups, then orders the
 * containers within each, then the groups themselves. Inputs stay as they were; the results are
 * new values.
 */
#include "Docker/Container.h"

#include <algorithm>
#include <map>
#include <memory>

#include "Core/Foundation/NameOrder.h"

namespace ombrelith::docker {

namespace {

std::string_view withoutTrailingSlash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}
}  // namespace

// Both paths lose one trailing slash, and the character after the shared prefix must be a slash:
// /srv/app/web is inside /srv/app, but /srv/apple is not. The root folder becomes empty text and
// so holds every absolute path.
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
  // Usage figures hold only while a container runs, so they are dropped here; the memory limit
  // stays.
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
    // Taken after the push_back, which may move the groups in memory.
    Group& group = out[it->second];
    // The first container with a known directory decides it for the group.
    if (!group.workingDirectory && container.workingDirectory) group.workingDirectory = container.workingDirectory;
    group.containers.push_back(container);
  }

  for (auto& group : out) {
    std::stable_sort(group.containers.begin(), group.containers.end(), [](const Container& a, const Container& b) {
      if (isActive(a.state) != isActive(b.state)) return isActive(a.state);
      return core::nameLessIgnoringCase(a.name, b.name);
    });
  }
  std::stable_sort(out.begin(), out.end(), [](const Group& a, const Group& b) {
    // Containers without a project share the absent key, so they form one group, placed last.
    if (a.project.has_value() != b.project.has_value()) return a.project.has_value();
    const bool aActive = a.activeCount() > 0, bActive = b.activeCount() > 0;
    if (aActive != bActive) return aActive;
    return core::nameLessIgnoringCase(a.project.value_or(""), b.project.value_or(""));
  });
  return out;
}

}  // namespace grouping

}  // namespace ombrelith::docker
