#pragma once

// "Configuration profiles": the profiles installed for the user's account,
// whether the computer is enrolled in device management, and for each
// profile who put it there, what kinds of setting it changes and whether the
// user may remove it. Showing the card asks its model to read.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Rules/ConfigurationProfiles.h"

class QVBoxLayout;

namespace ombrelith::ui {

class ProfilesModel;

namespace ProfilesTexts {
// The enrollment line; empty when the reading says nothing of management.
std::string enrollment(const std::optional<core::ManagementEnrollment>& enrollment);
// Who put the profile there.
std::string origin(const core::ConfigurationProfile& profile);
// "What it changes: ..." from the payload types, each kind of setting once.
std::string changes(const core::ConfigurationProfile& profile);
// The words for one payload type; the type itself when it has none.
std::string payloadWords(const std::string& type);
}  // namespace ProfilesTexts

class ProfilesCard : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  ProfilesCard(ProfilesModel& model, Runner runner, QWidget* parent = nullptr);

  // Every text the card shows now, top to bottom.
  std::vector<std::string> texts() const;

  // Without a source the card stays hidden, whoever asks to show it.
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  ProfilesModel& model_;
  Runner runner_;
  QVBoxLayout* body_;
};

}  // namespace ombrelith::ui
