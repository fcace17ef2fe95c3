#pragma once

// Pieces the Projects page's tabs of running things (Homebrew services,
// local databases, SSH sessions) build alike.

#include <QWidget>
#include <string>

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

// The card plate behind a tab's heading.
class ProjectsTabHeaderCard final : public QWidget {
 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A tab's empty state: its symbol and title centred above the note.
QWidget* projectsTabEmptyState(const char* symbol, const std::string& title, QLabel* note);

// The bar shown while a tab's first read runs, added centred to the column.
QWidget* addProjectsTabBusyBar(QVBoxLayout& column);

struct ProjectsTabHeading {
  QLabel* summary;
  QLabel* quiet;
};
// A heading card in one row: the summary figure, then a line in the strained
// colour saying what has been quiet.
ProjectsTabHeading addProjectsTabHeading(QVBoxLayout& column);

// Quiet notes under a card's content: the tertiary text colour.
void setProjectsTertiary(QLabel& label);

}  // namespace ombrelith::ui
