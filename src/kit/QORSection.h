#pragma once

#include <QList>
#include <QString>

// The section number 0 to 6 that indexes the sidebar rows, the screen controllers and the title
// tables. The lookups keep no state and may be called on any thread.
using QORSection = qint64;
inline constexpr QORSection QORSectionOverview = 0;
inline constexpr QORSection QORSectionReporter = 1;
inline constexpr QORSection QORSectionCleanUp = 2;
inline constexpr QORSection QORSectionDuplicates = 3;
inline constexpr QORSection QORSectionAutoClean = 4;
inline constexpr QORSection QORSectionAppManage = 5;
inline constexpr QORSection QORSectionUtilities = 6;

// The sidebar group number 0 to 2.
using QORSidebarGroup = qint64;

// Outside 0 to 6: the empty string (and "circle" for the symbol).
QString QORSectionSidebarTitle(QORSection section);
QString QORSectionContentTitle(QORSection section);
QString QORSectionSymbolName(QORSection section);

// Outside 0 to 2: the empty string, "circle" and the empty list.
QString QORSidebarGroupTitle(QORSidebarGroup group);
QString QORSidebarGroupSymbolName(QORSidebarGroup group);
QList<QORSection> QORSidebarGroupSections(QORSidebarGroup group);
