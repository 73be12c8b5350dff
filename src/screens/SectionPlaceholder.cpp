/*
 * Builds a section's placeholder page as one column, with the symbol above the title, both looked
 * up from the section value.
 */
#include "screens/SectionPlaceholder.h"

#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"

#include <QVBoxLayout>

namespace qor::screens {

QWidget* makeSectionPlaceholderView(QORSection section) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("sectionPlaceholder"));
    // Widgets added to this layout become children of the view, so deleting the view frees them.
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    qor::SymbolImageView* symbol =
        QORMakeSymbolImageView(QORSectionSymbolName(section), QORColors::zinc400(), 40);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    qor::Label* title =
        QORMakeLabel(QORSectionContentTitle(section), QORColors::zinc500(), 18, qor::FontWeight::Semibold);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // Stretches of 1 above and 2 below put a third of the spare height on top.
    layout->addStretch(2);
    return view;
}

} // namespace qor::screens
