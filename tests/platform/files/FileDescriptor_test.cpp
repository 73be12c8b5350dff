/*
 * Checks that FileDescriptor closes what it owns once through moves, assignment and release(), and
 * that retryOnInterrupt() repeats a call only while it fails with EINTR.
 */
#include "platform/files/FileDescriptor.h"
#include "tests/support/TestMain.h"

#include <fcntl.h>
#include <unistd.h>

using qor::FileDescriptor;

namespace {

// F_GETFD changes nothing and fails on a closed number.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class FileDescriptorTest : public QObject {
    Q_OBJECT

private slots:
    // Each descriptor is closed exactly once, by its last owner.
    void ownershipMovesAndClosesOnce() {
        const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        {
            FileDescriptor a(first);
            FileDescriptor b(std::move(a));
            QVERIFY(!a.isValid());
            QCOMPARE(b.get(), first);
            FileDescriptor c(second);
            c = std::move(b); // closes second, takes first
            QVERIFY(!isOpen(second));
            QVERIFY(isOpen(first));
            QCOMPARE(c.get(), first);
        }
        // Nothing may open a file between the close and this check, since the system gives out the
        // lowest free number again.
        QVERIFY(!isOpen(first));

        const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        {
            FileDescriptor owner(third);
            QCOMPARE(owner.release(), third);
        }
        // After release() the destructor has nothing to close, so the caller must.
        QVERIFY(isOpen(third));
        ::close(third);
    }

    void retryOnInterruptRepeatsOnlyInterruptedCalls() {
        int calls = 0;
        const int result = qor::retryOnInterrupt([&] {
            ++calls;
            // Calls 1 and 2 fail with EINTR and call 3 returns 7.
            errno = calls < 3 ? EINTR : 0;
            return calls < 3 ? -1 : 7;
        });
        QCOMPARE(result, 7);
        QCOMPARE(calls, 3);

        calls = 0;
        const int failed = qor::retryOnInterrupt([&] {
            ++calls;
            errno = ENOENT;
            return -1;
        });
        QCOMPARE(failed, -1);
        // The failed call's errno reaches the caller unchanged.
        QCOMPARE(errno, ENOENT);
        QCOMPARE(calls, 1);
    }
};

QOR_TEST_MAIN(FileDescriptorTest)
#include "FileDescriptor_test.moc"
