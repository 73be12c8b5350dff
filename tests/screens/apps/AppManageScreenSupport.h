#pragma once

// What the App Manage screen tests share: records and snapshots made by hand, fixture bundles
// for the real engine, and the screen's rows and texts as a person sees them.

#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "screens/apps/QORAppManageRows.h"
#include "screens/apps/QORAppManageViewController.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QLayout>

#include <condition_variable>
#include <mutex>

namespace qor::test {

inline QORSystemInfo& engine() {
    return QORSystemInfo::shared();
}

// A record as the engine's passes leave it, without a bundle on disk.
inline QORInstalledAppRecordPtr appRecord(const QString& name, const QString& identifier,
                                          QORInstalledAppSource source = QORInstalledAppSourceDirect,
                                          quint64 bundleBytes = 0) {
    auto app = std::make_shared<QORInstalledAppRecord>();
    app->setName(name);
    app->setBundleIdentifier(identifier);
    app->setSource(source);
    app->setVersion(QStringLiteral("1.0"));
    app->setDeveloper(QStringLiteral("Example Ltd"));
    app->setCategory(QStringLiteral("Utilities"));
    app->setArchitectureLabel(QStringLiteral("Intel"));
    app->setBundleSizeBytes(bundleBytes);
    app->setTotalSizeBytes(bundleBytes);
    app->setInstalledDate(QDateTime(QDate(2023, 3, 4), QTime(10, 0), Qt::UTC));
    app->setRelatedPathsLoaded(true); // no search unless a test wants one
    return app;
}

inline QORAppInventorySnapshot snapshotOf(const QORInstalledAppList& apps, bool complete = true,
                                          bool sizesComplete = true) {
    const auto count = quint64(apps.size());
    QORAppInventorySnapshot snapshot = QORSystemInfo::inventorySnapshotWithApps(
        apps, count, count, complete ? QStringLiteral("Scan complete") : QStringLiteral("Scanning apps…"),
        complete);
    snapshot.isSizeCalculationComplete = sizesComplete;
    return snapshot;
}

// A bundle the engine lists: "<folder>/<name>.app" with a version, a payload of `bytes` bytes
// and, for the App Store, its receipt.
inline QString writeFixtureBundle(const QString& folder, const QString& name, const QString& identifier,
                                  int bytes = 4096, bool appStore = false) {
    const QString bundle = writeAppBundle(
        folder, name, identifier, {{"CFBundleShortVersionString", "2.4"}, {"CFBundleVersion", "240"}});
    writeFile(bundle + "/Contents/Resources/payload", QByteArray(bytes, 'p'));
    if (appStore) {
        writeFile(bundle + "/Contents/_MASReceipt/receipt", "receipt");
    }
    return bundle;
}

inline QList<qor::AppListRow*> rowsOf(const QORAppManageViewController& screen) {
    QList<qor::AppListRow*> rows;
    QLayout* layout = screen.appRowsStack()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* row = qobject_cast<qor::AppListRow*>(layout->itemAt(i)->widget()); row && row->record) {
            rows << row;
        }
    }
    return rows;
}

inline QStringList listedNames(const QORAppManageViewController& screen) {
    QStringList names;
    for (qor::AppListRow* row : rowsOf(screen)) {
        names << row->nameLabel->text();
    }
    return names;
}

// The placeholder row's text, or nothing when applications are listed.
inline QString placeholderText(const QORAppManageViewController& screen) {
    // Rows of earlier rebuilds are hidden until they are deleted on the next turn.
    for (auto* label : screen.appRowsStack()->findChildren<qor::Label*>(QStringLiteral("placeholderText"))) {
        if (label->isVisibleTo(screen.appRowsStack())) {
            return label->text();
        }
    }
    return QString();
}

inline QStringList relatedTexts(const QORAppManageViewController& screen) {
    QStringList texts;
    QLayout* layout = screen.relatedStack()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* row = layout->itemAt(i)->widget()) {
            texts << row->findChild<qor::Label*>(QStringLiteral("relatedPath"))->text();
        }
    }
    return texts;
}

inline QString infoValue(const QORAppManageViewController& screen, const char* key) {
    return screen.detailInfoValues().value(QLatin1String(key))->text();
}

inline QString selectedIdentifier(const QORAppManageViewController& screen) {
    return screen.selectedApp() ? screen.selectedApp()->bundleIdentifier() : QString();
}

inline void clickChip(QORAppManageViewController& screen, qint64 filter) {
    screen.filterChips().at(filter)->click();
}

// Waits until the engine's queue has run what was queued so far and its deliveries are in.
inline void settleEngine() {
    engine().appInventoryQueue()->sync([] {});
    drainMainQueue();
}

// Every test starts with a fresh engine and its own recording interaction, and ends once the
// engine's work has settled, with the session's environment back.
inline std::shared_ptr<RecordingInteraction> startScreenTest() {
    engine().resetForTesting();
    auto interaction = std::make_shared<RecordingInteraction>();
    qor::SystemInteraction::setSharedForTesting(interaction);
    return interaction;
}

inline void finishScreenTest() {
    settleEngine();
    qor::SystemInteraction::setSharedForTesting({});
    restoreSessionEnvironment();
    engine().resetForTesting();
}

// Holds the application-inventory queue until released, so a test can act while a job waits.
class QueueHold {
public:
    QueueHold() : state_(std::make_shared<State>()) {
        engine().appInventoryQueue()->async([state = state_] {
            std::unique_lock lock(state->mutex);
            state->held = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [this] { return state_->held; });
    }
    ~QueueHold() { release(); }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace qor::test
