/*
 * Gives access to the font and the icon built into the program; each accessor registers the
 * resources before reading from them.
 */
#include "kit/KitResources.h"

#include "platform/dispatch/DispatchOnce.h"

#include <QFontDatabase>
#include <QStringList>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerKitResources() {
    Q_INIT_RESOURCE(kit);
}

namespace qor::kit {

void ensureResources() {
    static DispatchOnce once;
    once([] { registerKitResources(); });
}

QString symbolFontFamily() {
    // Worked out once, so a failed load, where the id is -1, is remembered as "" and not tried
    // again.
    static const QString family = [] {
        ensureResources();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/kit/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QImage applicationIconArtwork() {
    ensureResources();
    // The image is null if the artwork cannot be loaded.
    return QImage(QStringLiteral(":/kit/riredivazuze.png"));
}

} // namespace qor::kit
