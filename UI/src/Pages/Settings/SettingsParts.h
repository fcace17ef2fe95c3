#pragma once

// What every settings pane is made of: a scrolling column of grouped
// sections, each with an optional header, a framed group of rows and an
// optional footer in the secondary style, and texts with their own keys.

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// A text with its own lookup key: the catalog's text for the key, else the
// English value.
inline std::string keyedText(std::string_view key, std::string_view english) {
  std::string text = uiText(key);
  return text == key ? std::string(english) : text;
}

struct SettingsSection {
  QWidget* box = nullptr;  // the whole section: header, group and footer
  QFrame* group = nullptr;
  QFormLayout* form = nullptr;
  QLabel* footer = nullptr;
};

inline QLabel* settingsFootnote(const std::string& text, QWidget* parent = nullptr) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), true, parent);
  label->setWordWrap(true);
  return label;
}

// Adds a section to the column; an empty header or footer is left out.
inline SettingsSection addSettingsSection(QVBoxLayout& column, const std::string& header = {},
                                          const std::string& footer = {}) {
  SettingsSection section;
  section.box = new QWidget;
  auto* stack = new QVBoxLayout(section.box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  if (!header.empty()) {
    auto* title = cardLabel(header, Tokens::Typography::headline(), false);
    title->setWordWrap(true);
    stack->addWidget(title);
  }
  section.group = new QFrame;
  section.group->setFrameShape(QFrame::StyledPanel);
  section.form = new QFormLayout(section.group);
  section.form->setContentsMargins(12, 10, 12, 10);
  section.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  section.form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  section.form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  stack->addWidget(section.group);
  if (!footer.empty()) {
    section.footer = settingsFootnote(footer);
    stack->addWidget(section.footer);
  }
  column.addWidget(section.box);
  return section;
}

// The pane's scrolling column; the content widget is returned for the caller
// to fill through `column`.
inline QVBoxLayout* settingsColumn(QWidget& pane) {
  auto* column = scrollingColumn(pane);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(18);
  return column;
}

inline QString qtText(const std::string& text) { return QString::fromStdString(text); }

// The texts of a row read in the same font as the row labels beside them.
inline QFont settingsRowFont() { return QFont(); }

// Pickers take the row's width, not the width of their longest choice, so a
// pane never grows past the window's fixed width.
inline void settingsFitPickers(QWidget& pane) {
  for (auto* box : pane.findChildren<QComboBox*>()) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(10);
  }
}

}  // namespace ombrelith::ui
