#pragma once

#include "engine/autoclean/QORAutoCleanManager.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace qor::test {

// One test's world for the automatic clean-up: a fixture home with its own Trash (data home),
// a manual clock, an empty preference suite, the manager reloaded from it, and a count of the
// state-change notifications delivered on the main thread.
class AutoCleanFixture {
public:
    AutoCleanFixture() : clock(std::make_shared<ManualClock>()) {
        qor::Environment::setDataHomeForTesting(home.beside(QStringLiteral("data")));
        qor::Environment::setClockForTesting(clock);
        qor::UserDefaults::resetForTesting();
        manager().resetForTesting();
        qor::NotificationCenter::defaultCenter().addObserver(
            QORAutoCleanStateDidChangeNotification, &observer_, [this](const qor::Notification&) {
                if (QThread::currentThread() == qApp->thread()) {
                    ++notifications;
                }
            });
    }
    ~AutoCleanFixture() {
        qor::NotificationCenter::defaultCenter().removeObserver(&observer_);
        manager().resetForTesting();
        restoreSessionEnvironment();
        qor::UserDefaults::resetForTesting();
        manager().resetForTesting();
    }
    AutoCleanFixture(const AutoCleanFixture&) = delete;
    AutoCleanFixture& operator=(const AutoCleanFixture&) = delete;

    static QORAutoCleanManager& manager() { return QORAutoCleanManager::shared(); }
    static qor::UserDefaults& suite() { return qor::UserDefaults::suite(QORAutoCleanSuiteName); }

    // Runs every job queued on the work queue so far, including runs those jobs queue in turn
    // (a timer fire queues its run), and then every delivery they posted to the main queue.
    static void drainWork() {
        manager().workQueue()->sync([] {});
        manager().workQueue()->sync([] {});
        drainMainQueue();
    }

    // A file in the home, last modified the given number of days before the clock's now.
    QString oldFile(const QString& relative, double days, const QByteArray& contents = "data") {
        const QString path = writeFile(home.inHome(relative), contents);
        setAge(path, days);
        return path;
    }
    QString oldFolder(const QString& relative, double days) {
        const QString path = makeFolder(home.inHome(relative));
        setAge(path, days);
        return path;
    }
    // Sets the item's own modification date (a link's own, not its target's).
    void setAge(const QString& path, double days) const {
        const qint64 msecs = clock->now().toMSecsSinceEpoch() - qint64(days * 86400.0 * 1000.0);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = msecs / 1000;
        times[0].tv_nsec = times[1].tv_nsec = (msecs % 1000) * 1000000;
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    static bool exists(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }

    FixtureHome home;
    std::shared_ptr<ManualClock> clock;
    int notifications = 0;

private:
    QObject observer_;
};

} // namespace qor::test
