#include <QTest>
#include <QJsonObject>

#include "settings_fixture.h"

#include "core/call/call_prefs.h"
#include "data/providers/call_providers.h"
#include "features/settings/call_settings.h"
#include "shared/async_view.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace tervanis;

namespace {

const QString kExtensionPath = QStringLiteral("/api/v1/pbx/extensions/ext-1");

// Call waiting is on in every record while the other two switches are chosen by the caller, so the
// switch test covers turning a setting off as well as on.
QJsonObject extensionRecord(bool dnd, bool forwarding, const QString &forwardTo = {})
{
    return QJsonObject {{"caller_id_name", "Ana"}, {"caller_id_number", "1001"}, {"do_not_disturb", dnd},
        {"call_waiting_enabled", true}, {"call_forwarding_enabled", forwarding}, {"forward_to", forwardTo},
        {"is_active", true}};
}

} // namespace

class TestSettingsCalls : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;
    QJsonObject m_record;

    // The extension as the server keeps it: a PUT replaces what the next GET answers.
    void serveExtension(const QJsonObject &record)
    {
        m_record = record;
        m_fx.env->standIn.on("GET", kExtensionPath).handler([this](const testsupport::StandInRequest &) {
            return testsupport::StandInResponse::json(m_record);
        });
        m_fx.env->standIn.on("PUT", kExtensionPath).handler([this](const testsupport::StandInRequest &request) {
            const QJsonObject body = request.json().toObject();
            // Only the keys present in the body are overwritten. A PUT carrying just
            // do_not_disturb leaves caller_id_name, forward_to and the rest as they were.
            for (auto it = body.begin(); it != body.end(); ++it) {
                m_record.insert(it.key(), it.value());
            }
            return testsupport::StandInResponse::json(m_record);
        });
    }

    // Follow-me takes two answers: the lookup by extension gives the id fm-1 and the main fields,
    // and the request for that id gives the destinations, wrapped in "data". The second
    // destination has an empty number on purpose, so that its type has to be displayed instead.
    void serveFollowMe(const QString &name, const QString &strategy, bool enabled)
    {
        m_fx.env->standIn.on("GET", QStringLiteral("/api/v1/pbx/follow-me/extension/ext-1"))
            .json(QJsonObject {{"id", "fm-1"}, {"name", name}, {"is_enabled", enabled}, {"strategy", strategy},
                {"ring_timeout", 20}});
        m_fx.env->standIn.on("GET", QStringLiteral("/api/v1/pbx/follow-me/fm-1"))
            .json(QJsonObject {{"data",
                QJsonObject {{"destinations",
                    QJsonArray {QJsonObject {{"destination_number", "+34600000001"}, {"destination_type", "external"},
                                    {"priority", 1}, {"ring_timeout", 20}},
                        QJsonObject {{"destination_number", ""}, {"destination_type", "voicemail"}, {"priority", 2},
                            {"ring_timeout", 15}}}}}}});
    }

    // Returns without waiting for the server, because the tests wait for different things: most
    // need the extension's rows, others the follow-me section or the local auto-answer row.
    std::unique_ptr<CallSettings> shown()
    {
        auto view = std::make_unique<CallSettings>();
        view->resize(720, 900);
        view->show();
        return view;
    }

    QList<testsupport::StandInRequest> puts() const
    {
        QList<testsupport::StandInRequest> out;
        for (const auto &request : m_fx.env->standIn.requestsTo(kExtensionPath)) {
            if (request.method == "PUT") {
                out.append(request);
            }
        }
        return out;
    }

    bool loaded(CallSettings &view) const
    {
        return QTest::qWaitFor([&] { return view.serverSettings()->page() == AsyncView::Page::data; }, 20000);
    }

