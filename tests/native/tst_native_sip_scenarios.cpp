#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace tervanis::test;

namespace {

const char *const kGoodOffer = "v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio 6000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000";
} // namespace

// Scripted peers (SIPp behind kamailio) for what baresip cannot play: the transferee of an attended transfer and
// callers whose offers cannot be answered.
class TestNativeSipScenarios : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void cleanupTestCase() { m_lib->shutdown(); }

    void init()
    {
        m_lib->shutdown();
        m_bed = std::make_unique<SipTestbed>();
        registerAliceOverTls(m_lib, m_bed.get(), "tone:440", "null");
    }

    void cleanup()
    {
        m_lib->shutdown();
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "SIPp:\n" << m_sipp.log() << "\n" << m_sipp.messages().right(6000);
        }
        m_sipp.stop();
        m_carol.reset();
        m_bed.reset();
    }

    void attendedTransferReplacesTheConsultationDialog()
    {
        QString error;
        m_carol = m_bed->startFarEnd(QStringLiteral("carol"), 2000, true, &error);
        QVERIFY2(m_carol, qPrintable(error));
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uas_attended_transferee.xml"), m_bed->sippPort(),
                     QString(), {}, &error),
            qPrintable(error));
        QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));

        const int transferee = m_lib->call(QStringLiteral("sipp"));
        QVERIFY(transferee >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, transferee, kConfirmed), 10000);
        const int consultation = m_lib->call(QStringLiteral("carol"));
        QVERIFY(consultation >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, consultation, kConfirmed), 10000);
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        QCOMPARE(m_lib->attendedTransfer(transferee, consultation), 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        // Both of our legs end once the transferee reports success.
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, transferee, kDisconnected), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, consultation, kDisconnected), 5000);

        // Replaces names carol's dialog: its Call-ID, carol's tag as to-tag and ours as from-tag.
        const QString messages = m_sipp.messages();
        static const QRegularExpression referTo(QStringLiteral("Refer-To:\\s*<([^>]+)>"));
        const QRegularExpressionMatch match = referTo.match(messages);
        QVERIFY2(match.hasMatch(), qPrintable(messages.right(3000)));
        const QString replaces
            = QUrl::fromPercentEncoding(match.captured(1).section(QStringLiteral("?Replaces="), 1).toUtf8());
        const QString carolCallId = m_carol->events().constLast().value(QStringLiteral("id")).toString();
        QVERIFY(!carolCallId.isEmpty());
        QVERIFY2(replaces.startsWith(carolCallId + QLatin1Char(';')), qPrintable(replaces + " / " + carolCallId));
        const QString toTag = replaces.section(QStringLiteral("to-tag="), 1).section(QLatin1Char(';'), 0, 0);
        const QString fromTag = replaces.section(QStringLiteral("from-tag="), 1).section(QLatin1Char(';'), 0, 0);
        QVERIFY(!toTag.isEmpty() && !fromTag.isEmpty());
        const QString carolLog = m_carol->log();
        QVERIFY2(carolLog.contains(QStringLiteral("tag=") + fromTag), "from-tag is not ours");
        QVERIFY2(carolLog.contains(QStringLiteral("tag=") + toTag), "to-tag is not carol's");
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    }

    // What a blind transfer reports is what the far end's NOTIFY said, and the call follows it: a success ends our
    // leg, a failure leaves it up, and an outcome after the wait was given up changes nothing.
    void blindTransferFollowsTheFarEndsReport_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("transferred");
        QTest::newRow("target reached") << QStringLiteral("200 OK") << false << true;
        QTest::newRow("target not found") << QStringLiteral("404 Not Found") << false << false;
        QTest::newRow("target busy") << QStringLiteral("486 Busy Here") << false << false;
        QTest::newRow("reached only after the wait was given up") << QStringLiteral("200 OK") << true << false;
        QTest::newRow("refused after the wait was given up") << QStringLiteral("486 Busy Here") << true << false;
    }
    void blindTransferFollowsTheFarEndsReport()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, late);
        QFETCH(bool, transferred);
        // The late outcome comes once we have unsubscribed, i.e. after we reported the transfer as not done.
        const QString waitForUnsubscribe = QStringLiteral(R"(<recv request="SUBSCRIBE" />
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Expires: 0
Content-Length: 0
]]>
  </send>)");
        QString error;
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uas_blind_transferee.xml"), m_bed->sippPort(), QString(),
                     {{QStringLiteral("OUTCOME"), outcome},
                         {QStringLiteral("BEFORE_OUTCOME"), late ? waitForUnsubscribe : QString()}},
                     &error),
            qPrintable(error));
        QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));
        const int id = m_lib->call(QStringLiteral("sipp"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);

        const int rc = m_lib->blindTransfer(id, QStringLiteral("carol"));
        QVERIFY2((rc == 0) == transferred, qPrintable(QString::number(rc)));
        if (transferred) {
            // Our leg ends with the success, and only then.
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
            QCOMPARE(m_sipp.waitForExit(20000), 0);
            return;
        }
        if (late) {
            // The report that comes after the attempt was given up is answered and ignored: the call is still ours.
            QTRY_VERIFY_WITH_TIMEOUT(m_sipp.messages().contains(QStringLiteral("CSeq: 3 NOTIFY")), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                QRegularExpression(
                    QStringLiteral("SIP/2.0 (200 OK|481 [^\r\n]*)\r?\n(?:[^\r\n]+\r?\n)*?CSeq: 3 NOTIFY"))
                    .match(m_sipp.messages())
                    .hasMatch(),
                10000);
        }
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        QCOMPARE(m_lib->hangup(id), 0); // the call was still there to hang up
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
    }

    void holdRefusedByThePeerLeavesTheCallAsItWas()
    {
        QString error;
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uas_refuse_hold.xml"), m_bed->sippPort(), QString(), {},
                     &error),
            qPrintable(error));
        QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));
        const int id = m_lib->call(QStringLiteral("sipp"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);

        // The answer to the re-INVITE is 488: not applied, and the call is not reported ended or changed.
        const int eventsBefore = m_lib->events().size();
        QVERIFY(m_lib->hold(id, true) != 0);
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        QVERIFY(m_sipp.messages().contains(QStringLiteral("488 Not Acceptable Here")));
        QCOMPARE(m_lib->hangup(id), 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QVERIFY(m_sipp.log().contains(QStringLiteral("HOLD-OFFER a=sendonly")));
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        for (int i = eventsBefore; i < m_lib->events().size(); ++i) {
            QVERIFY(m_lib->events().at(i).code == kDisconnected); // nothing but the hang-up
        }
    }

    void offersThatCannotBeAnsweredAreRefused_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("display");
        QTest::newRow("secure profile, unsupported crypto suite")
            << QStringLiteral("v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 6000 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                              "a=crypto:1 AEAD_AES_256_GCM inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz")
            << QStringLiteral("Mallory");
        QTest::newRow("secure profile, key of the wrong length") << QStringLiteral(
            "v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 6000 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
            "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:c2hvcnQ=") << QStringLiteral("Mallory");
        QTest::newRow("secure profile without keys")
            << QStringLiteral("v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 6000 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000")
            << QStringLiteral("Mallory");
        QTest::newRow("no codec in common")
            << QStringLiteral("v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 6000 RTP/AVP 96\r\na=rtpmap:96 opus/48000/2")
            << QStringLiteral("Mallory");
        QTest::newRow("video only") << QStringLiteral(
            "v=0\r\no=sipp 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=video 6000 RTP/AVP 96\r\na=rtpmap:96 H264/90000")
                                    << QStringLiteral("Mallory");
        QTest::newRow("not SDP at all") << QStringLiteral("this is not a session description\r\n\x01\x02 at all")
                                        << QStringLiteral("Mallory");
        QTest::newRow("port zero")
            << QString::fromLatin1(kGoodOffer).replace(QStringLiteral("6000"), QStringLiteral("0"))
            << QStringLiteral("Mallory");
    }
    void offersThatCannotBeAnsweredAreRefused()
    {
        QFETCH(QString, body);
        QFETCH(QString, display);
        QString error;
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_offer_template.xml"), m_bed->sippPort(),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("BODY"), body}, {QStringLiteral("EXPECT"), QStringLiteral("488")},
                         {QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("DISPLAY"), display}},
                     &error),
            qPrintable(error));
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QVERIFY(m_lib->incomingCallIds().isEmpty()); // nothing rang

        // And the library goes on working.
        QString farEndError;
        m_carol = m_bed->startFarEnd(QStringLiteral("carol"), 2000, true, &farEndError);
        QVERIFY2(m_carol, qPrintable(farEndError));
        const int id = m_lib->call(QStringLiteral("carol"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
    }

    void callerNamesCannotBreakTheEventText()
    {
        QString error;
        // A display name with the event separator and quotes in it still gives four fields and one line.
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_offer_template.xml"), m_bed->sippPort(),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("BODY"), QString::fromLatin1(kGoodOffer)},
                         {QStringLiteral("EXPECT"), QStringLiteral("603")},
                         {QStringLiteral("CALLEE"), QStringLiteral("alice")},
                         {QStringLiteral("DISPLAY"),
                             QStringLiteral("Eve\x1f"
                                            "2\x1f"
                                            "9\\\" <sip:x@y>")}},
                     &error),
            qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
        const int id = m_lib->incomingCallIds().constFirst();
        for (const PjwEvent &event : m_lib->events()) {
            if (event.type == 3) {
                QCOMPARE(event.text.count(QChar(0x1f)), 3);
                QVERIFY2(event.remote.endsWith(QStringLiteral("<sip:sipp@sipp.invalid>")), qPrintable(event.remote));
            }
        }
        QCOMPARE(m_lib->hangup(id), 0); // declined: 603
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

private:
    PjwLibrary *m_lib = nullptr;
    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<BaresipPeer> m_carol;
    SippPeer m_sipp;
};

QTEST_GUILESS_MAIN(TestNativeSipScenarios)
#include "tst_native_sip_scenarios.moc"
