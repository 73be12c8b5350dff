#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qor::test {

// A home folder and a system root of one test's own, in a fresh folder under the session's
// base, so that what a test puts there is all that the code under test can find. While the
// object lives, qor::Environment's real home, process home and system root point at them, and
// the data home (where the user's Trash lies) is the home's ".local/share";
// restoreSessionEnvironment() (every test's cleanup) puts the session's folders back. Both
// start empty. Used on the test's own thread.
class FixtureHome {
public:
    FixtureHome();
    FixtureHome(const FixtureHome&) = delete;
    FixtureHome& operator=(const FixtureHome&) = delete;

    QString inHome(const QString& relative) const { return home + QLatin1Char('/') + relative; }
    QString inRoot(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    // A path beside the home and the root, in neither of them (a marker file, a scratch folder).
    QString beside(const QString& name) const { return folder_.path() + QLatin1Char('/') + name; }

    QString home, root;

private:
    QTemporaryDir folder_;
};

} // namespace qor::test
