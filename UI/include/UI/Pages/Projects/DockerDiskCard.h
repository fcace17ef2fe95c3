#pragma once

// How much disk the local container engine takes, part by part (images,
// volumes, build cache, containers), how much of it could be freed, which
// compose projects hold it, and each part's prune command, ready to copy.
// The app never runs these commands, and the card says so. It shows the
// usage it is given and fetches nothing.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Docker/DiskUsage.h"

class QGridLayout;
class QLabel;
class QToolButton;

namespace ombrelith::ui {

class DockerDiskCard final : public QWidget {
  Q_OBJECT

 public:
  using Part = docker::DockerDiskUsage::Part;
  // Calls `fire` once, `delay` later, on the interface thread.
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;

  static constexpr std::chrono::seconds copiedFor{2};
  // Compose projects the "By project" line names at most.
  static constexpr std::size_t listedProjects = 4;

  static std::string pruneCommand(Part part);
  static std::string partTitle(Part part, std::int64_t count);
  static std::string reclaimableText(Part part, std::uint64_t bytes);
  static std::string headline(const docker::DockerDiskUsage& usage);
  // None without compose projects.
  static std::optional<std::string> projectsLine(const docker::DockerDiskUsage& usage);

  // Copy marks end on the shared continuous timer unless another is given.
  explicit DockerDiskCard(docker::DockerDiskUsage usage, Timer timer = {}, QWidget* parent = nullptr);

  // The card keeps its copy mark across new figures.
  void setUsage(docker::DockerDiskUsage usage);
  const docker::DockerDiskUsage& usage() const { return usage_; }
  const std::optional<Part>& copied() const { return copied_; }
  // Puts the part's command alone on the clipboard and marks it for 2 seconds.
  void copy(Part part);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  docker::DockerDiskUsage usage_;
  Timer timer_;
  std::optional<Part> copied_;
  QLabel* headline_;
  QGridLayout* grid_;
  QLabel* projects_;
};

}  // namespace ombrelith::ui
