/*
 * Answers questions about the running program from a compiled-in property list and the path of its
 * executable. Two override slots, each behind its own mutex, are looked at before the compiled-in
 * data. bundleIdentifier() reads through stringForKey(), and that through infoDictionary(), so an
 * overridden dictionary also changes the identifier unless the identifier has its own override.
 */
#include "platform/foundation/MainBundle.h"

#include "platform/foundation/PropertyList.h"

#include "platform/foundation/InfoPlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace qor {

namespace {

struct InfoOverride {
    QMutex mutex;
    std::optional<QVariantMap> info;
};

// Left allocated so that code running during static destruction can still lock the mutex.
InfoOverride& infoOverride() {
    static InfoOverride* value = new InfoOverride; // never destroyed
    return *value;
}

} // namespace

void MainBundle::setInfoDictionaryForTesting(std::optional<QVariantMap> info) {
    InfoOverride& slot = infoOverride();
    QMutexLocker locker(&slot.mutex);
    slot.info = std::move(info);
}

QVariantMap MainBundle::infoDictionary() {
    {
        InfoOverride& slot = infoOverride();
        QMutexLocker locker(&slot.mutex);
        if (slot.info) {
            // The copy is made under the lock, so a setter on another thread cannot replace the
            // map meanwhile.
            return *slot.info;
        }
    }
    // Initialised once even when several threads arrive together. The override stays out of it, so
    // clearing the override brings this list back.
    static const QVariantMap info = [] {
        const std::optional<QVariant> parsed = PropertyList::parse(QByteArray(qor::generated::kInfoPlistXml));
        Q_ASSERT(parsed && parsed->typeId() == QMetaType::QVariantMap);
        return parsed ? parsed->toMap() : QVariantMap();
    }();
    return info;
}

QString MainBundle::stringForKey(const QString& key) {
    const QVariant value = infoDictionary().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

namespace {

struct IdentifierOverride {
    QMutex mutex;
    std::optional<QString> identifier;
};

IdentifierOverride& identifierOverride() {
    static IdentifierOverride* value = new IdentifierOverride; // never destroyed
    return *value;
}

} // namespace

QString MainBundle::bundleIdentifier() {
    {
        IdentifierOverride& slot = identifierOverride();
        QMutexLocker locker(&slot.mutex);
        if (slot.identifier) {
            return *slot.identifier;
        }
    }
    return stringForKey(QStringLiteral("CFBundleIdentifier"));
}

void MainBundle::setBundleIdentifierForTesting(std::optional<QString> identifier) {
    IdentifierOverride& slot = identifierOverride();
    QMutexLocker locker(&slot.mutex);
    slot.identifier = std::move(identifier);
}

QString MainBundle::executablePath() {
    static const QString path = [] {
#ifdef __linux__
        // An empty target, as when /proc is not mounted, falls through to Qt's answer.
        const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (!target.isEmpty()) {
            return QDir::cleanPath(target);
        }
#endif
        return QDir::cleanPath(QCoreApplication::applicationFilePath());
    }();
    return path;
}

QString MainBundle::bundlePath() {
    return QFileInfo(executablePath()).absolutePath();
}

} // namespace qor
