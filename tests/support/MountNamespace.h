#pragma once

#include <QString>

#include <optional>

// Mounts of a test's own: a test binary whose main is QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE runs
// in a mount namespace of its own (entered first thing, before any thread starts, so every
// thread of the test sees the same mounts), with every mount private to it, so what it mounts
// is seen nowhere else and goes when the process ends. Where no namespace can be made (no
// privilege), the tests that need mounts skip with the reason.
namespace qor::test {

// Enters the namespace; called by the test main before anything else.
void enterOwnMountNamespace();

// Why the test has no mount namespace of its own; nullopt when it has one.
std::optional<QString> whyNoOwnMountNamespace();

// A tmpfs mounted at the folder, or a bind mount of `from` at the folder `at`; nullopt on
// success, else why not. Used on the test's own thread.
std::optional<QString> mountTmpfs(const QString& at);
std::optional<QString> bindMount(const QString& from, const QString& at);
// Detaches the mount at the folder (lazily, so an open descriptor does not keep it busy).
void unmount(const QString& at);

} // namespace qor::test

// Skips the running test when it has no mount namespace of its own.
#define QOR_REQUIRE_OWN_MOUNT_NAMESPACE()                                                                    \
    do {                                                                                                     \
        if (const auto why = qor::test::whyNoOwnMountNamespace()) {                                          \
            QSKIP(qPrintable(QStringLiteral("needs a mount namespace of its own: ") + *why));                \
        }                                                                                                    \
    } while (false)

// Fails the running test when the mount could not be made.
#define QOR_MOUNT_OR_FAIL(call)                                                                              \
    do {                                                                                                     \
        if (const auto why = (call)) {                                                                       \
            QFAIL(qPrintable(QStringLiteral("cannot mount: ") + *why));                                      \
        }                                                                                                    \
    } while (false)
