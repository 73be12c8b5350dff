#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct QORError;

namespace qor {

// Preferences of one domain: the standard domain (the main bundle identifier) or a named
// suite. Each domain is the binary property list
// <Environment::processHomeDirectory()>/Library/Preferences/<domain>.plist, read when the
// instance is loaded and rewritten atomically at every change; a missing or corrupt file reads
// as empty. A domain that is not a single file name (empty, ".", "..", or holding "/") keeps
// its values in memory only. Every member is safe from any thread; instances live for the
// whole process.
class UserDefaults {
public:
    static UserDefaults& standard();                 // domain = MainBundle::bundleIdentifier()
    static UserDefaults& suite(const QString& name); // one instance per suite name

    QString domain() const;
    QVariant value(const QString& key) const;        // invalid QVariant when missing
    bool boolForKey(const QString& key) const;       // PropertyList::toBool; false when missing
    QByteArray dataForKey(const QString& key) const; // empty unless the value is data
    QString
    stringForKey(const QString& key) const; // a string, a number's text, "1"/"0" for a bool; else empty
    qint64 integerForKey(const QString& key) const; // a number (truncated), numeric string or bool; else 0
    // ----- Changes -----
    // Each change is written to the file at once and returns whether the file now holds it. When
    // the write fails (a full disk, a folder in the file's place) the error (POSIX domain, the
    // errno code) is filled when asked, a warning naming the file and the reason is logged (for
    // the callers that report no failure), and every value of the domain goes back to what the
    // file holds. A value with no property-list form is refused (false, EINVAL); in setValues the
    // other changes still land.
    bool setValue(const QString& key, const QVariant& value, QORError* error = nullptr); // invalid removes
    bool setBool(const QString& key, bool value, QORError* error = nullptr);
    // Sets every key of `changes` (an invalid QVariant removes the key) with one write of the
    // file, so a reader of the file sees all of them or none.
    bool setValues(const QVariantMap& changes, QORError* error = nullptr);
    bool removeObject(const QString& key, QORError* error = nullptr);
    // Writes are immediate and a failed one leaves the values as the file holds them, so nothing
    // is ever pending: true.
    bool synchronize();
    // Every instance drops its state and reloads from the current home.
    static void resetForTesting();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    explicit UserDefaults(QString domain);
    void loadLocked();
    void readFileLocked();
    bool writeLocked(QORError* error);

    const QString domain_;
    mutable QMutex mutex_;
    QString path_; // empty: memory only
    QVariantMap values_;
};

} // namespace qor
