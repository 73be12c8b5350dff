/*
 * Builders nest: items go into categories and categories into a snapshot, with bytes added up at
 * each level, so a test states only item sizes. The finders go the other way, from a screen's two
 * rows of cards to one card by its "categoryType" property, then to its check rows and their
 * labels by object name. No state is kept here; each call reads the widgets as they are at that
 * moment.
 */
#pragma once

// What the Clean Up screen tests share: synthetic items and snapshots, the card rows as the user
// sees them, and waiting for a scan of the real engine.

#include "engine/cleanup/QORCleanUpRecords.h"
#include "kit/KitViews.h"
#include "screens/cleanup/QORCleanUpReviewViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

namespace qor::test {

using Kind = QORCleanUpItem::Kind;

// One path serves as both the shown and the real one; a test that needs them to differ changes the
// returned item.
inline QORCleanUpItem cleanUpItem(const QString& name, const QString& path, quint64 bytes,
                                  Kind kind = Kind::Plain) {
    QORCleanUpItem item;
    item.name = name;
    item.displayPath = path;
    item.filePath = path;
    item.bytes = bytes;
    item.kind = kind;
    return item;
}

inline QORCleanUpCategory cleanUpCategory(const QString& type, const QList<QORCleanUpItem>& items,
                                          std::optional<QList<QORCleanUpItem>> allItems = std::nullopt) {
    QORCleanUpCategory category;
    category.categoryType = type;
    category.name = type;
    category.categoryDescription = QStringLiteral("about ") + type;
    category.items = items;
    category.allItems = allItems;
    // Summed over reviewItems(), not items, so both lists must be set before this loop.
    for (const QORCleanUpItem& item : category.reviewItems()) {
        category.totalBytes += item.bytes;
    }
    return category;
}

// The ull suffix matters: 1000 << 30 would overflow a 32-bit int.
inline QORCleanUpSnapshot cleanUpSnapshot(const QList<QORCleanUpCategory>& categories,
                                          quint64 storageTotalBytes = 1000ull << 30) {
    QORCleanUpSnapshot snapshot;
    snapshot.categories = categories;
    // A plain sum that ignores overlapping paths: categories of 70 and 100 bytes give 170 even if
    // the first lies inside the second's folder.
    for (const QORCleanUpCategory& category : categories) {
        snapshot.totalReclaimableBytes += category.totalBytes;
    }
    snapshot.storageTotalBytes = storageTotalBytes;
    snapshot.filesAnalyzed = 12;
    snapshot.scanDate = QDateTime::currentDateTimeUtc();
    return snapshot;
}

inline QStringList filePathsOf(const QList<QORCleanUpItem>& items) {
    QStringList paths;
    for (const QORCleanUpItem& item : items) {
        paths << item.filePath;
    }
    return paths;
}

inline QList<QWidget*> cardsOf(const QORCleanUpViewController& screen) {
    QList<QWidget*> cards;
    for (QWidget* row : {screen.row1(), screen.row2()}) {
        for (int i = 0; i < row->layout()->count(); ++i) {
            // widget() is null for spacers and nested layouts, which are skipped.
            if (QWidget* card = row->layout()->itemAt(i)->widget()) {
                cards << card;
            }
        }
    }
    return cards;
}

inline QWidget* cardOfType(const QORCleanUpViewController& screen, const QString& type) {
    for (QWidget* card : cardsOf(screen)) {
        if (card->property("categoryType").toString() == type) {
            return card;
        }
    }
    return nullptr;
}

inline QList<QWidget*> checkRowsOf(QWidget* card) {
    return card->findChildren<QWidget*>(QStringLiteral("checkRow"));
}

inline QString rowText(QWidget* row) {
    // The row must hold a label of this name, since findChild returns null otherwise.
    return row->findChild<qor::Label*>(QStringLiteral("rowText"))->text();
}

inline QString rowSize(QWidget* row) {
    return row->findChild<qor::Label*>(QStringLiteral("rowSize"))->text();
}

inline QCheckBox* rowCheckbox(QWidget* row) {
    return row->findChild<QCheckBox*>();
}

// The card row whose text begins with the name.
inline QWidget* checkRowNamed(const QORCleanUpViewController& screen, const QString& type,
                              const QString& name) {
    // The card must exist. The first prefix match wins, so "Down" would also find a "Downloads"
    // row listed earlier.
    for (QWidget* row : checkRowsOf(cardOfType(screen, type))) {
        if (rowText(row).startsWith(name)) {
            return row;
        }
    }
    return nullptr;
}

inline QStringList tagTexts(const QORCleanUpViewController& screen) {
    QStringList texts;
    for (auto* label : screen.tagsStack()->findChildren<qor::Label*>()) {
        texts << label->text();
    }
    return texts;
}

// Lets the views deleted later go (cards, closed review lists).
inline void processDeletions() {
    // Deferred deletes otherwise wait for the event loop; pointers to those widgets dangle after
    // this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows the screen and waits for its scan's complete snapshot.
inline bool appearAndWaitForScan(QORCleanUpViewController& screen) {
    screen.viewDidAppear();
    return waitUntil(
        [&] {
            // The title is checked too, so that an idle screen with categories but no completed
            // scan does not pass.
            return !screen.cleanUpRefreshInFlight() && screen.currentCategories() &&
                   screen.titleLabel()->text().startsWith(QStringLiteral("Scan complete"));
        },
        QStringLiteral("the clean-up scan"));
}

} // namespace qor::test
