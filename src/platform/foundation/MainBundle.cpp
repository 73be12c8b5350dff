#include "platform/foundation/MainBundle.h"

#include "platform/foundation/PropertyList.h"

#include "InfoPlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qor {

QVariantMap MainBundle::infoDictionary() {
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

QString MainBundle::bundleIdentifier() {
    return stringForKey(QStringLiteral("CFBundleIdentifier"));
}

QString MainBundle::executablePath() {
    static const QString path = [] {
#ifdef __linux__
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
