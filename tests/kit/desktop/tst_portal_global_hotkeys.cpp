#include "kit/desktop/global_hotkeys.h"
#include "kit/desktop/portal_global_hotkeys.h"
#include "support/desktop_env.h"
#include "support/test_paths.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using kit::HotkeyModifier;

namespace {

const QString kPortalBusName = QStringLiteral("org.freedesktop.portal.Desktop");

// What the mock portal holds: session -> [[id, trigger], ...].
QJsonObject boundShortcuts()
{
    const QString out = desktoptest::DesktopEnv::gdbusCall({QStringLiteral("--dest"), kPortalBusName,
        QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
        QStringLiteral("org.freedesktop.DBus.Mock.BoundShortcuts")});
    // gdbus prints ('<json>',)
    const qsizetype start = out.indexOf(QLatin1Char('\''));
    const qsizetype end = out.lastIndexOf(QLatin1Char('\''));
    return QJsonDocument::fromJson(out.mid(start + 1, end - start - 1).toUtf8()).object();
}

// A method of the mock portal's Mock interface; gdbus's printed answer.
QString portalCall(const QString &method, const QStringList &arguments = {})
{
    return desktoptest::DesktopEnv::gdbusCall(
        QStringList {QStringLiteral("--dest"), kPortalBusName, QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

bool press(const QString &session, const QString &id)
{
    return !desktoptest::DesktopEnv::gdbusCall(
        {QStringLiteral("--dest"), kPortalBusName, QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.DBus.Mock.Press"), session, id})
                .isNull();
}

} // namespace

// Global shortcuts where the desktop offers them through its portal (a Wayland session): a mock of
// org.freedesktop.portal.GlobalShortcuts on a private session bus.
class TestPortalGlobalHotkeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<desktoptest::DesktopEnv> m_env;

    bool startPortal(const QString &parameters = QStringLiteral("{}"))
    {
        m_env = std::make_unique<desktoptest::DesktopEnv>();
        return m_env->startDbusMock({QStringLiteral("--template"),
                                        tervanis::testsupport::sourcePath(
                                            QStringLiteral("tests/support/dbusmock/portal_global_shortcuts.py")),
                                        QStringLiteral("--parameters"), parameters},
                   kPortalBusName)
            != nullptr;
    }

private slots:
    void cleanup() { m_env.reset(); }

    void triggerTexts_data()
    {
        QTest::addColumn<quint32>("usage");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Ctrl+Alt+A") << 0x70004u << int(HotkeyModifier::control | HotkeyModifier::alt)
                                    << QStringLiteral("CTRL+ALT+a");
        QTest::newRow("Shift+Meta+F5") << 0x7003Eu << int(HotkeyModifier::shift | HotkeyModifier::meta)
                                       << QStringLiteral("SHIFT+LOGO+F5");
        QTest::newRow("Ctrl+Return") << 0x70028u << int(HotkeyModifier::control) << QStringLiteral("CTRL+Return");
        QTest::newRow("a key without a name") << 0x70000u << int(HotkeyModifier::control) << QString();
    }
    void triggerTexts()
    {
        QFETCH(quint32, usage);
        QFETCH(int, modifiers);
        QFETCH(QString, trigger);
        QCOMPARE(kit::PortalGlobalHotkeys::triggerText(usage, kit::HotkeyModifiers(modifiers)), trigger);
    }

    // A program asks for the facility only after its first window: until then what it registers is kept, and the
    // bus is not asked at all.
    void theBusIsAskedOnlyWhenProbed()
    {
        QVERIFY(startPortal());
        kit::SessionGlobalHotkeys hotkeys(
            QDBusConnection::sessionBus(), nullptr, kit::SessionGlobalHotkeys::Probe::onRequest);
        QSignalSpy answered(&hotkeys, &kit::GlobalHotkeys::answered);
        const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt).ok());
        QVERIFY(hotkeys.answerPending());
        // A question asked at construction would have been answered by now: a blocking call on the same bus comes
        // back after it, and the events then delivered would carry its answer.
        QVERIFY(kit::PortalGlobalHotkeys::available(QDBusConnection::sessionBus()));
        QCoreApplication::processEvents();
        QVERIFY(!hotkeys.chosen());
        QVERIFY(answered.isEmpty());
        QVERIFY(boundShortcuts().isEmpty());

        hotkeys.probe();
        QVERIFY(answered.wait(10000));
        QVERIFY(qobject_cast<kit::PortalGlobalHotkeys *>(hotkeys.chosen()));
        QCOMPARE(answered.at(0).at(0).toStringList(), QStringList());
        QVERIFY(!hotkeys.answerPending());
        const QJsonObject bound = boundShortcuts();
        QCOMPARE(bound.size(), 1);
        QCOMPARE(bound.value(bound.keys().at(0)).toArray().size(), 2);
        // Asked once: a second probe changes nothing.
        hotkeys.probe();
        QCoreApplication::processEvents();
        QCOMPARE(answered.size(), 1);
    }

    void thePortalIsUsedWhereItExists()
    {
        QVERIFY(startPortal());
        QVERIFY(kit::PortalGlobalHotkeys::available(QDBusConnection::sessionBus()));
        std::unique_ptr<kit::GlobalHotkeys> made(kit::createGlobalHotkeys());
        auto *hotkeys = qobject_cast<kit::SessionGlobalHotkeys *>(made.get());
        QVERIFY(hotkeys);
        // The bus is asked without waiting: nothing is chosen before the event loop delivers its answer, and what
        // is registered meanwhile is kept for it.
        QVERIFY(!hotkeys->chosen());
        QVERIFY(hotkeys->isSupported());

        // The three call keys are bound together, each with its combination as the preferred trigger and its
        // words as the description the desktop shows.
        QSignalSpy answered(hotkeys, &kit::GlobalHotkeys::answered);
        const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;
        hotkeys->describe(QStringLiteral("answer"), QStringLiteral("Contestar la llamada entrante"));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, ctrlAlt).ok());
        hotkeys->describe(QStringLiteral("hangup"), QStringLiteral("Colgar la llamada activa"));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("hangup"), 0x7000B, ctrlAlt).ok());
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("mute"), 0x70010, ctrlAlt).ok());
        QVERIFY(hotkeys->answerPending());
        QVERIFY(answered.wait(10000));
        QVERIFY(qobject_cast<kit::PortalGlobalHotkeys *>(hotkeys->chosen()));
        QCOMPARE(answered.at(0).at(0).toStringList(), QStringList());
        QVERIFY(!hotkeys->answerPending());
        QJsonObject bound = boundShortcuts();
        QCOMPARE(bound.size(), 1);
        const QString session = bound.keys().at(0);
        QCOMPARE(bound.value(session).toArray(),
            (QJsonArray {QJsonArray {"answer", "CTRL+ALT+a", "Contestar la llamada entrante"},
                QJsonArray {"hangup", "CTRL+ALT+h", "Colgar la llamada activa"},
                QJsonArray {"mute", "CTRL+ALT+m", "mute"}}));

        // A press on the desktop arrives as the shortcut's id.
        QSignalSpy activated(hotkeys, &kit::GlobalHotkeys::activated);
        QVERIFY(press(session, QStringLiteral("hangup")));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("hangup"));
        // One of another session is not ours: the press of ours that follows it arrives alone, after it.
        QVERIFY(press(QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), QStringLiteral("answer")));
        QVERIFY(press(session, QStringLiteral("mute")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, 5000);
        QCOMPARE(activated.at(1).at(0).toString(), QStringLiteral("mute"));

        // Applying a new set replaces the session: the old one is closed, the new one holds the new set.
        hotkeys->unregisterAll();
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("answer"), 0x7000E, ctrlAlt).ok());
        QVERIFY(answered.wait(10000));
        QTRY_COMPARE(boundShortcuts().size(), 1);
        bound = boundShortcuts();
        QVERIFY(bound.keys().at(0) != session);
        QJsonArray only;
        only.append(QJsonArray {"answer", "CTRL+ALT+k", "Contestar la llamada entrante"});
        QCOMPARE(bound.value(bound.keys().at(0)).toArray(), only);

        // Nothing left to bind closes the session.
        hotkeys->unregisterAll();
        QTRY_COMPARE(boundShortcuts().size(), 0);
    }

    // The portal answers when the user has answered its question: until then the registrations are pending, and
    // the answer, whenever it comes, is the outcome.
    void theAnswerComesWhenThePortalGivesIt_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("accepted late") << 0u << QStringList();
        QTest::newRow("refused late") << 1u << QStringList {QStringLiteral("answer"), QStringLiteral("mute")};
    }
    void theAnswerComesWhenThePortalGivesIt()
    {
        QFETCH(uint, code);
        QFETCH(QStringList, refused);
        QVERIFY(startPortal(QStringLiteral("{\"hold\": true}")));
        kit::PortalGlobalHotkeys hotkeys(QDBusConnection::sessionBus());
        QSignalSpy answered(&hotkeys, &kit::GlobalHotkeys::answered);
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("answer"), 0x70004, HotkeyModifier::control).ok());
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("mute"), 0x70010, HotkeyModifier::control).ok());
        QVERIFY(hotkeys.answerPending());
        // The portal holds the binding (its question to the user is open): nothing is answered meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(portalCall(QStringLiteral("Held")).contains(QStringLiteral("uint32 1")), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(answered.size(), 0);
        QVERIFY(hotkeys.answerPending());

        QVERIFY(portalCall(QStringLiteral("Answer"), {QString::number(code)}).contains(QStringLiteral("uint32 1")));
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.at(0).at(0).toStringList(), refused);
        QCOMPARE(answered.at(0).at(1).toString().isEmpty(), refused.isEmpty());
        QVERIFY(!hotkeys.answerPending());
    }

    void aCancelledBindingIsReported()
    {
        QVERIFY(startPortal(QStringLiteral("{\"refuse\": true}")));
        kit::PortalGlobalHotkeys hotkeys(QDBusConnection::sessionBus());
        QSignalSpy answered(&hotkeys, &kit::GlobalHotkeys::answered);
        QVERIFY(hotkeys.registerHotkey(QStringLiteral("answer"), 0x70004, HotkeyModifier::control).ok());
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.at(0).at(0).toStringList(), QStringList {QStringLiteral("answer")});
        QVERIFY(!answered.at(0).at(1).toString().isEmpty());
    }

    void withoutPortalOrX11NothingIsPretended()
    {
        // No portal on the bus and the offscreen platform: what was registered before the bus answered is refused
        // as unsupported once it has, and later registrations at once.
        QVERIFY(!kit::PortalGlobalHotkeys::available(QDBusConnection::sessionBus()));
        std::unique_ptr<kit::GlobalHotkeys> hotkeys(kit::createGlobalHotkeys());
        QSignalSpy answered(hotkeys.get(), &kit::GlobalHotkeys::answered);
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("answer"), 0x70004, HotkeyModifier::control).ok());
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.at(0).at(0).toStringList(), QStringList {QStringLiteral("answer")});
        QVERIFY(!hotkeys->isSupported());
        const auto result = hotkeys->registerHotkey(QStringLiteral("hangup"), 0x7000B, HotkeyModifier::control);
        QCOMPARE(result.refusal, kit::HotkeyResult::Refusal::unsupported);
    }
};

int main(int argc, char **argv)
{
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {}); rc >= 0) {
        return rc;
    }
    QGuiApplication app(argc, argv);
    TestPortalGlobalHotkeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portal_global_hotkeys.moc"
