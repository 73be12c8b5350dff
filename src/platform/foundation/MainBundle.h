#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace qor {

// The running program's bundle: its information property list (compiled in) and where the
// executable lies. Any thread.
class MainBundle {
public:
    static QVariantMap infoDictionary();             // parsed once from the compiled-in Info property list
    static QString stringForKey(const QString& key); // empty when missing or not a string
    static QString bundleIdentifier();               // "rez.aderurivozad.RirEdivazuze" unless overridden
    static QString bundlePath();                     // folder of the running executable, standardised
    static QString executablePath();                 // the running executable (/proc/self/exe), standardised

    // Makes bundleIdentifier() answer this instead (nullopt restores the compiled-in one), so
    // tests can give the program an identifier it never has, such as one holding a quote.
    static void setBundleIdentifierForTesting(std::optional<QString> identifier);
    // Makes infoDictionary() (and so stringForKey()) answer this instead; nullopt restores the
    // compiled-in list. Tests give the program a name, version or copyright it never has.
    static void setInfoDictionaryForTesting(std::optional<QVariantMap> info);
};

} // namespace qor
