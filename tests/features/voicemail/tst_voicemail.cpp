#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "features/voicemail/voicemail_list_model.h"
#include "features/voicemail/voicemail_player.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"
#include "voicemail_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QPushButton>

#include <ctime>

using namespace tervanis;
using tervanis::test::VoicemailFixture;

class TestVoicemail : public QObject
{
    Q_OBJECT

    VoicemailFixture m_fx;
    // Started once in initTestCase and shared by the whole class, while the fixture is started and
    // stopped around each test.
    audiotest::PulseTestDaemon m_pulse;

    void open(std::optional<Session> session = VoicemailFixture::agent())
    {
        m_fx.makeContainer(std::move(session));
        m_fx.mountPanes();
    }
    // Five is the size of the fixture's mailbox. The wait keeps the event loop turning so the
    // replies can arrive, and gives false after 15 seconds, so callers wrap it in QVERIFY.
    bool waitListed()
    {
        return QTest::qWaitFor([&] { return m_fx.center->model()->rowCount() == 5; }, 15000);
    }
    // Gives null when the message is not listed. The pane may still hold the player of the message
    // shown before, so the wait compares the id and not just the pointer.
    VoicemailPlayer *selectMessage(const QString &id)
    {
        if (!m_fx.clickRow(id)) {
            return nullptr;
        }
        (void)QTest::qWaitFor([&] { return m_fx.detail->player() && m_fx.detail->player()->messageId() == id; });
        return m_fx.detail->player();
    }
    QStringList detailTexts() const { return m_fx.visibleTexts(m_fx.detail); }

private slots:
    void initTestCase()
    {
        // The list shows times in the local zone; without a fixed one the expected texts would
        // depend on the machine.
        qputenv("TZ", "Europe/Madrid");
        tzset();
        // A sound server of the test's own with one null output, so playback has somewhere to go.
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=vm_out")}),
            qPrintable(m_pulse.errorString()));
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fx.startVoicemail()); }
    void cleanup()
    {
        // pictures leaves the dark theme on after its second row, so the light one is put back
        // here for whatever runs next.
        m_fx.stopVoicemail();
        AppTheme::apply(AppBrightness::light);
    }

    void listWithUnheardCount()
    {
        open();
        QVERIFY(waitListed());
        // Stays attached until the test ends, so it also watches the model while the reload below
        // empties it.
        QAbstractItemModelTester tester(m_fx.center->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fixture starts with vm-2, vm-4 and vm-5 heard, which leaves vm-1 and vm-3.
        QTRY_COMPARE(m_fx.center->unheardLabel()->text(), QStringLiteral("2 sin escuchar"));
        VoicemailListModel *model = m_fx.center->model();
        const auto at = [&](int row, int role) { return model->index(row, 0).data(role).toString(); };
        QCOMPARE(at(0, Qt::DisplayRole), QStringLiteral("Carla Méndez"));
        // Left at 13:30 UTC: 15:30 in Madrid in July.
        QCOMPARE(at(0, VoicemailListModel::SubtitleRole), QStringLiteral("10/07 15:30"));
        // The message lasts 65 seconds: one minute and five.
        QCOMPARE(at(0, VoicemailListModel::DurationRole), QStringLiteral("1:05"));
        QVERIFY(model->index(0, 0).data(VoicemailListModel::UnheardRole).toBool());
        // A blank name shows the number; a time without zone is shown as written.
        QCOMPARE(at(1, Qt::DisplayRole), QStringLiteral("+525533334444"));
        // Taken as UTC, 08:00 would have come out as 10:00 in Madrid.
        QCOMPARE(at(1, VoicemailListModel::SubtitleRole), QStringLiteral("09/07 08:00"));
        QVERIFY(!model->index(1, 0).data(VoicemailListModel::UnheardRole).toBool());

        // The empty reply has to be in place before the invalidation, which makes the mounted
        // panes load the list again.
        m_fx.standIn->on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").json(QJsonObject {{"messages", QJsonArray {}}});
        m_fx.container->invalidate(voicemailsProvider);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.center->unheardLabel()->text(), QStringLiteral("0 sin escuchar"), 15000);
        QTRY_VERIFY(m_fx.center->findChild<QWidget *>(QStringLiteral("voicemailEmpty"))->isVisible());
        QVERIFY(m_fx.visibleTexts(m_fx.center).contains(QStringLiteral("No hay mensajes de voz.")));
    }

    void failedListOffersRetry()
    {
        // Messages are asked for box by box, so a failing box list is enough to fail the whole
        // load.
        m_fx.standIn->on("GET", "/api/v1/pbx/voicemails").status(500).json(QJsonObject {});
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.center->asyncView()->page(), AsyncView::Page::failure, 15000);
        // Replaced before the click so that the retry meets a working reply; the one box it names
        // leads to the fixture's five messages.
        m_fx.standIn->on("GET", "/api/v1/pbx/voicemails")
            .json(QJsonObject {{"boxes", QJsonArray {QJsonObject {{"id", "box-1001"}}}}});
        QTest::mouseClick(m_fx.center->asyncView()->retryButton(), Qt::LeftButton);
        QVERIFY(waitListed());
        QCOMPARE(m_fx.center->asyncView()->page(), AsyncView::Page::data);
    }

    void selectingShowsTheMessage()
    {
        open();
        QVERIFY(waitListed());
        QTRY_VERIFY(m_fx.detail->findChild<EmptyDetail *>(QStringLiteral("voicemailDetailEmpty"))->isVisible());
        QVERIFY(detailTexts().contains(QStringLiteral("Selecciona un mensaje")));
        QVERIFY(selectMessage(QStringLiteral("vm-1")));
        // The click does two things: it stores the selection in one provider and sets the drill-in
        // flag in another.
        QCOMPARE(m_fx.container->read(selectedVoicemailProvider), std::optional<QString>(QStringLiteral("vm-1")));
        QVERIFY(m_fx.container->read(drillInProvider));
        QTRY_VERIFY(detailTexts().contains(QStringLiteral("MENSAJE DE VOZ · 1:05")));
        QVERIFY(detailTexts().contains(QStringLiteral("Carla Méndez")));
        QVERIFY(detailTexts().contains(QStringLiteral("+525598765432")));
        // Nothing is downloaded before the first play, so this total comes from the message's own
        // 65 seconds. The player pads the minutes, the heading above does not.
        QCOMPARE(m_fx.detail->player()->totalLabel()->text(), QStringLiteral("01:05"));
        QCOMPARE(m_fx.detail->player()->positionLabel()->text(), QStringLiteral("00:00"));
        QVERIFY(m_fx.center->model()->index(0, 0).data(VoicemailListModel::SelectedRole).toBool());

        // Calling back dials the caller's number.
        QTest::mouseClick(m_fx.detail->findChild<QPushButton *>(QStringLiteral("voicemailCall")), Qt::LeftButton);
        // Comparing the whole list also catches a second, unwanted call.
        QTRY_COMPARE(m_fx.engine->dialled, QStringList {"+525598765432"});

        QVERIFY(selectMessage(QStringLiteral("vm-2")));
        // The name of vm-2 is two blanks, which counts as no name: the pane shows a fixed text for
        // it and still gives the number.
        QTRY_VERIFY(detailTexts().contains(QStringLiteral("Número desconocido")));
        QVERIFY(detailTexts().contains(QStringLiteral("+525533334444")));
    }

    void firstPlayFetchesOnceAndMarksHeardOnce()
    {
        open();
        QVERIFY(waitListed());
        VoicemailPlayer *player = selectMessage(QStringLiteral("vm-1"));
        QVERIFY(player);
        const QString audio = test::voicemailMessagesPath + "vm-1/audio";
        const QString read = test::voicemailMessagesPath + "vm-1/read";
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 15000);
        QVERIFY(player->isLoaded());
        QCOMPARE(m_fx.requestCount("GET", audio), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.requestCount("POST", read), 1, 15000);
        // The list reloads: the message is heard now, and the player is the same one.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.center->unheardLabel()->text(), QStringLiteral("1 sin escuchar"), 15000);
        QTRY_VERIFY(!m_fx.center->model()->index(0, 0).data(VoicemailListModel::UnheardRole).toBool());
        // Compares pointers: a player rebuilt by the reload would have lost its audio and
        // position.
        QCOMPARE(m_fx.detail->player(), player);

        // With the audio loaded, pause and resume take effect within the click, so no wait is
        // needed, and the counts below must stay at one.
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QVERIFY(!player->isPlaying());
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QVERIFY(player->isPlaying());
        QCOMPARE(m_fx.requestCount("GET", audio), 1);
        QCOMPARE(m_fx.requestCount("POST", read), 1);
        QVERIFY(m_fx.messages().isEmpty());
    }

    void heardMessageSendsNoRead()
    {
        open();
        QVERIFY(waitListed());
        // vm-2 is in the heard set from the start, so playing it has nothing to report.
        VoicemailPlayer *player = selectMessage(QStringLiteral("vm-2"));
        QVERIFY(player);
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 15000);
        QCOMPARE(m_fx.requestCount("GET", test::voicemailMessagesPath + "vm-2/audio"), 1);
        QCOMPARE(m_fx.requestCount("POST", test::voicemailMessagesPath + "vm-2/read"), 0);
    }

    void failedDownloadCanBeRetried()
    {
        // Fails the first download only; the second press gets the usual audio again.
        m_fx.standIn->on("GET", "/api/v1/pbx/voicemail/messages/:id/audio").status(500).json(QJsonObject {}).times(1);
        open();
        QVERIFY(waitListed());
        VoicemailPlayer *player = selectMessage(QStringLiteral("vm-1"));
        QVERIFY(player);
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo reproducir el mensaje"), 15000);
        // The failure leaves the player neither loading nor loaded, the state from which the next
        // press downloads again.
        QVERIFY(!player->isLoading());
        QVERIFY(!player->isLoaded());
        // A message that never played must stay unheard.
        QCOMPARE(m_fx.requestCount("POST", test::voicemailMessagesPath + "vm-1/read"), 0);
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 15000);
        // One failed request and one that succeeded.
        QCOMPARE(m_fx.requestCount("GET", test::voicemailMessagesPath + "vm-1/audio"), 2);
    }

    void deleteClearsTheSelection()
    {
        open();
        QVERIFY(waitListed());
        QVERIFY(selectMessage(QStringLiteral("vm-3")));
        QPushButton *remove = nullptr;
        QTRY_VERIFY((remove = m_fx.detail->findChild<QPushButton *>(QStringLiteral("voicemailDelete"))) != nullptr);
        QTRY_VERIFY(detailTexts().contains(QStringLiteral("Eliminar este mensaje")));

        // The first attempt fails and must leave the message selected, so the user can try again.
        m_fx.standIn->on("DELETE", "/api/v1/pbx/voicemail/messages/:id").status(500).json(QJsonObject {}).times(1);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo eliminar el mensaje"), 15000);
        QCOMPARE(m_fx.container->read(selectedVoicemailProvider), std::optional<QString>(QStringLiteral("vm-3")));

        // Looked up again instead of reusing the earlier pointer, so the click does not depend on
        // the pane having kept the same button.
        QTest::mouseClick(m_fx.detail->findChild<QPushButton *>(QStringLiteral("voicemailDelete")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("Mensaje eliminado"), 15000);
        QCOMPARE(m_fx.requestCount("DELETE", test::voicemailMessagesPath + "vm-3"), 2);
        // A successful delete clears the selection provider; the pane then returns to its
        // placeholder and drops the player.
        QCOMPARE(m_fx.container->read(selectedVoicemailProvider), std::optional<QString>());
        QTRY_VERIFY(m_fx.detail->findChild<EmptyDetail *>(QStringLiteral("voicemailDetailEmpty"))->isVisible());
        QVERIFY(!m_fx.detail->player());
    }

    void deleteNeedsThePermission_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("offered");
        // Holds a different permission, so the row shows that delete needs its own and not just
        // any.
        QTest::newRow("an agent without the permission") << "agent" << QStringList {"callback:view"} << false;
        QTest::newRow("an agent with it") << "agent" << QStringList {"voicemail:delete"} << true;
        QTest::newRow("an admin without it") << "admin" << QStringList() << true;
    }
    void deleteNeedsThePermission()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(bool, offered);
        Session session = VoicemailFixture::agent(permissions);
        // Only the role code changes, so the admin row gets its delete from the role, with an
        // empty permission list.
        session.roleCode = role;
        open(session);
        QVERIFY(waitListed());
        QVERIFY(selectMessage(QStringLiteral("vm-1")));
        // The pane has to be filled before the absence of the actions means anything; earlier they
        // could simply not be built yet.
        QTRY_VERIFY(detailTexts().contains(QStringLiteral("MENSAJE DE VOZ · 1:05")));
        QCOMPARE(m_fx.detail->findChild<QWidget *>(QStringLiteral("voicemailActions")) != nullptr, offered);
        // The heading is accepted in capitals or as written.
        QCOMPARE(detailTexts().contains(QStringLiteral("ACCIONES")) || detailTexts().contains(QStringLiteral("Acciones")),
            offered);
        QCOMPARE(m_fx.requestCount("DELETE", test::voicemailMessagesPath + "vm-1"), 0);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        // Applied before the panes are built, so they are created under the theme being pictured.
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        open();
        QVERIFY(waitListed());
        QVERIFY(selectMessage(QStringLiteral("vm-1")));
        QTRY_VERIFY(detailTexts().contains(QStringLiteral("MENSAJE DE VOZ · 1:05")));
        QVERIFY(!test::snapshot(m_fx.window.get(), dark ? "voicemail/section-dark" : "voicemail/section-light").isEmpty());
    }
};

QTEST_MAIN(TestVoicemail)
#include "tst_voicemail.moc"
