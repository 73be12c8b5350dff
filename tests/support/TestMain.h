#pragma once

#include "tests/support/MountNamespace.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// The main function of a test binary: prepares the environment, then the application
// object, then runs the test object. Engine tests use a QCoreApplication; tests of the PDF
// or of widgets a QApplication.
#define QOR_TEST_MAIN_WITH(AppType, TestObject)                                                              \
    int main(int argc, char** argv) {                                                                        \
        qor::test::prepareTestEnvironment();                                                                 \
        AppType app(argc, argv);                                                                             \
        TestObject testObject;                                                                               \
        return QTest::qExec(&testObject, argc, argv);                                                        \
    }

#define QOR_TEST_MAIN(TestObject) QOR_TEST_MAIN_WITH(QCoreApplication, TestObject)
#define QOR_TEST_GUI_MAIN(TestObject) QOR_TEST_MAIN_WITH(QApplication, TestObject)

// The same in a mount namespace of the test's own (tests/support/MountNamespace.h), entered
// before anything else so that every thread of the test sees its mounts.
#define QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(TestObject)                                                     \
    int main(int argc, char** argv) {                                                                        \
        qor::test::enterOwnMountNamespace();                                                                 \
        qor::test::prepareTestEnvironment();                                                                 \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject testObject;                                                                               \
        return QTest::qExec(&testObject, argc, argv);                                                        \
    }
