#pragma once

#include <QString>

#include <functional>

namespace qor {

// The platform's code-signing service, as far as the program asks it: whether a bundle carries a
// signature that validates (every architecture and all nested code checked, no requirement),
// and, when it does, the signing identifier.
//
// Linux has no code signatures: every bundle answers Absent. Tests install a checker to give the
// other outcomes. Safe from any thread.
class CodeSignature {
public:
    enum class Outcome {
        Absent,                     // no code object could be made, or its signature does not validate
        ValidWithoutSigningDetails, // validates, but its signing information cannot be read
        Valid,                      // validates, with its signing identifier
    };
    struct Check {
        Outcome outcome = Outcome::Absent;
        QString identifier; // the signing identifier when Valid; may be empty
    };

    static Check checkBundleAtPath(const QString& path);

    using Checker = std::function<Check(const QString& path)>;
    static void setCheckerForTesting(Checker checker); // empty restores the platform's answer
};

} // namespace qor
