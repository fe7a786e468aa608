#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"

#include <QElapsedTimer>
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
        // Requests marked so are passed on without a transaction, as by a proxy that keeps none: the same INVITE
        // again then reaches the user rather than the proxy's memory of the first.
        m_bed->options().extraRequestRoute = QStringLiteral(R"(
    if (is_present_hf("X-Stateless")) {
        if (!lookup("location")) {
            sl_send_reply("404", "Not Found");
            exit;
        }
        forward();
        exit;
    })");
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
        QCOMPARE(match.captured(1).section(QLatin1Char('?'), 0, 0),
            QStringLiteral("sip:carol@%1;transport=tls").arg(m_bed->domain()));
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

    // The REFER's acceptance makes the call "being transferred" at once; what follows is whatever the far end
    // reports, however long it takes, and only that: the call ends only when the far end says it reached the
    // target or hangs up on us itself.
    void transferFollowsTheFarEndsReports_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("callEnds");
        QTest::newRow("target reached") << takeRefer(1, 60) + notify(2, "terminated;reason=noresource", "200 OK")
                + awaitBye() << kTransferred
                                        << true;
        QTest::newRow("target reached after a long wait")
            << takeRefer(1, 60) + pause(6000) + notify(2, "terminated;reason=noresource", "200 OK") + awaitBye()
            << kTransferred << true;
        QTest::newRow("target not found")
            << takeRefer(1, 60) + notify(2, "terminated;reason=noresource", "404 Not Found") + awaitBye()
            << kTransferFailed << false;
        QTest::newRow("target busy, reported while the subscription is still active")
            << takeRefer(1, 60) + notify(2, "active;expires=60", "486 Busy Here") + awaitBye() << kTransferFailed
            << false;
        QTest::newRow("reports ended without a result")
            << takeRefer(1, 60) + notify(2, "terminated;reason=noresource", "100 Trying") + awaitBye()
            << kTransferFailed << false;
        QTest::newRow("the far end's subscription ran out")
            << takeRefer(1, 60) + notify(2, "terminated;reason=timeout", "100 Trying") + awaitBye()
            << kTransferUnreported << false;
        QTest::newRow("transferee hangs up without a final report")
            << takeRefer(1, 60) + pause(1500) + hangUpOnUs(2) << kTransferred << true;
    }
    void transferFollowsTheFarEndsReports()
    {
        QFETCH(QString, steps);
        QFETCH(int, outcome);
        QFETCH(bool, callEnds);
        const int id = callTransferee(steps);
        QVERIFY(id >= 0);

        QElapsedTimer waited;
        waited.start();
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        // The caller is back as soon as the far end took the REFER, with the call reported as being transferred.
        QVERIFY2(waited.elapsed() < 3000, qPrintable(QString::number(waited.elapsed())));
        QTRY_VERIFY(m_lib->hasEvent(kTransfer, id, kTransferUnderWay)); // delivered on the next turn of the loop

        QTRY_VERIFY_WITH_TIMEOUT(transferOutcome(m_lib, id) != 0, 20000);
        QCOMPARE(transferOutcome(m_lib, id), outcome);
        QCOMPARE(transferOutcomeCount(m_lib, id), 1);
        if (callEnds) {
            // Told before the call's end, so the host knows why it ended.
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
            QVERIFY(eventIndex(kTransfer, id, outcome) < eventIndex(kCallState, id, kDisconnected));
            QCOMPARE(m_sipp.waitForExit(20000), 0);
        } else {
            QTest::qWait(500);
            QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
            QCOMPARE(m_lib->hangup(id), 0); // the call was still there to hang up
            QCOMPARE(m_sipp.waitForExit(20000), 0);
        }
        // Whatever happened, we never asked the far end to stop reporting.
        QVERIFY(!m_sipp.messages().contains(QStringLiteral("SUBSCRIBE ")));
    }

    // The far end of a transfer reaches the target through our registrar as we do: on a registrar with a port of
    // its own, a target in our domain names that port and TLS; anything else goes as given, '_' in a host name too.
    void referToReachesTheTargetThroughOurRegistrar_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("referTo"); // %DOMAIN% is the registrar's address
        QTest::newRow("a user of our domain") << QStringLiteral("carol") << QStringLiteral("sip:carol@%DOMAIN%;transport=tls");
        QTest::newRow("an address in our domain, port left out")
            << QStringLiteral("sip:carol@127.0.0.1;user=phone") << QStringLiteral("sip:carol@%DOMAIN%;user=phone;transport=tls");
        QTest::newRow("an address naming its own transport")
            << QStringLiteral("sip:carol@%DOMAIN%;transport=udp") << QStringLiteral("sip:carol@%DOMAIN%;transport=udp");
        QTest::newRow("another port of the registrar's host")
            << QStringLiteral("carol@127.0.0.1:5999") << QStringLiteral("sip:carol@127.0.0.1:5999");
        QTest::newRow("a host name with '_'")
            << QStringLiteral("carol@pbx_1.corp.local") << QStringLiteral("sip:carol@pbx_1.corp.local");
    }
    void referToReachesTheTargetThroughOurRegistrar()
    {
        QFETCH(QString, target);
        QFETCH(QString, referTo);
        target.replace(QStringLiteral("%DOMAIN%"), m_bed->domain());
        referTo.replace(QStringLiteral("%DOMAIN%"), m_bed->domain());
        const int id = callTransferee(takeRefer(1, 60) + notify(2, "terminated;reason=noresource", "200 OK") + awaitBye());
        QVERIFY(id >= 0);
        QCOMPARE(m_lib->blindTransfer(id, target), 0);
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, id), kTransferred, 10000);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QVERIFY2(m_sipp.log().contains(QStringLiteral("REFER-TO ") + referTo + QLatin1Char('\n'))
                || m_sipp.log().contains(QStringLiteral("REFER-TO ") + referTo + QLatin1Char('\r')),
            qPrintable(m_sipp.log().right(2000)));
    }

    // A subscription that runs out with no result leaves the call where it was; a report coming after that is
    // answered as being about nothing and changes nothing.
    void transferWithoutAResultBeforeTheSubscriptionEndsIsUnreported()
    {
        const int id = callTransferee(takeRefer(1, 3) + pause(5000)
            + notify(2, "terminated;reason=noresource", "200 OK", QStringLiteral("481")) + awaitBye());
        QVERIFY(id >= 0);
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(transferOutcome(m_lib, id) != 0, 10000);
        QCOMPARE(transferOutcome(m_lib, id), kTransferUnreported);
        QVERIFY2(waited.elapsed() >= 2500, qPrintable(QString::number(waited.elapsed())));
        // The late 200 is refused as belonging to no subscription, and the call stays ours.
        QTRY_VERIFY_WITH_TIMEOUT(
            QRegularExpression(QStringLiteral("SIP/2.0 481 [^\r\n]*\r?\n(?:[^\r\n]+\r?\n)*?CSeq: 2 NOTIFY"))
                .match(m_sipp.messages())
                .hasMatch(),
            10000);
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        QCOMPARE(transferOutcomeCount(m_lib, id), 1);
        QVERIFY(!m_sipp.messages().contains(QStringLiteral("SUBSCRIBE ")));
        QCOMPARE(m_lib->hangup(id), 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

    // A report on an earlier attempt (its event id names that REFER) is answered as about nothing and decides
    // nothing about the transfer under way.
    void reportsOnAnEarlierAttemptAreRefused()
    {
        const int id = callTransferee(takeRefer(1, 60, QStringLiteral("first"))
            + notify(2, "active;expires=60", "486 Busy Here", QStringLiteral("200"), QStringLiteral("[$first]"))
            + takeRefer(3, 60, QStringLiteral("second"))
            + notify(
                4, "terminated;reason=noresource", "486 Busy Here", QStringLiteral("481"), QStringLiteral("[$first]"))
            + notify(5, "terminated;reason=noresource", "200 OK", QStringLiteral("200"), QStringLiteral("[$second]"))
            + awaitBye());
        QVERIFY(id >= 0);
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, id), kTransferFailed, 10000);
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 10000);
        QCOMPARE(transferOutcomeCount(m_lib, id), 2);
        QVERIFY(eventIndex(kTransfer, id, kTransferred) >= 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

    // The user may hang up while the far end is still carrying out the transfer: the call ends, with no outcome
    // made up for it and nothing sent to end the reports.
    void hangingUpWhileTransferringEndsTheCallWithoutAnOutcome()
    {
        const int id = callTransferee(takeRefer(1, 60) + awaitBye());
        QVERIFY(id >= 0);
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        QTRY_VERIFY(m_lib->hasEvent(kTransfer, id, kTransferUnderWay));
        // Hung up once the first report was taken: the transferee's script expects its answer before the BYE.
        QTRY_VERIFY_WITH_TIMEOUT(
            QRegularExpression(QStringLiteral("SIP/2.0 200 [^\r\n]*\r?\n(?:[^\r\n]+\r?\n)*?CSeq: 1 NOTIFY"))
                .match(m_sipp.messages())
                .hasMatch(),
            10000);
        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QTest::qWait(500);
        QCOMPARE(transferOutcomeCount(m_lib, id), 0);
        QVERIFY(!m_sipp.messages().contains(QStringLiteral("SUBSCRIBE ")));
    }

    // An attended transfer the far end could not complete leaves no trace: a blind transfer of the same call
    // afterwards ends that call only, and the consultation call goes on.
    void blindTransferAfterAFailedAttendedOneKeepsTheConsultation()
    {
        QString error;
        m_carol = m_bed->startFarEnd(QStringLiteral("carol"), 2000, true, &error);
        QVERIFY2(m_carol, qPrintable(error));
        const int transferee
            = callTransferee(takeRefer(1, 60) + notify(2, "terminated;reason=noresource", "603 Declined")
                + takeRefer(3, 60) + notify(4, "terminated;reason=noresource", "200 OK") + awaitBye());
        QVERIFY(transferee >= 0);
        const int consultation = m_lib->call(QStringLiteral("carol"));
        QVERIFY(consultation >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, consultation, kConfirmed), 10000);
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        QCOMPARE(m_lib->attendedTransfer(transferee, consultation), 0);
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, transferee), kTransferFailed, 10000);
        QVERIFY(!m_lib->hasEvent(kCallState, consultation, kDisconnected));

        QCOMPARE(m_lib->blindTransfer(transferee, QStringLiteral("dave")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kTransfer, transferee, kTransferred), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, transferee, kDisconnected), 5000);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QTest::qWait(1000);
        QVERIFY(!m_lib->hasEvent(kCallState, consultation, kDisconnected));
        QCOMPARE(m_carol->eventCount(QStringLiteral("CALL_CLOSED")), 0);
        QCOMPARE(m_lib->hangup(consultation), 0);
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    }

    void holdRefusedByThePeerLeavesTheCallAsItWas()
    {
        QString error;
        QVERIFY2(m_sipp.start(
                     m_bed->path(), QStringLiteral("uas_refuse_hold.xml"), m_bed->sippPort(), QString(), {}, &error),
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

    // Reports that do not say what the standard says a report says: answered as malformed (400), of a type we do not
    // read (415) or about no subscription of ours (481), and no outcome taken from them; the report that follows
    // decides. The transfer never waits longer than the reports' own timing.
    void hostileTransferReportsDecideNothing_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("closing"); // the report after it; none when empty
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("callEnds");
        const QString refer = QStringLiteral("refer");
        const QString active = QStringLiteral("active;expires=60");
        const QString sipfrag = QStringLiteral("message/sipfrag;version=2.0");
        QTest::newRow("status of four digits (SIP/2.0 2001 OK, 15 bytes)")
            << refer << active << sipfrag << QStringLiteral("SIP/2.0 2001 OK") << QStringLiteral("400") << 0
            << QStringLiteral("486 Busy Here") << kTransferFailed << false;
        QTest::newRow("status line after another line (garbage, then SIP/2.0 200 OK, 23 bytes)")
            << refer << active << sipfrag << QStringLiteral("garbage\nSIP/2.0 200 OK") << QStringLiteral("400") << 0
            << QStringLiteral("486 Busy Here") << kTransferFailed << false;
        QTest::newRow("status of five digits (SIP/2.0 99999, 13 bytes)")
            << refer << active << sipfrag << QStringLiteral("SIP/2.0 99999") << QStringLiteral("400") << 0
            << QStringLiteral("200 OK") << kTransferred << true;
        QTest::newRow("status above 699 (SIP/2.0 700 Odd, 15 bytes)")
            << refer << active << sipfrag << QStringLiteral("SIP/2.0 700 Odd") << QStringLiteral("400") << 0
            << QStringLiteral("200 OK") << kTransferred << true;
        QTest::newRow("status below 100 (SIP/2.0 099 Odd, 15 bytes)")
            << refer << active << sipfrag << QStringLiteral("SIP/2.0 099 Odd") << QStringLiteral("400") << 0
            << QStringLiteral("200 OK") << kTransferred << true;
        QTest::newRow("negative status (SIP/2.0 -200 OK, 15 bytes)")
            << refer << active << sipfrag << QStringLiteral("SIP/2.0 -200 OK") << QStringLiteral("400") << 0
            << QStringLiteral("486 Busy Here") << kTransferFailed << false;
        QTest::newRow("final status sent as text/plain (SIP/2.0 200 OK, 14 bytes)")
            << refer << QStringLiteral("terminated;reason=noresource") << QStringLiteral("text/plain")
            << QStringLiteral("SIP/2.0 200 OK") << QStringLiteral("415") << 0 << QStringLiteral("486 Busy Here")
            << kTransferFailed << false;
        QTest::newRow("event package referral (Event: referral, SIP/2.0 200 OK)")
            << QStringLiteral("referral") << QStringLiteral("terminated;reason=noresource") << sipfrag
            << QStringLiteral("SIP/2.0 200 OK") << QStringLiteral("481") << 0 << QStringLiteral("486 Busy Here")
            << kTransferFailed << false;
        QTest::newRow("no Subscription-State (SIP/2.0 200 OK)")
            << refer << QString() << sipfrag << QStringLiteral("SIP/2.0 200 OK") << QStringLiteral("400") << 0
            << QStringLiteral("486 Busy Here") << kTransferFailed << false;
        QTest::newRow("final report without a reason phrase (SIP/2.0 200, 11 bytes)")
            << refer << QStringLiteral("terminated;reason=noresource") << sipfrag << QStringLiteral("SIP/2.0 200")
            << QStringLiteral("200") << 0 << QString() << kTransferred << true;
        QTest::newRow("subscription of 2^32 + 1 s (expires=4294967297), then 3 s of silence")
            << refer << QStringLiteral("active;expires=4294967297") << sipfrag << QStringLiteral("SIP/2.0 180 Ringing")
            << QStringLiteral("200") << 3000 << QStringLiteral("200 OK") << kTransferred << true;
        QTest::newRow("subscription of 20 digits (expires=99999999999999999999)")
            << refer << QStringLiteral("active;expires=99999999999999999999") << sipfrag
            << QStringLiteral("SIP/2.0 180 Ringing") << QStringLiteral("200") << 3000 << QStringLiteral("200 OK")
            << kTransferred << true;
        QString padding;
        for (int i = 0; i < 48; ++i) {
            padding += QStringLiteral("\nX-Padding: ") + QString(985, QLatin1Char('x'));
        }
        QTest::newRow("final busy report with 48 kB of fragment headers")
            << refer << QStringLiteral("terminated;reason=noresource") << sipfrag
            << QStringLiteral("SIP/2.0 486 Busy Here") + padding << QStringLiteral("200") << 0 << QString()
            << kTransferFailed << false;
    }
    void hostileTransferReportsDecideNothing()
    {
        QFETCH(QString, event);
        QFETCH(QString, state);
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        QFETCH(QString, answer);
        QFETCH(int, pauseMs);
        QFETCH(QString, closing);
        QFETCH(int, outcome);
        QFETCH(bool, callEnds);
        QString steps = takeRefer(1, 60) + report(2, event, state, contentType, body, answer);
        if (pauseMs > 0) {
            steps += pause(pauseMs);
        }
        if (!closing.isEmpty()) {
            steps += notify(3, QStringLiteral("terminated;reason=noresource"), closing);
        }
        const int id = callTransferee(steps + awaitBye());
        QVERIFY(id >= 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_lib->blindTransfer(id, QStringLiteral("carol")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(transferOutcome(m_lib, id) != 0, 10000 + pauseMs);
        QCOMPARE(transferOutcome(m_lib, id), outcome);
        QCOMPARE(transferOutcomeCount(m_lib, id), 1);
        // The outcome is the closing report's (or the hostile one's, when it is sound): nothing waited beyond it.
        QVERIFY2(clock.elapsed() < 5000 + pauseMs, qPrintable(QString::number(clock.elapsed())));
        if (callEnds) {
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        } else {
            QTest::qWait(300);
            QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
            QCOMPARE(m_lib->hangup(id), 0);
        }
        QCOMPARE(m_sipp.waitForExit(20000), 0); // every report was answered as the row expects
    }

    // An INVITE with Replaces (RFC 3891) takes over the dialog it names when that is ours to give: a confirmed call
    // (not with early-only), or our own call still ringing. It is answered at once, nothing rings, and the named
    // call ends (BYE or CANCEL). Anything else is refused and leaves our calls as they were.
    void replacingCall_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("headers"); // %CALLID%, %OURS% and %THEIRS% name the dialog
        QTest::addColumn<int>("status");
        const QString named = QStringLiteral("Replaces: %CALLID%;to-tag=%OURS%;from-tag=%THEIRS%");
        QTest::newRow("no dialog of ours") << int(Dialog::none)
                                          << QStringLiteral("Replaces: unknown@elsewhere;to-tag=1;from-tag=2") << 481;
        QTest::newRow("our confirmed call, a tag that is not its") << int(Dialog::confirmed)
                                                                   << QStringLiteral(
                                                                          "Replaces: %CALLID%;to-tag=%OURS%;from-tag=x")
                                                                   << 481;
        QTest::newRow("a call ringing here (an early dialog we did not start)") << int(Dialog::ringingHere) << named
                                                                                << 481;
        QTest::newRow("our confirmed call, early-only") << int(Dialog::confirmed) << named + ";early-only" << 486;
        QTest::newRow("two Replaces headers") << int(Dialog::confirmed) << named + "\n" + named << 400;
        QTest::newRow("no from-tag") << int(Dialog::confirmed) << QStringLiteral("Replaces: %CALLID%;to-tag=%OURS%")
                                     << 400;
        QTest::newRow("our confirmed call") << int(Dialog::confirmed) << named << 200;
        QTest::newRow("our confirmed call, tags written the other way round")
            << int(Dialog::confirmed) << QStringLiteral("Replaces: %CALLID%;to-tag=%THEIRS%;from-tag=%OURS%") << 200;
        QTest::newRow("our own call still ringing") << int(Dialog::oursRinging) << named << 200;
        QTest::newRow("our own call still ringing, early-only") << int(Dialog::oursRinging) << named + ";early-only"
                                                                << 200;
        // Shapes RFC 3891 calls malformed (400).
        QTest::newRow("empty value (0 bytes)") << int(Dialog::confirmed) << QStringLiteral("Replaces: ") << 400;
        QTest::newRow("two values on one line (ours, then another: 2 values)")
            << int(Dialog::confirmed) << named + QStringLiteral(", other@elsewhere;to-tag=1;from-tag=2") << 400;
        QTest::newRow("to-tag given twice") << int(Dialog::confirmed) << named + QStringLiteral(";to-tag=x") << 400;
        QTest::newRow("control character in the Call-ID (1 DEL byte)")
            << int(Dialog::confirmed)
            << QStringLiteral("Replaces: %CALLID%\x7f;to-tag=%OURS%;from-tag=%THEIRS%") << 400;
        QTest::newRow("control character in a tag (1 ESC byte)")
            << int(Dialog::confirmed)
            << QStringLiteral("Replaces: %CALLID%;to-tag=%OURS%\x1b;from-tag=%THEIRS%") << 400;
        // No length is refused: a Call-ID of 4,000 characters is looked up like any other.
        QTest::newRow("Call-ID of 4,000 characters, no dialog of ours")
            << int(Dialog::none) << QStringLiteral("Replaces: ") + QString(4000, QLatin1Char('c'))
                + QStringLiteral("@elsewhere;to-tag=1;from-tag=2")
            << 481;
    }
    void replacingCall()
    {
        QFETCH(int, dialog);
        QFETCH(QString, headers);
        QFETCH(int, status);
        QString error;
        int existing = -1;
        if (Dialog(dialog) == Dialog::ringingHere) {
            QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_offer_template.xml"), m_bed->sippPort(),
                         QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                         {{QStringLiteral("BODY"), QString::fromLatin1(kGoodOffer)},
                             {QStringLiteral("EXPECT"), QStringLiteral("603")},
                             {QStringLiteral("CALLEE"), QStringLiteral("alice")},
                             {QStringLiteral("DISPLAY"), QStringLiteral("Cliente")}},
                         &error),
                qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
            existing = m_lib->incomingCallIds().constFirst();
        } else if (Dialog(dialog) != Dialog::none) {
            const bool ringing = Dialog(dialog) == Dialog::oursRinging;
            QVERIFY2(m_sipp.start(m_bed->path(),
                         ringing ? QStringLiteral("uas_ring_until_cancel.xml") : QStringLiteral("uas_transferee.xml"),
                         m_bed->sippPort(), QString(), {{QStringLiteral("STEPS"), awaitBye()}}, &error),
                qPrintable(error));
            QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));
            existing = m_lib->call(QStringLiteral("sipp"));
            QVERIFY(existing >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(
                m_lib->hasEvent(kCallState, existing, ringing ? kEarly : kConfirmed), 10000);
        }
        if (existing >= 0) {
            // The dialog as the far end of it sees it, from the first answer in its trace.
            QTRY_VERIFY_WITH_TIMEOUT(
                firstAnswer(m_sipp.messages()).contains(QStringLiteral("Call-ID")), 5000);
            const QString answer = firstAnswer(m_sipp.messages());
            const QString callerTag = headerTag(answer, QStringLiteral("From"));
            const QString calleeTag = headerTag(answer, QStringLiteral("To"));
            const bool weCalled = Dialog(dialog) != Dialog::ringingHere;
            static const QRegularExpression callIdLine(QStringLiteral("(?m)^Call-ID:\\s*(\\S+)"));
            headers.replace(QStringLiteral("%CALLID%"), callIdLine.match(answer).captured(1))
                .replace(QStringLiteral("%OURS%"), weCalled ? callerTag : calleeTag)
                .replace(QStringLiteral("%THEIRS%"), weCalled ? calleeTag : callerTag);
        }
        const int eventsBefore = m_lib->events().size();

        SippPeer replacing;
        const quint16 port = findFreePorts(1);
        const QString answerSteps = status == 200 ? acceptedAnswer() : refusedAnswer(status);
        QVERIFY2(replacing.start(m_bed->path(), QStringLiteral("uac_replacing_call.xml"), port,
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("HEADERS"), headers},
                         {QStringLiteral("ANSWER"), answerSteps}},
                     &error),
            qPrintable(error));
        if (status != 200) {
            QCOMPARE(replacing.waitForExit(20000), 0);
            QTest::qWait(300);
            // Nothing rang and nothing of ours changed.
            for (int i = eventsBefore; i < m_lib->events().size(); ++i) {
                const PjwEvent &event = m_lib->events().at(i);
                QVERIFY2(event.type != kIncoming && event.type != kReplacing && event.type != kCallState,
                    qPrintable(event.text));
            }
            if (existing >= 0) {
                QCOMPARE(m_lib->hangup(existing), 0);
                QCOMPARE(m_sipp.waitForExit(20000), 0);
            }
            return;
        }
        // Answered at once (a 180 would fail the replacing party's script) in the replaced call's place.
        int replacement = -1;
        QTRY_VERIFY2_WITH_TIMEOUT((replacement = eventOf(kReplacing, eventsBefore)) >= 0,
            qPrintable(replacing.log() + replacing.messages().right(3000)), 10000);
        const PjwEvent &takeover = m_lib->events().at(replacement);
        QCOMPARE(takeover.code, existing);
        QVERIFY2(takeover.remote.contains(QStringLiteral("sip:sipp@sipp.invalid")), qPrintable(takeover.remote));
        QVERIFY(m_lib->incomingCallIds().size() <= 1 && !m_lib->incomingCallIds().contains(takeover.id));
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, existing, kDisconnected), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, takeover.id, kConfirmed), 10000);
        QCOMPARE(m_sipp.waitForExit(20000), 0); // the replaced call's far end took its BYE or CANCEL
        QCOMPARE(m_lib->hangup(takeover.id), 0);
        QCOMPARE(replacing.waitForExit(20000), 0);
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << replacing.log() << replacing.messages().right(4000);
        }
    }

    // A call taken over while it is being transferred: the transfer ends with no outcome known, the consultation
    // waiting for it ends too, and the call taking over is the one call left.
    void callTakenOverDuringItsOwnTransfer()
    {
        QString error;
        m_carol = m_bed->startFarEnd(QStringLiteral("carol"), 2000, true, &error);
        QVERIFY2(m_carol, qPrintable(error));
        const int transferee = callTransferee(takeRefer(1, 60) + awaitBye());
        QVERIFY(transferee >= 0);
        const int consultation = m_lib->call(QStringLiteral("carol"));
        QVERIFY(consultation >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, consultation, kConfirmed), 10000);
        QCOMPARE(m_lib->attendedTransfer(transferee, consultation), 0);
        QTRY_VERIFY(m_lib->hasEvent(kTransfer, transferee, kTransferUnderWay));

        QTRY_VERIFY_WITH_TIMEOUT(firstAnswer(m_sipp.messages()).contains(QStringLiteral("Call-ID")), 5000);
        const QString answer = firstAnswer(m_sipp.messages());
        static const QRegularExpression callIdLine(QStringLiteral("(?m)^Call-ID:\\s*(\\S+)"));
        const QString headers = QStringLiteral("Replaces: %1;to-tag=%2;from-tag=%3")
                                    .arg(callIdLine.match(answer).captured(1), headerTag(answer, QStringLiteral("From")),
                                        headerTag(answer, QStringLiteral("To")));
        const int eventsBefore = m_lib->events().size();
        SippPeer replacing;
        QVERIFY2(replacing.start(m_bed->path(), QStringLiteral("uac_replacing_call.xml"), findFreePorts(1),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("HEADERS"), headers},
                         {QStringLiteral("ANSWER"), acceptedAnswer()}},
                     &error),
            qPrintable(error));
        int replacement = -1;
        QTRY_VERIFY2_WITH_TIMEOUT((replacement = eventOf(kReplacing, eventsBefore)) >= 0,
            qPrintable(replacing.log() + replacing.messages().right(3000)), 10000);
        const int taken = m_lib->events().at(replacement).id;
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, transferee), kTransferUnreported, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, transferee, kDisconnected), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, consultation, kDisconnected), 5000);
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, taken, kConfirmed), 10000);
        QCOMPARE(transferOutcomeCount(m_lib, transferee), 1);
        QVERIFY(!m_lib->hasEvent(kCallState, taken, kDisconnected));
        QCOMPARE(m_lib->hangup(taken), 0);
        QCOMPARE(replacing.waitForExit(20000), 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

    // Replaces belongs in an INVITE: any other request carrying it is malformed (400) and does nothing, whether it
    // names a dialog of ours or comes outside one.
    void replacesOutsideAnInviteIsMalformed_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("OPTIONS") << QStringLiteral("OPTIONS");
        QTest::newRow("BYE of our call") << QStringLiteral("BYE");
    }
    void replacesOutsideAnInviteIsMalformed()
    {
        QFETCH(QString, method);
        if (method == QLatin1String("BYE")) {
            const int id = callTransferee(
                byeInTheDialog(QStringLiteral("Replaces: [call_id];to-tag=1;from-tag=2"), 400) + awaitBye());
            QVERIFY(id >= 0);
            QTest::qWait(300);
            QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected)); // the BYE was not acted on
            QCOMPARE(m_lib->hangup(id), 0);
            QCOMPARE(m_sipp.waitForExit(20000), 0);
            return;
        }
        QString error;
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_request_with_replaces.xml"), m_bed->sippPort(),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("METHOD"), method}, {QStringLiteral("CALLEE"), QStringLiteral("alice")},
                         {QStringLiteral("EXPECT"), QStringLiteral("400")},
                         {QStringLiteral("HEADERS"), QStringLiteral("Replaces: x@y;to-tag=1;from-tag=2")}},
                     &error),
            qPrintable(error));
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

    // A dialog is replaced once. Two replacing INVITEs at once: one takes the call over, the other is declined (the
    // dialog is on its way out); an INVITE naming a call we answered whose ACK is not in yet takes it over, and that
    // call never comes up. Either way exactly one call is left.
    void replacesRaces_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<int>("replacing"); // how many replacing INVITEs are sent at once
        QTest::newRow("two at once, our confirmed call") << int(Dialog::confirmed) << 2;
        QTest::newRow("two at once, our own call still ringing") << int(Dialog::oursRinging) << 2;
        QTest::newRow("between our 200 and the ACK") << int(Dialog::answeredNotAcknowledged) << 1;
    }
    void replacesRaces()
    {
        QFETCH(int, dialog);
        QFETCH(int, replacing);
        QString error;
        int existing = -1;
        QString answer;
        if (Dialog(dialog) == Dialog::answeredNotAcknowledged) {
            QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_late_ack.xml"), m_bed->sippPort(),
                         QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                         {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("ACK_AFTER"), QStringLiteral("4000")}},
                         &error),
                qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
            existing = m_lib->incomingCallIds().constFirst();
            QCOMPARE(m_lib->answer(existing), 0);
            static const QRegularExpression ok(QStringLiteral("(?m)^SIP/2\\.0 200 [^\\n]*\\n(?:[^\\n]+\\n)+"));
            QTRY_VERIFY_WITH_TIMEOUT(ok.match(m_sipp.messages()).hasMatch(), 5000);
            answer = ok.match(m_sipp.messages()).captured(0);
        } else {
            const bool ringing = Dialog(dialog) == Dialog::oursRinging;
            QVERIFY2(m_sipp.start(m_bed->path(),
                         ringing ? QStringLiteral("uas_ring_until_cancel.xml") : QStringLiteral("uas_transferee.xml"),
                         m_bed->sippPort(), QString(), {{QStringLiteral("STEPS"), awaitBye()}}, &error),
                qPrintable(error));
            QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));
            existing = m_lib->call(QStringLiteral("sipp"));
            QVERIFY(existing >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, existing, ringing ? kEarly : kConfirmed), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(firstAnswer(m_sipp.messages()).contains(QStringLiteral("Call-ID")), 5000);
            answer = firstAnswer(m_sipp.messages());
        }
        const bool weCalled = Dialog(dialog) != Dialog::answeredNotAcknowledged;
        static const QRegularExpression callIdLine(QStringLiteral("(?m)^Call-ID:\\s*(\\S+)"));
        const QString callerTag = headerTag(answer, QStringLiteral("From"));
        const QString calleeTag = headerTag(answer, QStringLiteral("To"));
        const QString headers = QStringLiteral("Replaces: %1;to-tag=%2;from-tag=%3")
                                    .arg(callIdLine.match(answer).captured(1), weCalled ? callerTag : calleeTag,
                                        weCalled ? calleeTag : callerTag);
        const int eventsBefore = m_lib->events().size();

        // Each replacing party takes whichever final answer comes: the call, or a refusal.
        std::vector<std::unique_ptr<SippPeer>> parties;
        const QList<quint16> ports = {findFreePorts(1), findFreePorts(1)};
        for (int i = 0; i < replacing; ++i) {
            auto party = std::make_unique<SippPeer>();
            QVERIFY2(party->start(m_bed->path() + QStringLiteral("/r%1").arg(i), QStringLiteral("uac_replacing_call.xml"),
                         ports.at(i), QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                         {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("HEADERS"), headers},
                             {QStringLiteral("ANSWER"), eitherAnswer()}},
                         &error),
                qPrintable(error));
            parties.push_back(std::move(party));
        }
        int replacement = -1;
        QTRY_VERIFY_WITH_TIMEOUT((replacement = eventOf(kReplacing, eventsBefore)) >= 0, 10000);
        const int taken = m_lib->events().at(replacement).id;
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, existing, kDisconnected), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, taken, kConfirmed), 10000);
        if (replacing == 2) {
            // The second one was answered as naming a dialog on its way out.
            QTRY_VERIFY_WITH_TIMEOUT(std::count_if(parties.cbegin(), parties.cend(),
                                         [](const auto &party) {
                                             return party->messages().contains(QStringLiteral("SIP/2.0 603"));
                                         }) == 1,
                15000);
        }
        // Let the late ACK (or a late answer to our own call) come in: the replaced call stays gone.
        QTest::qWait(Dialog(dialog) == Dialog::answeredNotAcknowledged ? 4500 : 1000);
        int replacements = 0;
        for (int i = eventsBefore; i < m_lib->events().size(); ++i) {
            const PjwEvent &event = m_lib->events().at(i);
            replacements += event.type == kReplacing ? 1 : 0;
            QVERIFY2(!(event.type == kCallState && event.id == existing && event.code == kConfirmed),
                qPrintable(event.text));
        }
        QCOMPARE(replacements, 1);
        QVERIFY(!m_lib->hasEvent(kCallState, taken, kDisconnected));
        QCOMPARE(m_lib->hangup(taken), 0);
        for (const auto &party : parties) {
            QCOMPARE(party->waitForExit(20000), 0);
        }
    }

    // A dialog that has ended is never taken over: whether we hung its call up or its far end did (its BYE), a
    // replacing INVITE naming it is declined, nothing rings and no call comes up. The library answers a replacing
    // INVITE in the very turn of its SIP thread that finds the dialog, with nothing waited for in between, so the
    // closest an end can come to that answer is just before the INVITE.
    void replacingAnEndedCallIsDeclined_data()
    {
        QTest::addColumn<bool>("farEndHangsUp");
        QTest::newRow("hung up here") << false;
        QTest::newRow("ended by its far end's BYE") << true;
    }
    void replacingAnEndedCallIsDeclined()
    {
        QFETCH(bool, farEndHangsUp);
        const int existing = callTransferee(farEndHangsUp ? pause(500) + byeInTheDialog() : awaitBye());
        QVERIFY(existing >= 0);
        const QString answer = firstAnswer(m_sipp.messages());
        const QString headers = QStringLiteral("Replaces: %1;to-tag=%2;from-tag=%3")
                                    .arg(callIdOf(answer), headerTag(answer, QStringLiteral("From")),
                                        headerTag(answer, QStringLiteral("To")));
        if (!farEndHangsUp) {
            QCOMPARE(m_lib->hangup(existing), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, existing, kDisconnected), 5000);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        const int eventsBefore = m_lib->events().size();
        SippPeer replacing;
        QString error;
        QVERIFY2(replacing.start(m_bed->path(), QStringLiteral("uac_replacing_call.xml"), findFreePorts(1),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("HEADERS"), headers},
                         {QStringLiteral("ANSWER"), refusedAnswer(603)}},
                     &error),
            qPrintable(error));
        QCOMPARE(replacing.waitForExit(20000), 0);
        QTest::qWait(500);
        // Nothing rang and nothing came up.
        QVERIFY2(m_lib->events().size() == eventsBefore, qPrintable(m_lib->events().constLast().text));
    }

    // A final answer stands as its transaction keeps it (32 s): the very same INVITE again (Call-ID, branch, From
    // tag) after our answer was acknowledged is told that answer again, whatever became of our calls since, and
    // nothing rings.
    void repeatedInviteIsToldTheSameAnswer_data()
    {
        QTest::addColumn<bool>("earlyOnly"); // it asks to replace our confirmed call only if still early: 486
        QTest::addColumn<int>("status");
        QTest::newRow("declined while ringing (603), again 300 ms later") << false << 603;
        QTest::newRow("early-only naming our call (486), again 300 ms later, that call ended meanwhile") << true << 486;
    }
    void repeatedInviteIsToldTheSameAnswer()
    {
        QFETCH(bool, earlyOnly);
        QFETCH(int, status);
        int existing = -1;
        QString headers = QStringLiteral("Subject: repeated");
        if (earlyOnly) {
            existing = callTransferee(awaitBye());
            QVERIFY(existing >= 0);
            const QString answer = firstAnswer(m_sipp.messages());
            headers = QStringLiteral("Replaces: %1;to-tag=%2;from-tag=%3;early-only")
                          .arg(callIdOf(answer), headerTag(answer, QStringLiteral("From")),
                              headerTag(answer, QStringLiteral("To")));
        }
        const int eventsBefore = m_lib->events().size();
        SippPeer caller;
        QString error;
        QVERIFY2(caller.start(m_bed->path() + QStringLiteral("/repeat"), QStringLiteral("uac_repeated_invite.xml"),
                     findFreePorts(1), QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("CALLEE"), QStringLiteral("alice")}, {QStringLiteral("HEADERS"), headers},
                         {QStringLiteral("EXPECT"), QString::number(status)},
                         {QStringLiteral("REPEAT_AFTER"), QStringLiteral("300")}},
                     &error),
            qPrintable(error));
        const QString given = QStringLiteral("SIP/2.0 %1 ").arg(status);
        if (earlyOnly) {
            // Our call ends between the answer and its repeat.
            QTRY_VERIFY_WITH_TIMEOUT(caller.messages().contains(given), 10000);
            QCOMPARE(m_lib->hangup(existing), 0);
        } else {
            int ringing = -1;
            QTRY_VERIFY_WITH_TIMEOUT((ringing = eventOf(kIncoming, eventsBefore)) >= 0, 10000);
            QCOMPARE(m_lib->hangup(m_lib->events().at(ringing).id), 0);
        }
        const int exit = caller.waitForExit(20000);
        QVERIFY2(exit == 0, qPrintable(caller.log() + caller.messages().right(4000)));
        QCOMPARE(caller.messages().count(given), 2);
        QTest::qWait(300);
        int rang = 0;
        for (int i = eventsBefore; i < m_lib->events().size(); ++i) {
            const PjwEvent &event = m_lib->events().at(i);
            rang += event.type == kIncoming ? 1 : 0;
            QVERIFY2(event.type != kReplacing, qPrintable(event.text));
        }
        QCOMPARE(rang, earlyOnly ? 0 : 1); // the first INVITE of the declined call, never its repeat
        if (earlyOnly) {
            QCOMPARE(m_sipp.waitForExit(20000), 0);
        }
    }

