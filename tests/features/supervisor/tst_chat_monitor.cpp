/*
 * Tests how the chat monitor turns a server answer into messages and how its dialog polls. The
 * first tests call the parsing functions directly with hand-made JSON; the others show a
 * ChatMonitorDialog and watch both its thread page and the number of requests that reach the local
 * server. Since a stopped poller gives no signal, a second dialog on another conversation serves
 * as a clock: when it has polled several more times, the first one had time to poll too.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "features/chat/panels/channel_chat_kit.h"
#include "features/supervisor/chat_monitor.h"
#include "supervision_fixture.h"

#include <QLabel>
#include <QPushButton>

using namespace tervanis;
using tervanis::test::SupervisionFixture;

// init() and cleanup() run around each data row, so no row sees the request log or changed routes
// of another.
class TestChatMonitor : public QObject
{
    Q_OBJECT

    SupervisionFixture m_fixture;
    // The dialogs get no container as an argument, so the scope has to exist before they are
    // created.
    std::unique_ptr<kit::ProviderScope> m_scope;

    // Without the API prefix, as count() expects; a route needs SupervisionFixture::api() around
    // it.
    QString monitorPath(const QString &id = QStringLiteral("conv-2"))
    {
        return QStringLiteral("/contact-center/supervisor/conversations/%1/monitor").arg(id);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        m_scope = std::make_unique<kit::ProviderScope>(m_fixture.makeContainer());
    }
    void cleanup()
    {
        // The scope refers to the fixture's container, so it goes first.
        m_scope.reset();
        m_fixture.stop();
    }

    // One message per row. An empty time means that the entry had no date or one that cannot be
    // read; the message is kept in both cases.
    void messageFields_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outbound");
        QTest::addColumn<QString>("time");
        const QString local = QStringLiteral("2026-12-15T09:05:00");
        QTest::newRow("content wins over body")
            << QJsonObject {{"content", "A"}, {"body", "B"}, {"sender_type", "customer"}, {"created_at", local}} << "A"
            << false << "09:05";
        // A null content counts as missing, and the sender type is compared without regard to
        // case.
        QTest::newRow("null content gives body")
            << QJsonObject {{"content", QJsonValue::Null}, {"body", "B"}, {"sender_type", "AGENT"}} << "B" << true << "";
        QTest::newRow("bot on the own side") << QJsonObject {{"content", "x"}, {"sender_type", "Bot"}} << "x" << true
                                             << "";
        // Agent, bot and system messages are outbound; customer and a missing sender type are
        // inbound.
        QTest::newRow("system on the own side") << QJsonObject {{"content", "x"}, {"sender_type", "system"}} << "x"
                                                << true << "";
        QTest::newRow("no sender type") << QJsonObject {{"content", "x"}} << "x" << false << "";
        QTest::newRow("not a date") << QJsonObject {{"content", "x"}, {"created_at", "ayer"}} << "x" << false << "";
        QTest::newRow("neither text") << QJsonObject {{"sender_type", "customer"}} << "" << false << "";
    }
    void messageFields()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, text);
        QFETCH(bool, outbound);
        QFETCH(QString, time);
        // Wraps the entry in the shape of a full server answer, so the function is tested from its
        // real entry point.
        const QList<ChannelMsg> messages
            = chatMonitorMessages(QJsonObject {{"data", QJsonObject {{"messages", QJsonArray {entry}}}}});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, text);
        QCOMPARE(messages.first().outbound, outbound);
        QCOMPARE(messages.first().time, time);
        QCOMPARE(messages.first().kind, ChannelMsgKind::text);
    }

    void answerShapes()
    {
        // The expected text is computed through toLocalTime(), so the test holds in whichever zone
        // it runs.
        const QDateTime utc(QDate(2026, 12, 15), QTime(22, 30), Qt::UTC);
        QCOMPARE(chatMonitorTime(QStringLiteral("2026-12-15T22:30:00Z")), utc.toLocalTime().toString("HH:mm"));
        QVERIFY(chatMonitorMessages(QJsonObject {}).isEmpty());
        // Data of the wrong type, like a missing one, gives an empty list and no error.
        QVERIFY(chatMonitorMessages(QJsonObject {{"data", QJsonArray {}}}).isEmpty());
        QVERIFY(chatMonitorMessages(QJsonObject {{"data", QJsonObject {{"messages", "no"}}}}).isEmpty());
        // Of the five entries the three that are not objects are dropped. The number 7 as an id
        // becomes the text "7", and the order is turned round.
        const QList<ChannelMsg> kept = chatMonitorMessages(QJsonObject {{"data",
            QJsonObject {{"messages",
                QJsonArray {QJsonObject {{"id", "a"}}, 3, "x", QJsonObject {{"id", 7}}, QJsonValue::Null}}}}});
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept.at(0).id, QStringLiteral("7")); // newest (last) first
        QCOMPARE(kept.at(1).id, QStringLiteral("a"));
    }

    // The dialog shows the thread newest first and keeps polling after each fetch; later failures change nothing.
    void pollsAndIgnoresLaterFailures()
    {
        ChatMonitorDialog dialog(QStringLiteral("conv-2"), QStringLiteral("Andrea Gil"));
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.thread()->page(), ChannelThread::Page::messages, 15000);
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Andrea Gil"));
        // No times() here, so the failures go on until the route is replaced below.
        m_fixture.standIn->on("GET", SupervisionFixture::api(monitorPath())).status(500).json({});
        // Three more requests show that polling goes on after an error answer; a single one could
        // be a fetch that had already begun.
        const int before = m_fixture.count(monitorPath());
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath()) >= before + 3, 15000);
        QCOMPARE(dialog.thread()->page(), ChannelThread::Page::messages);

        // An empty conversation shows its note and keeps polling.
        m_fixture.standIn->on("GET", SupervisionFixture::api(monitorPath()))
            .json(QJsonObject {{"data", QJsonObject {{"messages", QJsonArray {}}}}});
        // A valid empty answer does replace the shown messages, unlike a failed one.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.thread()->page(), ChannelThread::Page::empty, 15000);
        QCOMPARE(dialog.thread()->emptyLabel()->text(), QStringLiteral("Sin mensajes"));
        const int empty = m_fixture.count(monitorPath());
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath()) >= empty + 2, 15000);
    }

    // A failed first fetch is the thread's error with a retry; the poller does not go on by itself.
    void firstFetchErrorAndRetry()
    {
        // Fails the first fetch of conv-2; the retry further down then reaches the default route.
        // The other dialog uses a different path and does not use up this answer.
        m_fixture.standIn->on("GET", SupervisionFixture::api(monitorPath())).status(500).json({}).times(1);
        // A second conversation keeps its own poller running: the clock of this test.
        ChatMonitorDialog other(QStringLiteral("conv-9"), QStringLiteral("Otro"));
        other.show();
        ChatMonitorDialog dialog(QStringLiteral("conv-2"), QStringLiteral("—"));
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.thread()->page(), ChannelThread::Page::failure, 15000);
        const int failed = m_fixture.count(monitorPath());
        // Three more polls of conv-9 are the time in which conv-2 must stay silent.
        const int clock = m_fixture.count(monitorPath("conv-9"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath("conv-9")) >= clock + 3, 15000);
        QCOMPARE(m_fixture.count(monitorPath()), failed);

        dialog.thread()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.thread()->page(), ChannelThread::Page::messages, 15000);
        // The retry has to restart the poller and not just fetch once, so more requests must
        // follow it.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath()) >= failed + 3, 15000);
    }

    void closingStopsThePoller()
    {
        auto dialog = std::make_unique<ChatMonitorDialog>(QStringLiteral("conv-2"), QStringLiteral("Andrea"));
        dialog->show();
        // Two requests show that the poller is running before the dialog is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath()) >= 2, 15000);
        ChatMonitorDialog other(QStringLiteral("conv-9"), QStringLiteral("Otro"));
        other.show();
        dialog.reset();
        const int closed = m_fixture.count(monitorPath());
        const int clock = m_fixture.count(monitorPath("conv-9"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.count(monitorPath("conv-9")) >= clock + 3, 15000);
        // One more is allowed, for a request already on its way when the dialog was destroyed.
        QVERIFY(m_fixture.count(monitorPath()) <= closed + 1);
    }
};

// Supplies main() with a QApplication, which the dialogs need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestChatMonitor)
#include "tst_chat_monitor.moc"
