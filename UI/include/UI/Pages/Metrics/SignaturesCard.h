#pragma once

// "Who made what's running": the live snapshot's apps grouped by who signed
// their code, groups that carry nobody's name first and marked, with a count
// of developers in the header. Signers are looked up when the CPU tab opens
// and then once a minute; the groups follow every snapshot.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Privacy/CodeSigner.h"
#include "Core/Records/AppIdentity.h"
#include "UI/Shared/Pages/ChangeFeed.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::core {
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LiveMetrics;
class SignaturesModel;

struct SignerGroup {
  std::string title;
  std::vector<core::AppIdentity> apps;  // in snapshot order
  bool flagged = false;                 // nobody's name is on it
  friend bool operator==(const SignerGroup&, const SignerGroup&) = default;
};

namespace SignatureGroups {
std::vector<SignerGroup> groups(const core::Snapshot* snapshot, const std::map<std::string, core::Signer>& signers);
std::string summary(const std::map<std::string, core::Signer>& signers);
// The group's app names in the Files order, as one list.
std::string names(const SignerGroup& group);
}  // namespace SignatureGroups

class SignaturesCard : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr int refreshSeconds = 60;

  SignaturesCard(SignaturesModel& model, LiveMetrics& metrics, Runner runner, QWidget* parent = nullptr);

  const std::vector<SignerGroup>& shownGroups() const { return groups_; }
  QString summaryText() const;
  bool showsFootnote() const;
  void pass();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();

  SignaturesModel& model_;
  LiveMetrics& metrics_;
  Runner runner_;
  std::vector<SignerGroup> groups_;
  QTimer* timer_;
  QLabel* summary_;
  QWidget* busy_;
  QVBoxLayout* rows_;
  QLabel* footnote_;
};

// What the CPU tab's place for the card uses: where the app keeps the
// current model, which it rebuilds over each new signature source, the news
// of a new one, the live figures and where lookups run.
struct SignaturesSlotServices {
  const std::shared_ptr<SignaturesModel>& model;
  ChangeFeed whenModelsReplaced;
  LiveMetrics& metrics;
  const std::function<void(std::function<void()>)>& runner;
};

// The CPU tab's place for the card: a new card whenever the app builds a new
// model.
QWidget* makeSignaturesSlot(const SignaturesSlotServices& services);

}  // namespace ombrelith::ui