private:
    // Calls the scripted transferee and waits until the call is up; -1 when it does not come up.
    int callTransferee(const QString &steps)
    {
        QString error;
        if (!m_sipp.start(m_bed->path(), QStringLiteral("uas_transferee.xml"), m_bed->sippPort(), QString(),
                {{QStringLiteral("STEPS"), steps}}, &error)) {
            qWarning().noquote() << error;
            return -1;
        }
        if (!m_sipp.waitUntilListening(m_bed->sippPort())) {
            qWarning().noquote() << m_sipp.log();
            return -1;
        }
        const int id = m_lib->call(QStringLiteral("sipp"));
        if (id < 0 || !QTest::qWaitFor([&] { return m_lib->hasEvent(kCallState, id, kConfirmed); }, 10000)) {
            return -1;
        }
        return id;
    }

    enum class Dialog { none, ringingHere, oursRinging, confirmed, answeredNotAcknowledged };

    // The first event of the type posted from index on; -1 when none.
    int eventOf(int type, int from) const
    {
        const QList<PjwEvent> &events = m_lib->events();
        for (int i = from; i < events.size(); ++i) {
            if (events.at(i).type == type) {
                return i;
            }
        }
        return -1;
    }

    // The first provisional or final answer in a SIPp trace (its headers); empty when there is none yet.
    static QString firstAnswer(const QString &messages)
    {
        static const QRegularExpression answer(QStringLiteral("(?m)^SIP/2\\.0 (?:180|200) [^\\n]*\\n(?:[^\\n]+\\n)+"));
        return answer.match(messages).captured(0);
    }
    static QString callIdOf(const QString &message)
    {
        static const QRegularExpression callIdLine(QStringLiteral("(?m)^Call-ID:\\s*(\\S+)"));
        return callIdLine.match(message).captured(1);
    }
    static QString headerTag(const QString &message, const QString &header)
    {
        const QRegularExpression tag(QStringLiteral("(?m)^%1:[^\\n]*;tag=([^;\\s>]+)").arg(header));
        return tag.match(message).captured(1);
    }

    // What the replacing party expects: a refusal with the given status (acknowledged), or the answer, then our BYE.
    static QString refusedAnswer(int status)
    {
        return QStringLiteral(R"(<recv response="%1" />
  <send>
    <![CDATA[
ACK sip:alice@[remote_ip]:[remote_port] SIP/2.0
[last_Via:]
From: "Cliente" <sip:sipp@sipp.invalid>;tag=[pid]SIPpTag00[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0
]]>
  </send>)")
            .arg(status);
    }
    // Either answer of a replacing party in a race: refused (603 or 481, acknowledged), or answered, then our BYE.
    static QString eitherAnswer()
    {
        return QStringLiteral(R"(<recv response="603" optional="true" next="refused" />
  <recv response="481" optional="true" next="refused" />
  )") + acceptedAnswer() + QStringLiteral(R"(
  <nop next="end" />
  <label id="refused" />)") + refusedAck() + QStringLiteral(R"(
  <label id="end" />)");
    }
    static QString refusedAck()
    {
        const QString refused = refusedAnswer(603);
        return refused.mid(refused.indexOf(QStringLiteral("<send>")));
    }
    static QString acceptedAnswer()
    {
        return QStringLiteral(R"(<recv response="200" rrs="true" />
  <send>
    <![CDATA[
ACK [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: "Cliente" <sip:sipp@sipp.invalid>;tag=[pid]SIPpTag00[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0
]]>
  </send>
  <recv request="BYE" />
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0
]]>
  </send>)");
    }

    int eventIndex(int type, int id, int code) const
    {
        const QList<PjwEvent> &events = m_lib->events();
        for (int i = 0; i < events.size(); ++i) {
            if (events.at(i).type == type && events.at(i).id == id && events.at(i).code == code) {
                return i;
            }
        }
        return -1;
    }

    // Scenario steps of the transferee. takeRefer: accepts a REFER and reports "100 Trying" with the given
    // subscription length in a NOTIFY of CSeq cseq; the REFER's CSeq is kept in the variable `referCSeq`.
    static QString takeRefer(int cseq, int expires, const QString &referCSeq = QStringLiteral("referCSeq"))
    {
        return QStringLiteral(R"(
  <recv request="REFER" rrs="false">
    <action>
      <ereg regexp="[0-9]+" search_in="hdr" header="CSeq:" assign_to="%1" />
      <ereg regexp=".*" search_in="hdr" header="From:" assign_to="transferor" />
      <ereg regexp="sip:[^>]+" search_in="hdr" header="Contact:" assign_to="transferorContact" />
      <ereg regexp="sip:[^>]+" search_in="hdr" header="Refer-To:" assign_to="target" />
      <log message="REFER-TO [$target]" />
    </action>
  </recv>
  <send>
    <![CDATA[
SIP/2.0 202 Accepted
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:sipp@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0
]]>
  </send>)")
                   .arg(referCSeq)
            + notify(cseq, QStringLiteral("active;expires=%1").arg(expires), "100 Trying", QStringLiteral("200"),
                QStringLiteral("[$%1]").arg(referCSeq));
    }

    // A NOTIFY with the given Subscription-State and sipfrag status line, and the answer expected to it; with an
    // event id, the CSeq of the REFER it reports on.
    static QString notify(int cseq, const QString &state, const QString &status,
        const QString &answer = QStringLiteral("200"), const QString &eventId = {})
    {
        return report(cseq, QStringLiteral("refer") + (eventId.isEmpty() ? QString() : QStringLiteral(";id=") + eventId),
            state, QStringLiteral("message/sipfrag;version=2.0"), QStringLiteral("SIP/2.0 ") + status, answer);
    }

    // A NOTIFY in the transferee's dialog as the test writes it, and the answer expected to it.
    static QString report(int cseq, const QString &event, const QString &state, const QString &contentType,
        const QString &body, const QString &answer)
    {
        return QStringLiteral(R"(
  <send>
    <![CDATA[
NOTIFY [$transferorContact] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: <sip:sipp@[local_ip]:[local_port]>;tag=[pid]SIPpTag01[call_number]
To: [$transferor]
Call-ID: [call_id]
CSeq: %1 NOTIFY
Contact: <sip:sipp@[local_ip]:[local_port];transport=[transport]>
Max-Forwards: 70
Event: %2
%3Content-Type: %4
Content-Length: [len]

%5
]]>
  </send>
  <recv response="%6" />)")
            .arg(cseq)
            .arg(event, state.isEmpty() ? QString() : QStringLiteral("Subscription-State: ") + state + QLatin1Char('\n'),
                contentType, body, answer);
    }
    static QString pause(int ms) { return QStringLiteral("\n  <pause milliseconds=\"%1\" />").arg(ms); }

    // The transferor's BYE (after a success, or the test hanging up), answered.
    static QString awaitBye()
    {
        return QStringLiteral(R"(
  <recv request="BYE" />
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0
]]>
  </send>)");
    }

    // A BYE in the transferee's dialog with the header lines given, answered with the status given: the far end
    // hanging up on us, or (carrying Replaces) a BYE refused as malformed.
    static QString byeInTheDialog(const QString &headers = QString(), int status = 200)
    {
        return QStringLiteral(R"(
  <send>
    <![CDATA[
BYE [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: <sip:sipp@[local_ip]:[local_port]>;tag=[pid]SIPpTag01[call_number]
To: [last_From]
Call-ID: [call_id]
CSeq: 1 BYE
Max-Forwards: 70
%1Content-Length: 0
]]>
  </send>
  <recv response="%2" />)")
            .arg(headers.isEmpty() ? QString() : headers + QLatin1Char('\n'))
            .arg(status);
    }

    // The transferee ends the call with us itself.
    static QString hangUpOnUs(int cseq)
    {
        return QStringLiteral(R"(
  <send>
    <![CDATA[
BYE [$transferorContact] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: <sip:sipp@[local_ip]:[local_port]>;tag=[pid]SIPpTag01[call_number]
To: [$transferor]
Call-ID: [call_id]
CSeq: %1 BYE
Max-Forwards: 70
Content-Length: 0
]]>
  </send>
  <recv response="200" />)")
            .arg(cseq);
    }

    PjwLibrary *m_lib = nullptr;
    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<BaresipPeer> m_carol;
    SippPeer m_sipp;
};

QTEST_GUILESS_MAIN(TestNativeSipScenarios)
#include "tst_native_sip_scenarios.moc"
