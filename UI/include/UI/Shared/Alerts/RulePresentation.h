#pragma once

// The interface's one vocabulary for the alert rules: how each looks (a
// symbol on a tinted square), how the rules are grouped for display, the
// one-line summary of a rule's condition under its settings, and which page
// shows where an alert happened (see destination() in AppNavigation.h for the
// rule's page or History section).

#include <QColor>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/Metric.h"
#include "Core/Rules/AlertRule.h"
#include "Core/Rules/AlertSettings.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

enum class AlertRuleGroup { apps, mac, network, developers };
inline constexpr std::array<AlertRuleGroup, 4> allAlertRuleGroups{AlertRuleGroup::apps, AlertRuleGroup::mac,
                                                                  AlertRuleGroup::network, AlertRuleGroup::developers};

std::string title(AlertRuleGroup group);
// The group's rules in display order; every rule is in exactly one group.
const std::vector<core::AlertRule>& rules(AlertRuleGroup group);

std::string_view symbol(core::AlertRule rule);
// The five metric families follow the user's metric palette; the rest are
// fixed system colours.
QColor tint(core::AlertRule rule, ColorScheme scheme);

// The page that explains a metric.
SidebarItem sidebarItem(core::Metric metric);
// The page an alert of the rule opens (History for the rules explained there).
SidebarItem sidebarItem(core::AlertRule rule);

// The rule's condition in one line under its threshold and window, in the
// current locale. A count threshold that is not finite or lies outside the
// 64-bit range shows the dash.
std::string ruleSummary(core::AlertRule rule, const core::RuleSettings& settings);

// Whole weeks and days in wide unit names, zero units left out ("1 week,
// 3 days", "1 week").
std::string weeksAndDays(double days);

}  // namespace ombrelith::ui
