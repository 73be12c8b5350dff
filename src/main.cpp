#include "platform/foundation/MainBundle.h"

#include <cstdio>

// Until the window exists the program only says what it is.
int main() {
    const QString line =
        QStringLiteral("%1 %2 (%3): desktop maintenance utility; the window is not built yet.")
            .arg(qor::MainBundle::stringForKey(QStringLiteral("CFBundleName")),
                 qor::MainBundle::stringForKey(QStringLiteral("CFBundleShortVersionString")),
                 qor::MainBundle::stringForKey(QStringLiteral("CFBundleVersion")));
    std::puts(line.toUtf8().constData());
    return 0;
}
