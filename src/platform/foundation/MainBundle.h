#pragma once

#include <QString>
#include <QVariantMap>

namespace qor {

// The running program's bundle: its information property list (compiled in) and where the
// executable lies. Any thread.
class MainBundle {
public:
    static QVariantMap infoDictionary();             // parsed once from the compiled-in Info property list
    static QString stringForKey(const QString& key); // empty when missing or not a string
    static QString bundleIdentifier();               // "rez.aderurivozad.RirEdivazuze"
    static QString bundlePath();                     // folder of the running executable, standardised
    static QString executablePath();                 // the running executable (/proc/self/exe), standardised
};

} // namespace qor
