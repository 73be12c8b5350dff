/*
 * Builds an empty home and system root inside one temporary folder and points Environment at them.
 * The folder must exist first, since both paths derive from it. The data home is only named, not
 * created.
 */
#include "tests/support/FixtureHome.h"

#include "platform/environment/Environment.h"
#include "tests/support/TestEnvironment.h"

namespace qor::test {

FixtureHome::FixtureHome() : folder_(session().base + QStringLiteral("/fixture-home-XXXXXX")) {
    if (!folder_.isValid()) {
        qFatal("cannot make a fixture home under the test session");
    }
    home = makeFolder(beside(QStringLiteral("home")));
    root = makeFolder(beside(QStringLiteral("root")));
    Environment::setSystemRootForTesting(root);
    Environment::setRealHomeForTesting(home);
    Environment::setProcessHomeForTesting(home);
    Environment::setDataHomeForTesting(inHome(QStringLiteral(".local/share")));
}

} // namespace qor::test
