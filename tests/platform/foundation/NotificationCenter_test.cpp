/*
 * Checks who is called, when and on which thread when a notification is posted. Handlers are tied
 * to a context object: removing or destroying the context ends its calls, even while a post is
 * under way. The tests share the one default center, so each uses names of its own and leaves no
 * observer behind, by removal or by destroying the context.
 */
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestMain.h"

#include <QStringList>

#include <memory>
#include <thread>

using qor::Notification;
using qor::NotificationCenter;

class NotificationCenterTest : public QObject {
    Q_OBJECT

private slots:
    void deliversToObserversOfTheNameWithUserInfo() {
        QObject context;
        QList<Notification> received;
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.addObserver(QStringLiteral("QORTestDidFinish"), &context,
                           [&received](const Notification& note) { received.append(note); });
        // Posted first under a name nobody observes: if names were ignored, the size below would
        // be 2.
        center.post(QStringLiteral("QORTestOther"), {{QStringLiteral("x"), 1}});
        center.post(QStringLiteral("QORTestDidFinish"), {{QStringLiteral("count"), 3}});
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].name, QStringLiteral("QORTestDidFinish"));
        QCOMPARE(received[0].userInfo.value(QStringLiteral("count")), QVariant(3));

        // Synchronously, on the posting thread.
        std::thread([&center] { center.post(QStringLiteral("QORTestDidFinish")); }).join();
        // No event loop runs in this test, so a handler queued to the context's own thread would
        // not have run yet. The join also makes it correct to read the list here.
        QCOMPARE(received.size(), 2);
        QVERIFY(received[1].userInfo.isEmpty());
        // The handler refers to the local list, which is destroyed before the context because it
        // was declared later.
        center.removeObserver(&context);
    }

    void aDestroyedContextIsNeverCalled() {
        int calls = 0;
        // Serves as a lifetime probe: the weak pointer expires once the last copy of the handler
        // is gone.
        auto handlerState = std::make_shared<int>(0);
        std::weak_ptr<int> released = handlerState;
        {
            QObject context;
            NotificationCenter::defaultCenter().addObserver(
                QStringLiteral("QORTestDestroyed"), &context,
                [&calls, handlerState](const Notification&) { ++calls; });
            // From here on only the stored handler keeps the int alive.
            handlerState.reset();
            NotificationCenter::defaultCenter().post(QStringLiteral("QORTestDestroyed"));
            QCOMPARE(calls, 1);
        }
        NotificationCenter::defaultCenter().post(QStringLiteral("QORTestDestroyed"));
        QCOMPARE(calls, 1);
        QVERIFY(released.expired()); // the handler was dropped with its context
    }

    void removeObserverStopsOnlyThatContextEvenDuringAPost() {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        QStringList calls;
        QObject first;
        QObject second;
        QObject third;
        // Handlers run in the order they were added, which is why the first can remove the second
        // before its turn.
        center.addObserver(QStringLiteral("QORTestRemove"), &first, [&](const Notification&) {
            calls.append(QStringLiteral("first"));
            center.removeObserver(&second); // inside the post, before second's turn
        });
        center.addObserver(QStringLiteral("QORTestRemove"), &second,
                           [&](const Notification&) { calls.append(QStringLiteral("second")); });
        center.addObserver(QStringLiteral("QORTestRemove"), &third,
                           [&](const Notification&) { calls.append(QStringLiteral("third")); });
        center.post(QStringLiteral("QORTestRemove"));
        // The third call shows that a removal in mid-post does not end the post or skip the wrong
        // observer.
        QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));

        center.removeObserver(&first);
        calls.clear();
        center.post(QStringLiteral("QORTestRemove"));
        QCOMPARE(calls, QStringList{QStringLiteral("third")});
        center.removeObserver(&third);
    }

    void aContextDestroyedByAnEarlierHandlerIsSkipped() {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        QObject killer;
        auto* victim = new QObject;
        int victimCalls = 0;
        // Captures the pointer by reference, so it can be cleared after the delete.
        center.addObserver(QStringLiteral("QORTestKill"), &killer, [&victim](const Notification&) {
            delete victim;
            victim = nullptr;
        });
        center.addObserver(QStringLiteral("QORTestKill"), victim,
                           [&victimCalls](const Notification&) { ++victimCalls; });
        center.post(QStringLiteral("QORTestKill"));
        // The count lives outside the victim, so it can be read after the victim is gone.
        QCOMPARE(victimCalls, 0);
        center.removeObserver(&killer);
    }
};

QOR_TEST_MAIN(NotificationCenterTest)
#include "NotificationCenter_test.moc"