private slots:
    void init()
    {
        // The container must exist before signIn(), and both must be ready before a test builds
        // its view.
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
        m_fx.signIn(test::agentSession());
    }

    void cleanup() { m_fx.stop(); }

    void switchesWriteTheServerAndFollowTheReload_data()
    {
        // The first column is the object name by which the row is found, the second the JSON field
        // its switch must send. Qt Test runs the function once for each data row, with init() and
        // cleanup() around each.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("do not disturb") << "callsDnd" << "do_not_disturb";
        QTest::newRow("call waiting") << "callsWaiting" << "call_waiting_enabled";
        QTest::newRow("forwarding") << "callsForwarding" << "call_forwarding_enabled";
    }

    void switchesWriteTheServerAndFollowTheReload()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        serveExtension(extensionRecord(false, false));
        auto view = shown();
        QVERIFY(loaded(*view));
        auto *toggle = view->findChild<ToggleRow *>(row);
        // Read from the loaded row, not assumed: it is true for call waiting and false for the
        // other two.
        const bool before = toggle->value();
        toggle->toggle()->click();
        QCOMPARE(toggle->value(), before); // moves only with the reload
        QTRY_COMPARE_WITH_TIMEOUT(puts().size(), 1, 20000);
        // The body must carry the opposite of the loaded value: false for call waiting, true for
        // the others.
        QCOMPARE(puts().first().json().toObject().value(key).toBool(), !before);
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("Ajuste guardado"));
        QTRY_COMPARE_WITH_TIMEOUT(toggle->value(), !before, 20000);
    }

    void forwardingOnShowsTheDestinationEditor()
    {
        serveExtension(extensionRecord(false, false));
        auto view = shown();
        QVERIFY(loaded(*view));
        QVERIFY(!view->forwardField()->isVisibleTo(view.get()));
        view->forwardingRow()->toggle()->click();
        // The field appears only once the reloaded record says forwarding is on, so this also
        // waits for the first PUT to have been answered.
        QTRY_VERIFY_WITH_TIMEOUT(view->forwardField()->isVisibleTo(view.get()), 20000);

        // The check button sends the destination trimmed, Enter as typed.
        view->forwardEdit()->setText(QStringLiteral("  600123  "));
        view->forwardSave()->click();
        // Two, because turning the switch on was already one PUT. The Enter key below makes it
        // three.
        QTRY_COMPARE_WITH_TIMEOUT(puts().size(), 2, 20000);
        QCOMPARE(puts().last().json().toObject().value("forward_to").toString(), QStringLiteral("600123"));
        QTRY_VERIFY(view->serverSettings()->page() == AsyncView::Page::data);
        view->forwardEdit()->setText(QStringLiteral(" 700 "));
        QTest::keyClick(view->forwardEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(puts().size(), 3, 20000);
        QCOMPARE(puts().last().json().toObject().value("forward_to").toString(), QStringLiteral(" 700 "));
    }

    void failedSaveKeepsTheSwitch()
    {
        serveExtension(extensionRecord(false, false));
        // Has to follow serveExtension(), which registers its own PUT handler for the same path.
        // With this answer m_record is never changed, so a reload would still find the switch off.
        m_fx.env->standIn.on("PUT", kExtensionPath).status(500).json(QJsonObject {{"message", "boom"}});
        auto view = shown();
        QVERIFY(loaded(*view));
        view->dndRow()->toggle()->click();
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("No se pudo guardar el ajuste"));
        QVERIFY(!view->dndRow()->value());
    }

    void noExtensionIdMeansNoRequest()
    {
        serveExtension(extensionRecord(false, false));
        auto view = shown();
        QVERIFY(loaded(*view));
        m_fx.env->standIn.clearRequests();
        // Takes the extension away after a successful load, when the row already exists and can
        // still be clicked.
        m_fx.container->set(currentExtensionIdProvider, std::nullopt);
        QCoreApplication::processEvents();
        // The loader fails without an extension; the switches are gone with it, so ask through the row's action.
        view->dndRow()->toggle()->click();
        // A request that must not happen cannot be waited for, so the test allows a fixed time for
        // one to show up.
        QTest::qWait(300);
        QVERIFY(puts().isEmpty());
        // The click must also pass silently: neither a success nor a failure message appears.
        QVERIFY(view->window()->findChildren<SnackBar *>().isEmpty());
    }

    void withoutUpdatePermissionTheRowsAreDisabled()
    {
        Session session = test::agentSession();
        // Viewing rights only, with nothing that allows an extension to be updated. This session
        // replaces the one from init() and must be in place before the view is built.
        session.permissions = {QStringLiteral("follow_me:view"), QStringLiteral("calls:view")};
        m_fx.signIn(session);
        // Forwarding is on and has a destination, so the editor hidden below is explained by the
        // missing permission and not by the switch being off.
        serveExtension(extensionRecord(false, true, QStringLiteral("555")));
        serveFollowMe(QString(), QStringLiteral("ring_simultaneously"), false);
        auto view = shown();
        QVERIFY(loaded(*view));
        QVERIFY(!view->dndRow()->isInteractive());
        QVERIFY(!view->forwardingRow()->isInteractive());
        QVERIFY(!view->forwardField()->isVisibleTo(view.get()));
        // Auto-answer stays usable because it is stored on this machine and needs no right on the
        // server.
        QVERIFY(view->autoAnswerRow()->isInteractive());

        // Follow-me: default title, Spanish strategy label, and it can still be switched.
        QTRY_VERIFY_WITH_TIMEOUT(view->followMeSection()->isVisibleTo(view.get()), 20000);
        QCOMPARE(view->followMeRow()->title(), QStringLiteral("Sígueme"));
        const auto labels = view->followMeRow()->findChildren<QLabel *>();
        QStringList texts;
        for (const QLabel *label : labels) {
            texts << label->text();
        }
        // Made from two fields of the lookup answer: the strategy ring_simultaneously becomes the
        // Spanish label, and ring_timeout 20 becomes "timbre 20s".
        QVERIFY2(texts.contains(QStringLiteral("Simultáneo (todos a la vez) · timbre 20s")), qPrintable(texts.join('|')));
        QStringList numbers;
        for (const QLabel *label : view->findChildren<QLabel *>(QStringLiteral("followMeNumber"))) {
            numbers << label->text();
        }
        // The first destination shows its number; the second has none and falls back to its type.
        QCOMPARE(numbers, QStringList({"+34600000001", "voicemail"}));
        QVERIFY(view->followMeRow()->isInteractive());
        // Follow-me was served as off, so the click has to post to enable.
        // followMeFailureIsReported() serves it as on and covers disable.
        m_fx.env->standIn.on("POST", QStringLiteral("/api/v1/pbx/follow-me/fm-1/enable")).json(QJsonObject {});
        view->followMeRow()->toggle()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fx.env->standIn.requestsTo(QStringLiteral("/api/v1/pbx/follow-me/fm-1/enable")).size(), 1, 20000);
    }

    void followMeFailureIsReported()
    {
        serveExtension(extensionRecord(false, false));
        serveFollowMe(QStringLiteral("Móvil"), QStringLiteral("ring_sequentially"), true);
        m_fx.env->standIn.on("POST", QStringLiteral("/api/v1/pbx/follow-me/fm-1/disable")).status(500).json(QJsonObject {});
        auto view = shown();
        QTRY_VERIFY_WITH_TIMEOUT(view->followMeSection()->isVisibleTo(view.get()), 20000);
        QCOMPARE(view->followMeRow()->title(), QStringLiteral("Móvil"));
        view->followMeRow()->toggle()->click();
        QCOMPARE(m_fx.message(view.get()), QStringLiteral("No se pudo actualizar el sígueme"));
        // As with the extension's switches, a refused change leaves the row showing the state that
        // was loaded.
        QVERIFY(view->followMeRow()->value());
    }

    void autoAnswerIsStoredOnThisMachine()
    {
        serveExtension(extensionRecord(false, false));
        auto view = shown();
        // Waits only for the local value. The extension's rows need not have loaded for this
        // switch to work.
        QTRY_VERIFY(!view->autoAnswerRow()->value());
        view->autoAnswerRow()->toggle()->click();
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.call.autoAnswer")), QStringLiteral("true"));
        QTRY_VERIFY(view->autoAnswerRow()->value());
        QVERIFY(puts().isEmpty());

        // A restart reads it back.
        view.reset();
        // Only the container is replaced, after the old view is gone. The store carries over
        // because init() does not run again, and the new container needs its own sign-in.
        m_fx.makeContainer();
        m_fx.signIn(test::agentSession());
        auto again = shown();
        QTRY_VERIFY(again->autoAnswerRow()->value());
    }
};

// The .moc include after this is required because a class with Q_OBJECT is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestSettingsCalls)
#include "tst_settings_calls.moc"
