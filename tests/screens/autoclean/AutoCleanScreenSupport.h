#pragma once

// What the Auto Clean screen tests share: the manager's fixture world (a fixture home, the manual
// clock, an empty suite under the home's preferences), a recording interaction for the open
// panel, and readers of the screen's rows.

#include "kit/KitControls.h"
#include "kit/KitViews.h"
#include "screens/autoclean/QORAutoCleanViewController.h"
#include "tests/engine/autoclean/AutoCleanFixture.h"
#include "tests/support/RecordingInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>

#include <memory>

namespace qor::test {

class AutoCleanScreenWorld {
public:
    AutoCleanScreenWorld() : interaction(std::make_shared<RecordingInteraction>()) {
        qor::SystemInteraction::setSharedForTesting(interaction);
    }
    ~AutoCleanScreenWorld() { qor::SystemInteraction::setSharedForTesting({}); }

    static QORAutoCleanManager& manager() { return AutoCleanFixture::manager(); }
    // Stores the values in the manager's suite and loads the manager from it again (which runs
    // nothing and posts nothing).
    void seed(const QVariantMap& values) {
        fixture.suite().setValues(values);
        manager().resetForTesting();
    }
    // The screen loaded and shown as the window shows it, at the window's content size.
    static void show(QORAutoCleanViewController& screen, int width = 956) {
        QWidget* view = screen.view();
        screen.viewWillAppear();
        view->resize(width, 696);
        view->show();
        QApplication::processEvents();
    }

    AutoCleanFixture fixture;
    std::shared_ptr<RecordingInteraction> interaction;
};

inline QList<QWidget*> arrangedViews(QWidget* stack) {
    QList<QWidget*> views;
    for (int i = 0; i < stack->layout()->count(); ++i) {
        if (QWidget* view = stack->layout()->itemAt(i)->widget()) {
            views << view;
        }
    }
    return views;
}

inline QStringList labelTexts(QWidget* view) {
    QStringList texts;
    for (auto* label : view->findChildren<qor::Label*>()) {
        texts << label->text();
    }
    return texts;
}

// The remove button of a whitelist row.
inline QAbstractButton* removeButtonOf(QWidget* row) {
    return row->findChild<qor::SymbolButton*>();
}

// The entries the whitelist rows' remove buttons carry, in row order.
inline QStringList carriedEntries(const QORAutoCleanViewController& screen) {
    QStringList entries;
    for (QWidget* row : arrangedViews(screen.whitelistStack())) {
        entries
            << removeButtonOf(row)->property(QORAutoCleanViewController::kWhitelistEntryProperty).toString();
    }
    return entries;
}

// The texts the whitelist rows show, in row order.
inline QStringList shownEntries(const QORAutoCleanViewController& screen) {
    QStringList entries;
    for (QWidget* row : arrangedViews(screen.whitelistStack())) {
        entries << row->findChild<qor::Label*>()->text();
    }
    return entries;
}

inline QList<bool> switchStates(const QORAutoCleanViewController& screen) {
    QList<bool> states{screen.heroToggle()->isChecked()};
    for (const qor::ToggleSwitch* toggle : screen.ruleToggles()) {
        states << toggle->isChecked();
    }
    return states;
}

} // namespace qor::test
