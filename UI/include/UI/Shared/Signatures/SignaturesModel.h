#pragma once

// The CPU tab's code signers: which signer each running app's code carries,
// looked up through the code-signature source (an app by its bundle path
// where it has one, else by its first process's executable). The hub builds
// a fresh model for every new source.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Core/Privacy/CodeSigner.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::projects {
class CodeSignatureSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class SignaturesModel final : public SourcedPageModel<projects::CodeSignatureSource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using SourcedPageModel::SourcedPageModel;

  // App id to signer: only apps whose path was found and answered.
  const std::map<std::string, core::Signer>& signers() const { return signers_; }
  // True from the first refresh that had a snapshot on.
  bool loaded() const { return loaded_; }

  // The signers of the snapshot's apps that are not the system's; nothing
  // without a snapshot. The source runs on `runner` (at once when empty).
  void refresh(std::shared_ptr<const core::Snapshot> snapshot, const Runner& runner);
  // The same lookup, blocking.
  static std::map<std::string, core::Signer> lookUp(const core::Snapshot& snapshot,
                                                    projects::CodeSignatureSource& source);

 signals:
  void changed();

 private:
  std::map<std::string, core::Signer> signers_;
  bool loaded_ = false;
  std::uint64_t passes_ = 0;
};

}  // namespace ombrelith::ui
