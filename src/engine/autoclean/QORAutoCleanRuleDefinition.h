#pragma once

#include <QString>

// The automatic clean-up rules; the number is also the rule's position in the rule list and the
// index the Auto Clean screen passes to the manager.
enum QORAutoCleanRuleType : quint64 {
    QORAutoCleanRuleTypeDownloads = 0,
    QORAutoCleanRuleTypeTrash = 1,
    QORAutoCleanRuleTypeScreenshots = 2,
    QORAutoCleanRuleTypeBrowserCaches = 3,
    QORAutoCleanRuleTypeApplicationLogs = 4,
    QORAutoCleanRuleTypeIOSBackups = 5,
};

// One automatic clean-up rule as the Auto Clean screen shows it. The schedule is a label only:
// every run executes every enabled rule.
struct QORAutoCleanRuleDefinition {
    quint64 ruleType = 0;
    QString symbolName;
    QString title;
    QString detail;
    QString schedule;
    bool enabled = false;
};
