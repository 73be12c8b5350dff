/*
 * Answers title, symbol and grouping lookups from two fixed tables indexed by section and group
 * number. Each lookup tests its number with isSection or isGroup before indexing and returns a
 * fallback outside the range. The group table refers to sections by their position in kSections,
 * so the two tables must change together.
 */
#include "kit/QORSection.h"

#include <array>

namespace {

struct SectionEntry {
    const char16_t* sidebarTitle;
    const char16_t* contentTitle;
    const char16_t* symbolName;
};

// The position is the section number: entry 2, "Clean Up", belongs to QORSectionCleanUp.
// Reordering the rows would give the constants in the header the wrong titles.
constexpr std::array<SectionEntry, 7> kSections = {{
    {u"Mac Overview", u"Mac Overview", u"gauge.with.dots.needle.67percent"},
    {u"Mac Reporter", u"Mac Reporter", u"chart.line.uptrend.xyaxis"},
    {u"Clean Up", u"Clean Up Storage", u"sparkles"},
    {u"Duplicate Files", u"Duplicate Files Finder", u"doc.on.doc.fill"},
    {u"Auto Clean", u"Automatic Clean Up", u"gearshape.2.fill"},
    {u"App Manage", u"App Manage", u"square.grid.2x2.fill"},
    {u"Utilities", u"Utilities Tools", u"wrench.and.screwdriver.fill"},
}};

struct GroupEntry {
    const char16_t* title;
    const char16_t* symbolName;
    QList<QORSection> sections;
};

const std::array<GroupEntry, 3>& groups() {
    // Built on the first call because the rows hold QLists. C++ runs this initialisation once even
    // when threads arrive together, and afterwards the table is only read.
    static const std::array<GroupEntry, 3> table = {{
        {u"MONITOR", u"waveform.path.ecg", {0, 1}},
        {u"CLEAN", u"sparkles", {2, 3, 4}},
        {u"MANAGE", u"line.3.horizontal", {5, 6}},
    }};
    return table;
}

bool isSection(QORSection section) {
    // The size is cast to the signed type so that -1 fails the first test. Compared or indexed as
    // unsigned, it would be a huge number.
    return section >= 0 && section < QORSection(kSections.size());
}

bool isGroup(QORSidebarGroup group) {
    return group >= 0 && group < QORSidebarGroup(groups().size());
}

} // namespace

QString QORSectionSidebarTitle(QORSection section) {
    return isSection(section) ? QString::fromUtf16(kSections[size_t(section)].sidebarTitle) : QString();
}

QString QORSectionContentTitle(QORSection section) {
    return isSection(section) ? QString::fromUtf16(kSections[size_t(section)].contentTitle) : QString();
}

QString QORSectionSymbolName(QORSection section) {
    return isSection(section) ? QString::fromUtf16(kSections[size_t(section)].symbolName)
                              : QStringLiteral("circle");
}

QString QORSidebarGroupTitle(QORSidebarGroup group) {
    return isGroup(group) ? QString::fromUtf16(groups()[size_t(group)].title) : QString();
}

QString QORSidebarGroupSymbolName(QORSidebarGroup group) {
    return isGroup(group) ? QString::fromUtf16(groups()[size_t(group)].symbolName) : QStringLiteral("circle");
}

QList<QORSection> QORSidebarGroupSections(QORSidebarGroup group) {
    return isGroup(group) ? groups()[size_t(group)].sections : QList<QORSection>();
}
