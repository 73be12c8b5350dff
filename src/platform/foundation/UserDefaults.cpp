#include "platform/foundation/UserDefaults.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace qor {

namespace {

struct Registry {
    QMutex mutex;
    std::map<QString, std::unique_ptr<UserDefaults>> suites;
};

Registry& registry() {
    static Registry* instance = new Registry; // never destroyed, like the instances it holds
    return *instance;
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

qint64 truncatedToInteger(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    if (number >= 9.2233720368547758e18) {
        return std::numeric_limits<qint64>::max();
    }
    if (number <= -9.2233720368547758e18) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(number);
}

} // namespace

UserDefaults::UserDefaults(QString domain) : domain_(std::move(domain)) {
    QMutexLocker locker(&mutex_);
    loadLocked();
}

UserDefaults& UserDefaults::standard() {
    return suite(MainBundle::bundleIdentifier());
}

UserDefaults& UserDefaults::suite(const QString& name) {
    Registry& all = registry();
    QMutexLocker locker(&all.mutex);
    auto found = all.suites.find(name);
    if (found == all.suites.end()) {
        found = all.suites.emplace(name, std::unique_ptr<UserDefaults>(new UserDefaults(name))).first;
    }
    return *found->second;
}

void UserDefaults::resetForTesting() {
    Registry& all = registry();
    QMutexLocker locker(&all.mutex);
    for (auto& [name, defaults] : all.suites) {
        QMutexLocker instanceLocker(&defaults->mutex_);
        defaults->loadLocked();
    }
}

void UserDefaults::loadLocked() {
    values_.clear();
    dirty_ = false;
    path_.clear();
    const QString home = Environment::processHomeDirectory();
    if (!files::isSingleNameComponent(domain_) || home.isEmpty()) {
        return;
    }
    path_ = home + QStringLiteral("/Library/Preferences/") + domain_ + QStringLiteral(".plist");
    const std::optional<QVariant> stored = PropertyList::readFile(path_);
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        values_ = stored->toMap();
    }
}

bool UserDefaults::writeLocked() {
    if (path_.isEmpty()) {
        dirty_ = false;
        return true;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    dirty_ = !PropertyList::writeFile(path_, values_, PlistFormat::Binary);
    if (dirty_) {
        qWarning("UserDefaults: cannot write %s", qPrintable(path_));
    }
    return !dirty_;
}

QString UserDefaults::domain() const {
    return domain_;
}

QVariant UserDefaults::value(const QString& key) const {
    QMutexLocker locker(&mutex_);
    return values_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    return PropertyList::toBool(value(key));
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (stored.typeId() == QMetaType::QString || isNumber(stored)) {
        return stored.toString();
    }
    return {};
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool() ? 1 : 0;
    case QMetaType::Float:
    case QMetaType::Double:
        return truncatedToInteger(stored.toDouble());
    case QMetaType::QString: {
        const QString text = stored.toString().trimmed();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (ok) {
            return number;
        }
        const double real = text.toDouble(&ok);
        return ok ? truncatedToInteger(real) : 0;
    }
    default:
        // ULongLong above INT64_MAX wraps, as the platform's integer reading does.
        return isNumber(stored) ? stored.toLongLong() : 0;
    }
}

namespace {

// A value with no property-list form would make every later write fail, so it has none here.
// The value is kept as it reads back from the file (an int as qint64), so it does not change
// type when the domain is reloaded.
std::optional<QVariant> storableForm(const QString& key, const QVariant& value) {
    const std::optional<QVariant> stored =
        PropertyList::parse(PropertyList::serialize(QVariantList{value}, PlistFormat::Binary));
    if (!stored) {
        qWarning("UserDefaults: the value for %s has no property-list form", qPrintable(key));
        return std::nullopt;
    }
    return stored->toList().value(0);
}

} // namespace

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const std::optional<QVariant> stored = storableForm(key, value);
    if (!stored) {
        return;
    }
    QMutexLocker locker(&mutex_);
    values_.insert(key, *stored);
    writeLocked();
}

void UserDefaults::setValues(const QVariantMap& changes) {
    QVariantMap storable;
    QStringList removed;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it.value().isValid()) {
            removed.append(it.key());
        } else if (auto stored = storableForm(it.key(), it.value())) {
            storable.insert(it.key(), *stored);
        }
    }
    QMutexLocker locker(&mutex_);
    for (const QString& key : removed) {
        values_.remove(key);
    }
    values_.insert(storable);
    writeLocked();
}

void UserDefaults::setBool(const QString& key, bool value) {
    setValue(key, QVariant(value));
}

void UserDefaults::removeObject(const QString& key) {
    QMutexLocker locker(&mutex_);
    if (values_.remove(key) > 0 || dirty_) {
        writeLocked();
    }
}

bool UserDefaults::synchronize() {
    QMutexLocker locker(&mutex_);
    return dirty_ ? writeLocked() : true;
}

} // namespace qor
