/*
 * Calls the native library through one PjwLibrary handle and checks its return codes, its exported
 * symbols and the events it posts. The handle is fetched once and shared, while the library itself
 * is shut down after each test function or data row, so a test that needs it running starts it
 * first. Refusals known at once are read from return values; registration outcomes arrive later as
 * events, so those tests clear the event list, act, and then poll.
 */
#include "support/sip/pjw_library.h"

#include <QTest>

using tervanis::test::PjwLibrary;

// The native library's C surface without any SIP peer: loading, the host hand-off, start and stop, and the
// refusal of calls on ids or input it cannot act on.
class TestNativeLibrary : public QObject
{
    Q_OBJECT
private slots:
    // A failure here makes QtTest skip the test functions, which is why they use m_lib without a
    // null check.
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
        qputenv("PJW_AUDIO_SOURCE", "silence");
        qputenv("PJW_AUDIO_SINK", "null");
    }

    // Runs after each data row too, and also after tests that never started the library, so
    // shutdown has to tolerate being called with nothing running.
    void cleanup() { m_lib->shutdown(); }

    void loadsFromTheLibDirectoryBesideTheExecutable()
    {
        // Only the first candidate passes: a library found at a later path loads, yet fails here.
        QCOMPARE(m_lib->path(), PjwLibrary::candidatePaths().constFirst());
    }

    void exportsEveryFunction_data()
    {
        QTest::addColumn<QString>("name");
        // One row per symbol, so a missing export is reported under its own name.
        for (const char *name :
            {"pjw_init_vorn_api", "pjw_set_event_port", "pjw_init", "pjw_register", "pjw_unregister", "pjw_reregister",
                "pjw_call", "pjw_answer", "pjw_hangup", "pjw_hold", "pjw_mute", "pjw_dtmf", "pjw_blind_transfer",
                "pjw_attended_transfer", "pjw_merge", "pjw_set_capture_dev", "pjw_set_playback_dev",
                "pjw_set_mic_level", "pjw_set_speaker_level", "pjw_enum_aud_devs", "pjw_set_capture_dev_by_name",
                "pjw_set_playback_dev_by_name", "pjw_use_shared_capture", "pjw_shutdown"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void exportsEveryFunction()
    {
        QFETCH(QString, name);
        QVERIFY(m_lib->symbol(name.toLatin1().constData()));
    }

    void refusesAnUnusableHostHandOff()
    {
        QVERIFY(m_lib->initVornApi(nullptr) != 0);
        // Each object has one field meant to cause the refusal: wrongVersion carries a non-null
        // post with version 99, noPost carries version 1 with a null post. The unary plus turns
        // the captureless lambda into a function pointer, which the cast to void pointer needs.
        struct
        {
            uint32_t version;
            void *context;
            void *post;
        } wrongVersion {99u, nullptr, reinterpret_cast<void *>(+[] {})}, noPost {1u, nullptr, nullptr};
        QVERIFY(m_lib->initVornApi(&wrongVersion) != 0);
        QVERIFY(m_lib->initVornApi(&noPost) != 0);
    }

    void startsAndStopsRepeatedly()
    {
        // Rounds two and three start the library after a shutdown, so state left over from an
        // earlier round would show up here.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(m_lib->startWithEvents(), 0);
            QCOMPARE(m_lib->init(), 0); // a second start is harmless
            m_lib->shutdown();
        }
    }

    void refusesWorkOnUnknownCalls_data()
    {
        // The same refusals must hold both with the library stopped and with it running but idle.
        QTest::addColumn<bool>("started");
        QTest::newRow("before start") << false;
        QTest::newRow("started, no calls") << true;
    }
    void refusesWorkOnUnknownCalls()
    {
        QFETCH(bool, started);
        if (started) {
            QCOMPARE(m_lib->startWithEvents(), 0);
        }
        // A successful call returns an id, so refusal is a negative number; the functions below
        // return a status, where anything but 0 is refusal.
        QVERIFY(m_lib->call(QStringLiteral("100")) < 0);
        QVERIFY(m_lib->answer(42) != 0);
        QVERIFY(m_lib->hangup(42) != 0);
        QVERIFY(m_lib->hold(42, true) != 0);
        QVERIFY(m_lib->mute(-1, true) != 0);
        QVERIFY(m_lib->dtmf(42, QStringLiteral("123")) != 0);
        QVERIFY(m_lib->blindTransfer(42, QStringLiteral("200")) != 0);
        QVERIFY(m_lib->attendedTransfer(42, 43) != 0);
        QVERIFY(m_lib->merge(42, 42) != 0);
        QVERIFY(m_lib->reregister() != 0); // nothing registered yet
    }

    void reportsRegistrationInputItCannotUse_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("domain");
        QTest::newRow("header injection in the user")
            << QStringLiteral("alice\r\nX-Evil: 1") << QStringLiteral("127.0.0.1");
        QTest::newRow("user with an at sign") << QStringLiteral("alice@evil") << QStringLiteral("127.0.0.1");
        QTest::newRow("empty user") << QString() << QStringLiteral("127.0.0.1");
        QTest::newRow("domain with blanks") << QStringLiteral("alice") << QStringLiteral("pbx example.com");
        // Ports end at 65535, so 70000 cannot be one.
        QTest::newRow("port out of range") << QStringLiteral("alice") << QStringLiteral("127.0.0.1:70000");
        // The top-level name .invalid is reserved and does not resolve.
        QTest::newRow("unresolvable domain") << QStringLiteral("alice") << QStringLiteral("no-such-host.invalid");
    }
    void reportsRegistrationInputItCannotUse()
    {
        QFETCH(QString, user);
        QFETCH(QString, domain);
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->clearEvents();
        // The return value is ignored on purpose of the check: the outcome is read from the
        // registration event, where 3 means failed. The wait is long because a row may need a name
        // lookup.
        m_lib->registerAccount(user, QStringLiteral("secret"), domain);
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), 3, 10000);
    }

    void refusesTransportsOtherThanTls()
    {
        QCOMPARE(m_lib->startWithEvents(), 0);
        // Unlike unusable names, a wrong transport is expected to show in the return value, with
        // no event to wait for.
        QVERIFY(m_lib->registerAccount(
                    QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QStringLiteral("udp"))
            != 0);
    }

    void listsDevicesAsIndexChannelsName()
    {
        QCOMPARE(m_lib->startWithEvents(), 0);
        const QString text = m_lib->enumAudDevs();
        static const QRegularExpression line(QStringLiteral("^\\d+\\|\\d+\\|\\d+\\|.+$"));
        int index = 0;
        for (const QString &row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QVERIFY2(line.match(row).hasMatch(), qPrintable(row));
            // Row indexes must count up from 0 without gaps. With no devices the loop does not run
            // and index stays 0.
            QCOMPARE(row.section(QLatin1Char('|'), 0, 0).toInt(), index++);
        }
        // Names that match nothing leave the selection alone.
        QVERIFY(m_lib->setCaptureDevByName(QStringLiteral("no device is called this")) < 0);
        QVERIFY(m_lib->setPlaybackDevByName(QStringLiteral("no device is called this")) < 0);
        // After the loop index equals the number of rows, so with 3 devices this asks for number
        // 8, beyond the end of the list.
        QVERIFY(m_lib->setCaptureDev(index + 5) != 0);
        QCOMPARE(m_lib->setMicLevel(1.5f), 0);
        QCOMPARE(m_lib->setSpeakerLevel(0.5f), 0);
    }

    void postsToThePortItWasGiven()
    {
        QCOMPARE(m_lib->startWithEvents(4242), 0);
        m_lib->clearEvents();
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("no-such-host.invalid"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_lib->events().isEmpty(), 10000);
        QCOMPARE(m_lib->events().constFirst().port, 4242);
        // The fields 1, -1 and 1 each end with the separator 0x1f. The literal is split because a
        // hex escape takes every hex digit that follows, so \x1f1 would be read as one escape.
        QCOMPARE(m_lib->events().constFirst().text,
            QStringLiteral("1\x1f-1\x1f"
                           "1\x1f"));
    }

private:
    PjwLibrary *m_lib = nullptr;
};

QTEST_GUILESS_MAIN(TestNativeLibrary)
#include "tst_native_library.moc"
