/*
 * Keeps one in-memory map of settings per domain, backed by a binary property list in the user's
 * preferences folder. A process-wide registry creates each domain on first use, and its
 * constructor loads the file. Getters answer from the map, while setters change the map and write
 * the whole file before they return, all under the instance's mutex. If the write fails, the map
 * is read again from disk, so memory and file agree. Methods ending in Locked expect that mutex to
 * be held, and where both locks are needed the registry's comes first.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/QORError.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace qor {

namespace {

// The mutex guards the map of suites, not the settings inside them. Entries are not removed, which
// is what lets suite() return a reference that outlives its lock.
struct Registry {
    QMutex mutex;
    std::map<QString, std::unique_ptr<UserDefaults>> suites;
};

Registry& registry() {
    static Registry* instance = new Registry; // never destroyed, like the instances it holds
    return *instance;
}

// Bool is left out on purpose of the numeric types: the getters that use this give booleans their
// own result first.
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
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(number)) {
        return 0;
    }
    // The literal is exactly 2^63, because INT64_MAX itself has no double form. Equality must
    // therefore saturate too, as casting 2^63 to qint64 is undefined. Within the range the
    // fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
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
    // Taken to meet the precondition of loadLocked(). The caller, suite(), already holds the
    // registry mutex, so the order is the same as in resetForTesting().
    QMutexLocker locker(&mutex_);
    loadLocked();
}

UserDefaults& UserDefaults::standard() {
    return suite(MainBundle::bundleIdentifier());
}

UserDefaults& UserDefaults::suite(const QString& name) {
    Registry& all = registry();
    // Held across both lookup and creation, so two threads asking for a new name get the same
    // object. The first request for a domain also reads its file under this lock.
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
        // Reloads in place instead of replacing the objects, so references handed out earlier stay
        // valid. The home directory is looked up again, so the paths follow a changed one, and
        // values that exist only in memory are dropped.
        defaults->loadLocked();
    }
}

void UserDefaults::loadLocked() {
    values_.clear();
    path_.clear();
    const QString home = Environment::processHomeDirectory();
    // The domain becomes part of a file name, so it must be a single path component. If it is not,
    // or there is no home directory, path_ stays empty and the domain lives in memory only.
    if (!files::isSingleNameComponent(domain_) || home.isEmpty()) {
        return;
    }
    path_ = home + QStringLiteral("/Library/Preferences/") + domain_ + QStringLiteral(".plist");
    readFileLocked();
}

void UserDefaults::readFileLocked() {
    values_.clear();
    const std::optional<QVariant> stored = PropertyList::readFile(path_);
    // A file that is missing, unreadable or holds something other than a dictionary leaves the map
    // empty and reports nothing.
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        values_ = stored->toMap();
    }
}

bool UserDefaults::writeLocked(QORError* error) {
    // A memory-only domain has nothing to write, so the change counts as a success.
    if (path_.isEmpty()) {
        return true;
    }
    // A local error is used so that the reason can be logged even when the caller passed no error
    // pointer.
    QORError failure;
    // Cuts the path at its last slash to get the folder, which writeFile() needs to exist. The
    // slash is there because every non-empty path_ is built with one.
    if (files::createDirectoryWithIntermediates(path_.first(path_.lastIndexOf(QLatin1Char('/'))), &failure) &&
        PropertyList::writeFile(path_, values_, PlistFormat::Binary, &failure)) {
        return true;
    }
    qWarning("UserDefaults: cannot write %s: %s", qPrintable(path_),
             qPrintable(failure.localizedDescription));
    readFileLocked(); // the values are the file's again, without the change it did not take
    if (error != nullptr) {
        *error = failure;
    }
    return false;
}

QString UserDefaults::domain() const {
    // Needs no lock, as the domain is set in the constructor and not changed by the other methods.
    return domain_;
}

QVariant UserDefaults::value(const QString& key) const {
    // Locks only for the lookup and returns a copy. The typed getters call this and must not hold
    // the mutex themselves, since a QMutex is not recursive by default. A missing key gives an
    // invalid QVariant.
    QMutexLocker locker(&mutex_);
    return values_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    return PropertyList::toBool(value(key));
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant stored = value(key);
    // Only stored bytes count; a string is not converted and gives an empty array, like a missing
    // key.
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant stored = value(key);
    // Handled apart because QVariant would turn a boolean into "true" or "false".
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
        // Whole numbers are tried first because a double loses digits above 2^53. The second
        // attempt handles the rest: "3.7" gives 3, "1e3" gives 1000, a number too large for qint64
        // saturates, and "abc" gives 0.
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
    // Wrapping the value in a list of one puts a container at the root whatever the value is;
    // value(0) takes it out again. The format is the one writeLocked() uses, so passing here means
    // the value can be written there.
    const std::optional<QVariant> stored =
        PropertyList::parse(PropertyList::serialize(QVariantList{value}, PlistFormat::Binary));
    if (!stored) {
        qWarning("UserDefaults: the value for %s has no property-list form", qPrintable(key));
        return std::nullopt;
    }
    return stored->toList().value(0);
}

} // namespace

bool UserDefaults::setValue(const QString& key, const QVariant& value, QORError* error) {
    // An invalid value means removal. This must happen before the lock is taken, because
    // removeObject() locks the same mutex.
    if (!value.isValid()) {
        return removeObject(key, error);
    }
    const std::optional<QVariant> stored = storableForm(key, value);
    if (!stored) {
        files::fillPosixError(error, EINVAL, key);
        return false;
    }
    QMutexLocker locker(&mutex_);
    values_.insert(key, *stored);
    return writeLocked(error);
}

// Applies several changes with a single file write. Entries that cannot be stored are skipped
// while the others are still saved: with a storable "a", an invalid "b" and an unstorable "c", "a"
// is set, "b" is removed, "c" keeps its old value and the result is false.
bool UserDefaults::setValues(const QVariantMap& changes, QORError* error) {
    QVariantMap storable;
    QStringList removed;
    bool allStorable = true;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it.value().isValid()) {
            removed.append(it.key());
        } else if (auto stored = storableForm(it.key(), it.value())) {
            storable.insert(it.key(), *stored);
        } else {
            allStorable = false;
        }
    }
    QMutexLocker locker(&mutex_);
    for (const QString& key : removed) {
        values_.remove(key);
    }
    // Replaces the values of keys that already exist and leaves the other keys alone.
    values_.insert(storable);
    if (!writeLocked(error)) {
        return false;
    }
    if (!allStorable) {
        files::fillPosixError(error, EINVAL, path_);
    }
    return allStorable;
}

bool UserDefaults::setBool(const QString& key, bool value, QORError* error) {
    return setValue(key, QVariant(value), error);
}

bool UserDefaults::removeObject(const QString& key, QORError* error) {
    QMutexLocker locker(&mutex_);
    // Removing an absent key succeeds without touching the file; the write happens only when
    // something was removed.
    return values_.remove(key) == 0 || writeLocked(error);
}

bool UserDefaults::synchronize() {
    // Setters have already written the file when they return, so nothing is pending. The call does
    // not read the file again.
    return true;
}

} // namespace qor
